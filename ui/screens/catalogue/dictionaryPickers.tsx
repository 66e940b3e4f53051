// The SKU picker as a form control (Form.Item hands it value and onChange).
import { SkuPicker } from '../../core/components/pickers';

export function SkuFormPicker({ label, value, onChange, isDisabled }: { label: string; value?: string | null; onChange?: (id: string | null) => void; isDisabled?: boolean }) {
  return <SkuPicker label={label} isRequired isDisabled={isDisabled} value={value ?? null} onChange={(id) => onChange?.(id)} />;
}
