// Choosing a new avatar: a picture of our server's gallery or an uploaded PNG/JPEG of at most 2 MB.
import { App as AntApp, Avatar, Modal, Tabs } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { useNavTranslate } from '../frame/useNav';
import { fetchAvatarGallery, setPresetAvatar, uploadAvatar, type AvatarGallery } from './api';

export const kMaxAvatarBytes = 2 * 1024 * 1024;

/** An upload is accepted when it is a PNG or JPEG of at most 2 MB. */
export function acceptableAvatar(file: { size: number; type: string }): boolean {
  return file.size <= kMaxAvatarBytes && (file.type === 'image/png' || file.type === 'image/jpeg');
}

export function AvatarDialog({ current, onClose, onSaved }: { current: string | null; onClose: () => void; onSaved: (url: string) => void }) {
  const t = useNavTranslate();
  const { message } = AntApp.useApp();
  const [tab, setTab] = useState<'gallery' | 'upload'>('gallery');
  const [gallery, setGallery] = useState<AvatarGallery>({ people: [], abstract: [] });
  const [preset, setPreset] = useState<string | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [filePreview, setFilePreview] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    fetchAvatarGallery().then(setGallery, () => {});
  }, []);

  useEffect(() => {
    if (!file) {
      setFilePreview(null);
      return;
    }
    const url = URL.createObjectURL(file);
    setFilePreview(url);
    return () => URL.revokeObjectURL(url);
  }, [file]);

  const selection = tab === 'gallery' ? preset : filePreview;
  const preview = selection ?? current;

  const save = async () => {
    setSaving(true);
    try {
      const r = tab === 'gallery' && preset ? await setPresetAvatar(preset) : file ? await uploadAvatar(file) : null;
      if (r?.avatarUrl) onSaved(r.avatarUrl);
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
    } finally {
      setSaving(false);
    }
  };

  const grid = (urls: string[]) => (
    <div className="cx-avatar-grid">
      {urls.map((u) => (
        <button key={u} type="button" className="cx-avatar-pick" aria-pressed={preset === u} onClick={() => setPreset(u)}>
          <img src={u} alt="" />
        </button>
      ))}
    </div>
  );

  return (
    <Modal
      open
      title={t('avatarDialog.title', '更换头像')}
      onCancel={onClose}
      onOk={() => void save()}
      okText={t('avatarDialog.save', '保存')}
      cancelText={t('avatarDialog.cancel', '取消')}
      okButtonProps={{ disabled: !selection, loading: saving }}
      width={560}
    >
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 6, marginBottom: 12 }} aria-label={t('avatarDialog.preview', '预览')}>
        <Avatar size={80} src={preview ?? undefined} />
        <span style={{ fontSize: 12, color: 'var(--frame-muted)' }}>{t('avatarDialog.preview', '预览')}</span>
      </div>
      <Tabs
        activeKey={tab}
        onChange={(k) => setTab(k as 'gallery' | 'upload')}
        items={[
          {
            key: 'gallery',
            label: t('avatarDialog.gallery', '预设画廊'),
            children: (
              <div style={{ maxHeight: 320, overflowY: 'auto' }}>
                <h4>{t('avatarDialog.people', '人物')}</h4>
                {grid(gallery.people)}
                <h4>{t('avatarDialog.abstract', '抽象')}</h4>
                {grid(gallery.abstract)}
              </div>
            ),
          },
          {
            key: 'upload',
            label: t('avatarDialog.upload', '上传图片'),
            children: (
              <div className="cx-avatar-drop" role="button" tabIndex={0} onClick={() => input.current?.click()}>
                {t('avatarDialog.pick', '点击选择图片 · JPG/PNG ≤2MB')}
                <input
                  ref={input}
                  type="file"
                  accept="image/png,image/jpeg"
                  hidden
                  onChange={(e) => {
                    const f = e.target.files?.[0];
                    e.target.value = '';
                    if (f && acceptableAvatar(f)) setFile(f);
                  }}
                />
              </div>
            ),
          },
        ]}
      />
    </Modal>
  );
}
