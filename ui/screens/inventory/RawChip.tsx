// A chip that shows the value as the server sent it, coloured by the area's table (grey otherwise).
import { Tag } from 'antd';
import type { ReactNode } from 'react';
import { kTagColour, type StatusTable } from '../../core/components/StatusChip';

export function RawChip({ value, table, icon }: { value: string; table: StatusTable; icon?: ReactNode }) {
  const def = table[value];
  return (
    <Tag color={def ? kTagColour[def.colour] : undefined} icon={icon} data-status={value} style={{ marginInlineEnd: 0 }}>
      {value}
    </Tag>
  );
}
