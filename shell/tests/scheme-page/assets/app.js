// Runs inside the shell's asset scheme: reports what the page sees back to the shell test.
const bridge = window.__CORVEX__;

async function probe() {
  const result = { event: 'scheme', origin: location.origin, href: location.href,
                   secureContext: window.isSecureContext, subtleCrypto: !!(window.crypto && crypto.subtle) };
  result.storedBefore = localStorage.getItem('probe');
  localStorage.setItem('probe', 'kept');
  result.cssApplied = getComputedStyle(document.getElementById('probe')).color;
  const links = await bridge.invoke('deep_link_get_current');
  result.links = links;
  const data = await fetch('/assets/data.json');
  result.jsonType = data.headers.get('content-type');
  result.json = await data.json();
  const fallback = await fetch('/no/such/route?x=1');
  result.fallbackStatus = fallback.status;
  result.fallbackType = fallback.headers.get('content-type');
  result.fallbackIsIndex = (await fallback.text()).includes('scheme-test-index');
  const port = new URL(links[0].replace(/^corvex-supply:/, 'http:')).searchParams.get('port');
  try {
    const r = await fetch(`http://127.0.0.1:${port}/cors`, {
      method: 'POST', credentials: 'include',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer test', 'X-Enterprise-Id': 'org-1' },
      body: JSON.stringify({ hello: 'server' }),
    });
    result.corsStatus = r.status;
    result.cors = await r.json();
  } catch (e) {
    result.corsError = String(e);
  }
  return result;
}

probe().then((r) => bridge.invoke('shell_test_report', r),
             (e) => bridge.invoke('shell_test_report', { event: 'scheme', error: String(e) }));
