// The signed-in area: the workspace frame (rail, top bar, tabs) of app/frame.
import { kInitialTabPath, WorkspaceFrame } from './frame/WorkspaceFrame';

export { kInitialTabPath };

export function Workspace() {
  return <WorkspaceFrame />;
}
