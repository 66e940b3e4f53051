// The signed-in frame: rail, top bar, tab strip and one pane per tab. Every tab keeps its own
// in-memory history and stays mounted while hidden, so a screen keeps its filters and input.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Skeleton } from 'antd';
import { useTranslation } from 'react-i18next';
import { Route, Routes, useLocation, useNavigate } from 'react-router';
import { DialogHost } from '../../core/components/dialogs';
import { kScreenNamespaces } from '../../core/i18n';
import { NotFound } from '../../core/components/NotFound';
import { NotificationCenter } from '../notifications/NotificationCenter';
import { UpgradeBadge } from '../notifications/UpgradeBadge';
import { UserMenu } from '../notifications/UserMenu';
import { ChunkBoundary } from '../chunks';
import { kWorkspaceRoutes, preloadPath, type WorkspaceRoute } from '../routes';
import { TabRouter } from '../TabRouter';
import { registerTabOpener, takePendingDestination } from '../workspaceBridge';
import './frame.css';
import { activeGroupId, breadcrumbsOf, titleOf } from './navMatch';
import { Rail } from './Rail';
import { TabStrip } from './TabStrip';
import {
  activateTab,
  closeTab,
  kEmptyTabs,
  normalizePath,
  openTab,
  updateTabPath,
  type Tab,
  type TabsState,
} from './tabs';
import { TopBar } from './TopBar';
import { useNavTranslate, useNavTree } from './useNav';
import { TabIdContext, WorkspaceContext, type WorkspaceApi } from './workspaceContext';

export const kInitialTabPath = '/dashboard';

// "/" only redirects to the dashboard inside a tab; opening it directly keeps one dashboard tab.
function landingPath(path: string): string {
  return normalizePath(path) === '/' ? kInitialTabPath : path;
}

// Keeps the tab record and the tab's own history in step both ways: moves inside the tab update
// its path and title; a path set from outside (update path) moves the tab's history.
function TabSync({ tab, onMove }: { tab: Tab; onMove: (id: string, path: string) => void }) {
  const location = useLocation();
  const navigate = useNavigate();
  const here = location.pathname + location.search;
  const reported = useRef(here);
  useEffect(() => {
    if (here === reported.current) return;
    reported.current = here;
    if (normalizePath(here) !== normalizePath(tab.path)) onMove(tab.id, here);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [here]);
  useEffect(() => {
    if (normalizePath(tab.path) !== normalizePath(reported.current)) void navigate(tab.path);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tab.path]);
  useEffect(() => {
    // The first location (after a redirect such as "/" → "/dashboard") is the tab's path too.
    if (normalizePath(here) !== normalizePath(tab.path)) onMove(tab.id, here);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}

function ScreenSkeleton() {
  return (
    <div className="cx-screen-loading" data-testid="screen-loading">
      <Skeleton active title paragraph={{ rows: 6 }} />
    </div>
  );
}

// The screens' translation namespaces arrive after the frame's; a tab shows its skeleton until then.
function ScreenTexts({ children }: { children: ReactNode }) {
  useTranslation([...kScreenNamespaces]);
  return children;
}

const TabPane = memo(function TabPane({
  tab,
  active,
  routes,
  onMove,
}: {
  tab: Tab;
  active: boolean;
  routes: WorkspaceRoute[];
  onMove: (id: string, path: string) => void;
}) {
  // The history starts at the path the tab was opened with; later moves are the tab's own.
  const [start] = useState(tab.path);
  return (
    <div className="cx-pane" role="tabpanel" hidden={!active} data-tab-path={tab.path} aria-label={tab.title}>
      <TabIdContext.Provider value={tab.id}>
        <TabRouter initialPath={start}>
          <TabSync tab={tab} onMove={onMove} />
          {/* Each tab waits for (or fails on) its own screen; the frame and other tabs go on. */}
          <ChunkBoundary resetKey={tab.path} fallback={<ScreenSkeleton />}>
            <ScreenTexts>
              <Routes>
                {routes.map((r) => (
                  <Route key={r.path} path={r.path} element={r.element} />
                ))}
                <Route path="*" element={<NotFound />} />
              </Routes>
            </ScreenTexts>
          </ChunkBoundary>
        </TabRouter>
      </TabIdContext.Provider>
    </div>
  );
});

export function WorkspaceFrame({ routes = kWorkspaceRoutes, initialPath = kInitialTabPath }: { routes?: WorkspaceRoute[]; initialPath?: string }) {
  const tree = useNavTree();
  const t = useNavTranslate();
  const title = useCallback((path: string) => titleOf(tree, path, t), [tree, t]);
  const [state, setState] = useState<TabsState>(() => openTab(kEmptyTabs, initialPath, title(initialPath), Date.now()));
  const titleRef = useRef(title);
  titleRef.current = title;

  const open = useCallback((path: string, explicitTitle?: string) => {
    const p = landingPath(path);
    setState((s) => openTab(s, p, explicitTitle ?? titleRef.current(p), Date.now()));
  }, []);
  const close = useCallback((id: string) => setState((s) => closeTab(s, id)), []);
  const activate = useCallback((id: string) => setState((s) => activateTab(s, id, Date.now())), []);
  const updatePath = useCallback(
    (id: string, path: string, explicitTitle?: string) =>
      setState((s) => updateTabPath(s, id, path, explicitTitle ?? titleRef.current(path), Date.now())),
    [],
  );
  // A tab moving inside itself keeps its place; it is not "activated" by that.
  const onMove = useCallback(
    (id: string, path: string) =>
      setState((s) => ({
        ...s,
        tabs: s.tabs.map((tab) => (tab.id === id ? { ...tab, path, title: titleRef.current(path) } : tab)),
      })),
    [],
  );

  useEffect(() => registerTabOpener(open), [open]);
  useEffect(() => {
    const pending = takePendingDestination();
    if (pending) open(pending);
  }, [open]);

  // Titles follow the language.
  useEffect(() => {
    setState((s) => ({ ...s, tabs: s.tabs.map((tab) => ({ ...tab, title: title(tab.path) })) }));
  }, [title]);

  const api = useMemo<WorkspaceApi>(
    () => ({ tabs: state.tabs, activeId: state.activeId, open, close, activate, updatePath }),
    [state, open, close, activate, updatePath],
  );

  const active = state.tabs.find((tab) => tab.id === state.activeId) ?? null;
  const currentPath = active?.path ?? '';
  const crumbs = breadcrumbsOf(tree, currentPath || '/', t, t('frame.homeCrumb', '首页'));

  return (
    <WorkspaceContext.Provider value={api}>
      <div className="cx-frame" data-testid="workspace">
        <Rail
          tree={tree}
          activeGroupId={active ? activeGroupId(tree, currentPath) : null}
          currentPath={currentPath}
          t={t}
          onOpen={open}
          onPreload={(path) => preloadPath(path, routes)}
          footer={<UserMenu />}
        />
        <div className="cx-main">
          <TopBar
            crumbs={crumbs}
            t={t}
            onOpen={open}
            right={
              <>
                <UpgradeBadge />
                <NotificationCenter />
              </>
            }
          />
          <TabStrip tabs={state.tabs} activeId={state.activeId} t={t} onActivate={activate} onClose={close} />
          <main className="cx-panes">
            {state.tabs.map((tab) => (
              <TabPane key={tab.id} tab={tab} active={tab.id === state.activeId} routes={routes} onMove={onMove} />
            ))}
          </main>
        </div>
      </div>
      <DialogHost />
    </WorkspaceContext.Provider>
  );
}

