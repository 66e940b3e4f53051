// The heading of a screen: title (with optional extra beside it), a muted description, and actions
// at the right that wrap under the title on narrow windows.
import type { ReactNode } from 'react';

export function PageHeader({ title, titleExtra, description, actions }: { title: ReactNode; titleExtra?: ReactNode; description?: ReactNode; actions?: ReactNode }) {
  return (
    <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'flex-start', justifyContent: 'space-between', gap: 12, marginBottom: 16 }}>
      <div style={{ minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, flexWrap: 'wrap' }}>
          <h1 style={{ margin: 0, fontSize: 22, fontWeight: 700, color: 'var(--frame-heading, inherit)' }}>{title}</h1>
          {titleExtra}
        </div>
        {description ? <div style={{ marginTop: 4, fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>{description}</div> : null}
      </div>
      {actions ? <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}>{actions}</div> : null}
    </div>
  );
}
