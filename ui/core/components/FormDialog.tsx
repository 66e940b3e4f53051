// A create/edit dialog whose form lives exactly as long as the dialog: every opening starts from its
// own initial values (a form kept across openings would carry the last dialog's input into the next).
// Focus starts in the first field; Enter in a single-line field saves; Escape closes an open picker,
// then the dialog.
import { Form, Modal } from 'antd';
import type { ReactNode } from 'react';
import { useFormKeys } from '../hooks/useFormKeys';

export interface FormDialogProps {
  title: ReactNode;
  okText: ReactNode;
  cancelText: ReactNode;
  busy?: boolean;
  width?: number;
  initialValues?: object;
  onSubmit: (values: Record<string, unknown>) => void;
  onCancel: () => void;
  children: ReactNode;
}

/** Render it only while open (`{editing ? <FormDialog … /> : null}`). */
export function FormDialog({ title, okText, cancelText, busy, width, initialValues, onSubmit, onCancel, children }: FormDialogProps) {
  const [form] = Form.useForm();
  const submit = () => {
    if (!busy) onSubmit(form.getFieldsValue() as Record<string, unknown>);
  };
  const keys = useFormKeys(submit);
  return (
    <Modal
      open
      title={title}
      okText={okText}
      cancelText={cancelText}
      confirmLoading={busy}
      width={width}
      onOk={submit}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <Form form={form} layout="vertical" initialValues={initialValues as Record<string, unknown> | undefined}>
          {children}
        </Form>
      </div>
    </Modal>
  );
}
