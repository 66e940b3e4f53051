// Discards and re-creates everything below it whenever the signed-in user or organisation changes,
// so that every screen reloads its data for the new identity.
import { Fragment, type ReactNode } from 'react';
import { useUserVersion } from './useSession';

export function RebuildLayer({ children }: { children: ReactNode }) {
  const counter = useUserVersion();
  return <Fragment key={counter}>{children}</Fragment>;
}
