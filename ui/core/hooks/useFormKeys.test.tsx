import { render, screen } from '@testing-library/react';
import { useEffect } from 'react';
import { describe, expect, it } from 'vitest';
import { useFormKeys, type FormKeys } from './useFormKeys';

function Form({ expose }: { expose: (k: FormKeys) => void }) {
  const keys = useFormKeys(() => {});
  useEffect(() => {
    expose(keys);
  }, [expose, keys]);
  return (
    <div>
      <button type="button">关闭</button>
      <div ref={keys.ref}>
        <input aria-label="名称" />
        <input aria-label="父类目" role="combobox" />
      </div>
    </div>
  );
}

describe('focus when a form has been shown', () => {
  const cases: [string, string | null, string][] = [
    ['nothing focused', null, '名称'],
    ['the dialog close button focused', '关闭', '名称'],
    ['a later field already chosen by the person', '父类目', '父类目'],
  ];
  it.each(cases)('%s: focus ends in %s', (_, before, after) => {
    let keys: FormKeys | null = null;
    render(
      <Form
        expose={(k) => {
          keys = k;
        }}
      />,
    );
    if (before) (screen.queryByLabelText(before) ?? screen.getByText(before)).focus();
    keys!.focusFirst();
    expect(document.activeElement).toBe(screen.getByLabelText(after));
  });
});
