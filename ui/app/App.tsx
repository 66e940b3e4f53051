// Top-level routing: the single-sign-on result is always reachable; signed out, everything else is
// the sign-in screen; signed in, the workspace. The sign-in screen is part of the first file of the
// page; the workspace and the single-sign-on result are fetched only when shown.
import { Navigate, Route, Routes } from 'react-router';
import { DesktopListener } from '../auth/DesktopListener';
import { LoginScreen } from '../auth/LoginScreen';
import { useSignedIn } from '../auth/useSession';
import { BusinessLinkListener } from './BusinessLinkListener';
import { chunk, ChunkBoundary, lazyComponent } from './chunks';
import { LoadingFallback } from './LoadingFallback';

export const kWorkspaceChunk = chunk(() => import('./Workspace'));
const Workspace = lazyComponent(kWorkspaceChunk, (m) => m.Workspace);
export const kSsoResultChunk = chunk(() => import('../auth/SsoResultScreen'));
const SsoResultScreen = lazyComponent(kSsoResultChunk, (m) => m.SsoResultScreen);

export function App() {
  const signedIn = useSignedIn();
  return (
    <>
      <DesktopListener />
      <BusinessLinkListener />
      <ChunkBoundary fallback={<LoadingFallback />} fullPage>
        <Routes>
          <Route path="/sso/result" element={<SsoResultScreen />} />
          {signedIn ? (
            <Route path="*" element={<Workspace />} />
          ) : (
            <>
              <Route path="/login" element={<LoginScreen />} />
              <Route path="*" element={<Navigate to="/login" replace />} />
            </>
          )}
        </Routes>
      </ChunkBoundary>
    </>
  );
}
