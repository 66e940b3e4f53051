// In the desktop window a finished download is otherwise silent: say which file was saved where and
// offer its folder, or say why it was not saved.
import { App as AntApp, Button } from 'antd';
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, inShell, invoke, listenNow } from '../core/shell';
import { downloadNotice } from './downloadReport';

export function DownloadReport() {
  const { notification, message } = AntApp.useApp();
  const { t } = useTranslation('common');

  useEffect(() => {
    if (!inShell()) return;
    const openFolder = () =>
      invoke('open_download_folder').catch((e: unknown) =>
        message.error(t('download.openFailed', '无法打开文件夹：{{error}}', { error: errorText(e) })),
      );
    return listenNow('download://finished', (payload) => {
      const n = downloadNotice(payload);
      if (!n) return;
      if (n.kind === 'saved') {
        notification.success({
          title: t('download.saved', '已保存 {{fileName}}', { fileName: n.fileName }),
          description: t('download.savedIn', '保存在 {{folder}}', { folder: n.folder }),
          actions: (
            <Button size="small" onClick={() => void openFolder()}>
              {t('download.openFolder', '打开所在文件夹')}
            </Button>
          ),
          duration: 10,
        });
        return;
      }
      notification.error({
        title: n.fileName ? t('download.failedNamed', '{{fileName}} 未能保存', { fileName: n.fileName }) : t('download.failed', '下载失败'),
        description: n.error || t('download.failed', '下载失败'),
        duration: 0,
      });
    });
  }, [notification, message, t]);

  return null;
}
