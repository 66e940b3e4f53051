// The signed-in area: the query cache and the workspace frame (rail, top bar, tabs) of app/frame. A
// chunk of its own, fetched after sign-in; it waits for the frame's texts before it shows. The cache
// lives as long as the workspace, so a sign-out or a switch of user leaves no cached record behind.
import { QueryClientProvider } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { kFrameNamespaces } from '../core/i18n';
import { createQueryClient } from '../core/queryClient';
import { DownloadReport } from './DownloadReport';
import { kInitialTabPath, WorkspaceFrame } from './frame/WorkspaceFrame';

export { kInitialTabPath };

export function Workspace() {
  useTranslation([...kFrameNamespaces]);
  const [client] = useState(createQueryClient);
  useEffect(() => () => client.clear(), [client]);
  return (
    <QueryClientProvider client={client}>
      <DownloadReport />
      <WorkspaceFrame />
    </QueryClientProvider>
  );
}
