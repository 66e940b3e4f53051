// Top-level routing: the single-sign-on result is always reachable; signed out, everything else is
// the sign-in screen; signed in, the workspace.
import { Navigate, Route, Routes } from 'react-router';
import { DesktopListener } from '../auth/DesktopListener';
import { LoginScreen } from '../auth/LoginScreen';
import { SsoResultScreen } from '../auth/SsoResultScreen';
import { useSignedIn } from '../auth/useSession';
import { BusinessLinkListener } from './BusinessLinkListener';
import { Workspace } from './Workspace';

export function App() {
  const signedIn = useSignedIn();
  return (
    <>
      <DesktopListener />
      <BusinessLinkListener />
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
    </>
  );
}
