// The whole-window "加载中..." shown while the page's first texts or the workspace are on their way.
export function LoadingFallback() {
  return (
    <div
      style={{
        height: '100vh',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: '#0a1f12',
        color: '#fff',
      }}
    >
      加载中...
    </div>
  );
}
