// The company box with the companies signed in to before on this device, each with a button that
// forgets it. A file of its own: only people with a sign-in history fetch the drop-down's code.
import { AutoComplete, Input, type InputProps } from 'antd';

export function CompanyAutoComplete({
  value,
  companies,
  inputProps,
  onChange,
  onRemove,
}: {
  value: string;
  companies: string[];
  inputProps: InputProps;
  onChange: (v: string) => void;
  onRemove: (company: string) => void;
}) {
  return (
    <AutoComplete
      className="cx-login-company"
      value={value}
      options={companies.map((c) => ({
        value: c,
        label: (
          <div className="cx-login-option">
            <span>{c}</span>
            <button
              type="button"
              className="cx-login-option-remove"
              aria-label={`删除 ${c} 的登录历史`}
              onMouseDown={(e) => {
                e.preventDefault();
                e.stopPropagation();
              }}
              onClick={(e) => {
                e.preventDefault();
                e.stopPropagation();
                onRemove(c);
              }}
            >
              ×
            </button>
          </div>
        ),
      }))}
      filterOption={false}
      onChange={(v: string) => onChange(v ?? '')}
    >
      <Input {...inputProps} />
    </AutoComplete>
  );
}
