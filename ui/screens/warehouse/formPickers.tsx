// The shared pickers as form controls: Form.Item hands them value and onChange.
import { WarehousePicker } from '../../core/components/pickers';

interface FormControl {
  label: string;
  value?: string | null;
  onChange?: (id: string | null) => void;
  isDisabled?: boolean;
}

export function WarehouseFormPicker({ label, value, onChange, isDisabled }: FormControl) {
  return <WarehousePicker label={label} isRequired isDisabled={isDisabled} value={value ?? null} onChange={(id) => onChange?.(id)} />;
}

