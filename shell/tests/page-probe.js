// Probe of the page-in-window test, injected by corvex-supply (CORVEX_SHELL_TEST_SCRIPT, only with
// CORVEX_SHELL_TEST_REPORT) at document end into every top-level page. The test writes it with
// __PROBE_CONFIG__ replaced by { control, sso: { username, password } }.
//
// On the application's page it reports what the page shows to the test's control server and carries
// out the actions the answer asks for. On the server's single-sign-on stand-in page it picks the
// test's user and submits, as the person would.
(() => {
  const cfg = __PROBE_CONFIG__;

  if (/^\/api\/v1\/auth\/sso\/[^/]+\/authorize$/.test(location.pathname)) {
    const form = document.querySelector('form');
    const user = document.getElementById('u');
    const pass = document.getElementById('p');
    if (!form || !user || !pass) return;
    user.value = cfg.sso.username;
    pass.value = cfg.sso.password;
    form.requestSubmit();
    return;
  }
  if (location.protocol !== 'corvex:') return;

  const doc = Math.random().toString(36).slice(2);
  let seq = 0;
  // The page's own complaints travel with the next report, for the test's failure output.
  const complaints = [];
  for (const level of ['error', 'warn']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      complaints.push(`${level}: ${args.map((a) => (a instanceof Error ? a.message : String(a))).join(' ')}`);
      original(...args);
    };
  }
  window.addEventListener('error', (e) => complaints.push(`uncaught: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) => complaints.push(`unhandled rejection: ${String(e.reason)}`));

  function screen() {
    if (document.querySelector('[data-testid="workspace"]')) return 'workspace';
    if (document.querySelector('.cx-login')) return 'login';
    // The single-sign-on result screen: its failure view always offers the way back to sign-in.
    const status = document.querySelector('[role="status"]');
    if (status) {
      if (Array.from(status.querySelectorAll('button')).some((b) => b.textContent.trim() === '返回登录')) return 'sso-failed';
      if (status.textContent.includes('正在完成 SSO 登录')) return 'sso-processing';
      if (status.textContent.includes('登录成功')) return 'sso-success';
    }
    return 'other';
  }

  function state() {
    const tabs = Array.from(document.querySelectorAll('.cx-tab[data-path]')).map((t) => ({
      path: t.getAttribute('data-path'),
      selected: t.getAttribute('aria-selected') === 'true',
    }));
    const error = Array.from(document.querySelectorAll('[role="alert"]')).map((e) => e.textContent.trim()).filter(Boolean);
    const notices = Array.from(document.querySelectorAll('.ant-notification-notice')).map((e) => e.textContent.trim());
    return { doc, screen: screen(), tabs, error, notices };
  }

  // React owns the input's value: set it through the element's own setter, then tell React.
  function typeInto(el, value) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }

  const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  // The first visible control named `name` (its text or its label) inside `within`, waited for.
  async function control(name, within) {
    const end = Date.now() + 15000;
    for (;;) {
      const scope = within ? document.querySelector(within) : document;
      const found = scope && Array.from(scope.querySelectorAll('button, [role="menuitem"]')).find(
        (el) => visible(el) && (el.textContent.trim() === name || el.getAttribute('aria-label') === name));
      if (found) return found;
      if (Date.now() > end) throw new Error('no control named ' + name);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  async function act(a) {
    if (a.do === 'click') {
      (await control(a.name, a.within)).click();
      return;
    }
    if (a.do === 'hover') {
      const el = await control(a.name, a.within);
      for (const type of ['pointerover', 'pointerenter', 'mouseover', 'mouseenter']) {
        el.dispatchEvent(new MouseEvent(type, { bubbles: type.endsWith('over'), relatedTarget: null }));
      }
      return;
    }
    if (a.do === 'sso') {
      const company = document.getElementById('login-company');
      if (!company) throw new Error('no company field');
      typeInto(company, a.company);
      await new Promise((r) => setTimeout(r, 200));
      const button = Array.from(document.querySelectorAll('.cx-login-provider')).find((b) => b.getAttribute('aria-label') === a.label);
      if (!button) throw new Error('no provider button ' + a.label);
      button.click();
      return;
    }
    throw new Error('unknown action ' + a.do);
  }

  let last = '';
  async function tick() {
    const s = state();
    const text = JSON.stringify(s);
    try {
      // text/plain keeps the request simple (no preflight); the answer lists actions to carry out.
      const res = await fetch(cfg.control + '/probe', {
        method: 'POST',
        headers: { 'Content-Type': 'text/plain' },
        body: JSON.stringify({ seq: ++seq, changed: text !== last, ...s, console: complaints.splice(0) }),
      });
      last = text;
      for (const a of await res.json()) {
        try {
          await act(a);
        } catch (e) {
          await fetch(cfg.control + '/probe-error', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: String(e) });
        }
      }
    } catch {
      // the control server is gone: the test has ended
    }
    setTimeout(tick, 120);
  }
  tick();
})();
