// A chip that shows the value as the server sent it, coloured by the area's table (grey otherwise).
import { Tag } from 'antd';
import type { ReactNode } from 'react';
import { chipStyle, type StatusTable } from '../../core/components/StatusChip';

export function RawChip({ value, table, icon }: { value: string; table: StatusTable; icon?: ReactNode }) {
  const def = table[value];
  return (
    <Tag icon={icon} data-status={value} style={chipStyle(def?.colour)}>
      {value}
    </Tag>
  );
}
