// What a queued export tells the person: the job is in the download centre, with a link that opens it.
import { App as AntApp } from 'antd';
import { useCallback } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { openTab } from '../../app/workspaceBridge';

export const kDownloadCenterPath = '/download-center';

/** Shows `text` as a success toast with a link to the download centre (a tab of its own when the workspace is up). */
export function useQueuedToast(): (text: string) => void {
  const { message } = AntApp.useApp();
  const { t } = useTranslation('supply-common');
  const navigate = useNavigate();
  return useCallback(
    (text: string) => {
      const go = () => {
        if (!openTab(kDownloadCenterPath)) void navigate(kDownloadCenterPath);
      };
      void message.success({
        content: (
          <span>
            {text}{' '}
            <a
              href={kDownloadCenterPath}
              onClick={(e) => {
                e.preventDefault();
                go();
              }}
            >
              {t('downloadCenter.open', { ns: 'supply-common', defaultValue: '前往异步导出中心' })}
            </a>
          </span>
        ),
        duration: 6,
      });
    },
    [message, navigate, t],
  );
}
