// A product tag as a chip: the text in the tag colour on the same colour at 13 % opacity.
import type { ReactNode } from 'react';

export function tagChipStyle(colour: string | null | undefined) {
  const c = colour || '#5E6C79';
  return { color: c, background: `color-mix(in srgb, ${c} 13%, transparent)`, borderRadius: 4, padding: '0 6px', fontSize: 12, lineHeight: '20px', display: 'inline-block' };
}

export function TagChip({ colour, children, onClose }: { colour?: string | null; children: ReactNode; onClose?: () => void }) {
  return (
    <span style={{ ...tagChipStyle(colour), marginInlineEnd: 4 }} data-tag-chip>
      {children}
      {onClose ? (
        <span role="button" aria-label="移除" style={{ marginInlineStart: 4, cursor: 'pointer' }} onMouseDown={(e) => e.preventDefault()} onClick={onClose}>
          ×
        </span>
      ) : null}
    </span>
  );
}
