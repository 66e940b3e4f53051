// A colour chosen from presets or the colour picker, held as "#RRGGBB"; never free text.
import { Button, ColorPicker, Space, Tag } from 'antd';
import { readableOn } from '../../app/frame/themeEngine';
import { useMaterialT } from './text';

export const kPresetColours = ['#386B5A', '#287353', '#2F6FB0', '#536C85', '#7A4FB5', '#B13E46', '#C2561A', '#895E19', '#5E6C79'] as const;

/** "#RRGGBB" in upper case, or null when the text is not such a colour. */
export function normalColour(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  const s = v.trim();
  return /^#[0-9a-fA-F]{6}$/.test(s) ? s.toUpperCase() : null;
}

export function ColourField({ value, onChange }: { value?: string | null; onChange?: (v: string | null) => void }) {
  const t = useMaterialT();
  const current = normalColour(value);
  return (
    <Space wrap size={6} role="group" aria-label={t('category.field.colorChoices', '可选颜色')}>
      {kPresetColours.map((c) => (
        <button
          key={c}
          type="button"
          aria-label={c}
          aria-pressed={current === c}
          title={c}
          onClick={() => onChange?.(c)}
          style={{
            width: 22,
            height: 22,
            padding: 0,
            cursor: 'pointer',
            borderRadius: 4,
            background: c,
            border: current === c ? '2px solid var(--corvex-foreground, #242C35)' : '1px solid var(--corvex-divider, #DBE0E4)',
          }}
        />
      ))}
      <ColorPicker
        disabledAlpha
        format="hex"
        value={current ?? undefined}
        onChange={(c) => onChange?.(normalColour(c.toHexString()))}
        aria-label={t('category.field.colorPicker', '自选颜色')}
      />
      {value ? (
        <Button size="small" type="link" onClick={() => onChange?.(null)}>
          {t('category.field.colorClear', '不设颜色')}
        </Button>
      ) : null}
    </Space>
  );
}

/** The category's colour as a chip with readable text; a stored value that is no colour shows plain. */
export function ColourChip({ colour }: { colour: string | null | undefined }) {
  const c = normalColour(colour);
  if (!c) return <>{colour || '-'}</>;
  return <Tag style={{ background: c, borderColor: c, color: readableOn(c) }}>{c}</Tag>;
}
