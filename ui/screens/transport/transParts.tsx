// Pieces the transport screens share: the clickable active chip and the delete question.
import { Tag } from 'antd';
import { useMemo } from 'react';
import { toRows } from '../../core/api';
import { useLoaded } from '../../core/hooks/useLoaded';
import { companyApi } from './transApi';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { confirmDialog } from '../../core/components/dialogs';
import { CurrencyPicker } from '../../core/components/pickers';
import { useCan } from '../../core/permissions';
import { activeOf, kActive, kShipNs, type Company } from './transModel';
import { useTransTexts } from './transTexts';

/** "启用" / "停用" as a chip; a colleague who may edit flips the flag with a click. */
export function ActiveToggle({ active, onToggle }: { active: boolean | null | undefined; onToggle: () => void }) {
  const can = useCan();
  const { tt } = useTransTexts();
  const state = activeOf(active);
  if (!can('ship.edit')) return <StatusChip value={state} table={kActive} ns={kShipNs} />;
  const def = kActive[state];
  return (
    <Tag
      role="button"
      tabIndex={0}
      data-status={state}
      style={{ ...chipStyle(def.colour), cursor: 'pointer' }}
      onClick={onToggle}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onToggle();
        }
      }}
    >
      {tt(def.labelKey!, def.label)}
    </Tag>
  );
}

/** Every delete of these screens asks with the danger kind and "删除". */
export function askDelete(title: string, message: string, confirmText: string, detail?: string): Promise<boolean> {
  return confirmDialog({ kind: 'danger', title, message, detail, confirmText });
}

/** The companies for the selects and for names (one call with an empty body answers all of them). */
export function useCompanyOptions() {
  const companies = useLoaded(() => companyApi.list().then((r) => toRows<Company>(r)), [] as Company[]);
  const options = useMemo(() => companies.value.map((c) => ({ value: c.id, label: c.companyName })), [companies.value]);
  const nameOf = useMemo(() => new Map(companies.value.map((c) => [c.id, c.companyName])), [companies.value]);
  return { options, nameOf, error: companies.error };
}

/** The shared currency list bound to a form field (Form.Item injects value and onChange). */
export function CurrencyField({ label, value, onChange }: { label: string; value?: string | null; onChange?: (v: string | null) => void }) {
  return <CurrencyPicker label={label} value={value} onChange={(code) => onChange?.(code)} />;
}
