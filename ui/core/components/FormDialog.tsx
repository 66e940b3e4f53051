// A create/edit dialog whose form lives exactly as long as the dialog: every opening starts from its
// own initial values (a form kept across openings would carry the last dialog's input into the next).
import { Form, Modal } from 'antd';
import type { ReactNode } from 'react';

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
  return (
    <Modal open title={title} okText={okText} cancelText={cancelText} confirmLoading={busy} width={width} onOk={() => onSubmit(form.getFieldsValue() as Record<string, unknown>)} onCancel={onCancel}>
      <Form form={form} layout="vertical" initialValues={initialValues as Record<string, unknown> | undefined}>
        {children}
      </Form>
    </Modal>
  );
}
