// Text lookups of the freight quotation screens: `tr` in supply-ship, `tc` in supply-common. Every
// call carries its Chinese default.
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { kRfqNs, type InputRefusal, type Text } from './rfqModel';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useRfqTexts(): { tr: Tx; tc: Tx; tt: (text: Text, values?: Record<string, unknown>) => string; refusal: (e: InputRefusal) => string } {
  const { t } = useTranslation([kRfqNs, 'supply-common']);
  const tr = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kRfqNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  const tt = useCallback((text: Text, values?: Record<string, unknown>) => t(text.key, { ns: kRfqNs, defaultValue: text.def, ...values }), [t]);
  // A refusal naming a field shows the field's label in the page's language.
  const refusal = useCallback(
    (e: InputRefusal) => {
      const v = { ...e.values };
      if (typeof v.fieldKey === 'string') v.field = t(v.fieldKey, { ns: kRfqNs, defaultValue: String(v.field ?? '') });
      return t(e.text.key, { ns: kRfqNs, defaultValue: e.text.def, ...v });
    },
    [t],
  );
  return { tr, tc, tt, refusal };
}
