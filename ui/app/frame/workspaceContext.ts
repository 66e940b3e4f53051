// What every screen may ask of the workspace: open, close, activate a tab or move one to a new path.
import { createContext, useContext } from 'react';
import type { Tab } from './tabs';

export interface WorkspaceApi {
  tabs: Tab[];
  activeId: string | null;
  open(path: string, title?: string): void;
  close(id: string): void;
  activate(id: string): void;
  updatePath(id: string, path: string, title?: string): void;
}

export const WorkspaceContext = createContext<WorkspaceApi | null>(null);

/** The workspace this screen is shown in (null outside the signed-in frame). */
export function useWorkspace(): WorkspaceApi | null {
  return useContext(WorkspaceContext);
}

/** The id of the tab this screen lives in. */
export const TabIdContext = createContext<string | null>(null);

export function useTabId(): string | null {
  return useContext(TabIdContext);
}
