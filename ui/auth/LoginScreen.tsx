// Sign-in with company, user name and password, or through the company's single sign-on.
import { EyeInvisibleOutlined, EyeOutlined, LoadingOutlined, StarFilled } from '@ant-design/icons';
import { Button, Divider, Input, Modal, type InputProps, type InputRef } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { chunk } from '../app/chunks';
import { loadAsNewPage } from '../app/pageLoad';
import { apiBase } from '../core/config';
import {
  clearHistory,
  deleteSavedPassword,
  forgetCompany,
  kHistoryKey,
  loadSavedPassword,
  readHistory,
  rememberLogin,
  savePassword,
  usernameFor,
} from './loginHistory';
import { setLoginError, useLoginError } from './loginError';
import { ProviderLogo, kSsoProviders, type SsoProvider } from './providers';
import { getDefaultProductId, storeTokensWithRollback } from './session';
import { headlessLogin } from './signIn';
import './login.css';

export const kEnforceDelayMs = 600;

function companiesOf(): string[] {
  return readHistory().records.map((r) => r.company);
}

// The drop-down of remembered companies is fetched as soon as this module runs when there is a
// history, so it is normally in before the screen shows; until then (or if it fails) the plain box
// serves, and typing works either way.
const companyChooser = chunk(() => import('./CompanyAutoComplete'));
if (companiesOf().length > 0) companyChooser.load().catch(() => {});

function CompanyBox(props: {
  value: string;
  companies: string[];
  inputProps: InputProps;
  onChange: (v: string) => void;
  onRemove: (company: string) => void;
}) {
  const [mod, setMod] = useState(companyChooser.loaded);
  useEffect(() => {
    if (mod) return;
    let alive = true;
    companyChooser.load().then(
      (m) => alive && setMod(m),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [mod]);
  if (!mod) return <Input {...props.inputProps} value={props.value} onChange={(e) => props.onChange(e.target.value)} />;
  return <mod.CompanyAutoComplete {...props} />;
}

function askSavePassword(title: string): Promise<boolean> {
  return new Promise((resolve) => {
    Modal.confirm({
      title,
      onOk: () => resolve(true),
      onCancel: () => resolve(false),
    });
  });
}

export function LoginScreen() {
  const { t } = useTranslation('auth');
  const tr = useCallback((key: string, def: string) => t(key, { ns: 'auth', defaultValue: def }), [t]);
  const navigate = useNavigate();

  const [companies, setCompanies] = useState<string[]>(companiesOf);
  const [company, setCompany] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [savedHint, setSavedHint] = useState(false);
  const [busy, setBusy] = useState(false);
  const [enforced, setEnforced] = useState(false);
  const [ssoStarting, setSsoStarting] = useState<string | null>(null);
  const error = useLoginError();

  const usernameRef = useRef<InputRef>(null);
  const passwordRef = useRef<InputRef>(null);
  // The pair a saved-password load was started for; a load finishing for another pair is dropped.
  const pairRef = useRef('');

  const tryLoadPassword = useCallback(async (c: string, u: string) => {
    const pair = `${c}::${u}`;
    pairRef.current = pair;
    const saved = await loadSavedPassword(c, u);
    if (saved != null && pairRef.current === pair) {
      setPassword(saved);
      setSavedHint(true);
    }
  }, []);

  useEffect(() => {
    const first = readHistory().records[0];
    if (first && first.username) {
      setCompany(first.company);
      setUsername(first.username);
      void tryLoadPassword(first.company, first.username);
    }
  }, [tryLoadPassword]);

  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key === kHistoryKey || e.key === null) setCompanies(companiesOf());
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  const trimmedCompany = company.trim();
  useEffect(() => {
    setEnforced(false);
    if (!trimmedCompany) return;
    let dropped = false;
    const timer = setTimeout(() => {
      void (async () => {
        let on = false;
        try {
          const res = await fetch(
            `${apiBase()}/auth/sso/enforce-status?company=${encodeURIComponent(trimmedCompany)}`,
            { credentials: 'omit' },
          );
          if (res.ok) {
            const body = (await res.json()) as { enforced?: unknown };
            on = body?.enforced === true;
          }
        } catch {
          on = false;
        }
        if (!dropped) setEnforced(on);
      })();
    }, kEnforceDelayMs);
    return () => {
      dropped = true;
      clearTimeout(timer);
    };
  }, [trimmedCompany]);

  const changeCompany = (value: string) => {
    setCompany(value);
    const remembered = usernameFor(value);
    setUsername(remembered);
    setPassword('');
    setSavedHint(false);
    pairRef.current = '';
    if (remembered) void tryLoadPassword(value.trim(), remembered);
  };

  const removeCompany = (c: string) => {
    forgetCompany(c);
    setCompanies(companiesOf());
    if (company === c) {
      setCompany('');
      setUsername('');
      setPassword('');
      setSavedHint(false);
      pairRef.current = '';
    }
  };

  const submit = async () => {
    const c = company.trim();
    const u = username.trim();
    if (!c || !u || !password.trim()) {
      setLoginError(tr('login.fillAll', '请填写所有字段'));
      return;
    }
    setLoginError('');
    setBusy(true);
    try {
      const record = await headlessLogin(c, u, password);
      await storeTokensWithRollback(record, `${c} · ${u}`);
      rememberLogin(c, u);
      void navigate('/');
      if ((await loadSavedPassword(c, u)) == null) {
        if (await askSavePassword(tr('login.savePasswordPrompt', '是否保存密码到本设备？'))) {
          await savePassword(c, u, password);
        }
      }
    } catch (e) {
      const msg = e instanceof Error ? e.message : '';
      setLoginError(msg || tr('login.loginFailed', '登录失败,请重试'));
    } finally {
      setBusy(false);
    }
  };

  const startSso = (p: SsoProvider) => {
    const c = company.trim();
    if (!c) {
      setLoginError(tr('login.ssoNeedCompany', '请先输入公司名称,再使用第三方账号登录'));
      return;
    }
    setLoginError('');
    setSsoStarting(p.id);
    const query = new URLSearchParams({ returnTo: window.location.origin, slug: c, app: getDefaultProductId() });
    window.location.assign(`${apiBase()}/auth/sso/${p.id}/authorize?${query.toString()}`);
  };

  const clearAll = () => {
    clearHistory();
    setCompany('');
    setUsername('');
    setPassword('');
    setSavedHint(false);
    setCompanies([]);
    pairRef.current = '';
  };

  const companyInputProps = {
    id: 'login-company',
    placeholder: tr('login.companyPlaceholder', '请输入公司名称'),
    autoComplete: 'organization',
    onPressEnter: () => usernameRef.current?.focus(),
  };

  const allFilled = company !== '' && username !== '' && password !== '';

  return (
    <div className="cx-login">
      <div className="cx-login-glow cx-login-glow-a" />
      <div className="cx-login-glow cx-login-glow-b" />
      <main className="cx-login-card">
        <div className="cx-login-logo" aria-hidden="true">
          <svg viewBox="0 0 32 32" width="30" height="30">
            <path d="M16 3 28 9.5v13L16 29 4 22.5v-13z" fill="none" stroke="#fff" strokeWidth="2.2" strokeLinejoin="round" />
            <path d="M4 9.5 16 16l12-6.5M16 16v13" fill="none" stroke="#9ACCB8" strokeWidth="2.2" strokeLinejoin="round" />
          </svg>
        </div>
        <h1 className="cx-login-title">Corvex Supply</h1>
        <p className="cx-login-subtitle">{tr('appSubtitle', '供应链管理平台')}</p>
        <Divider className="cx-login-divider" />

        <label className="cx-login-label" htmlFor="login-company">
          {tr('login.company', '公司名称')}
        </label>
        {companies.length === 0 ? (
          <Input {...companyInputProps} value={company} onChange={(e) => changeCompany(e.target.value)} />
        ) : (
          <CompanyBox
            value={company}
            companies={companies}
            inputProps={companyInputProps}
            onChange={changeCompany}
            onRemove={removeCompany}
          />
        )}

        {enforced ? (
          <p className="cx-login-hint" role="note">
            {tr('login.ssoEnforced', '该企业已启用强制 SSO 登录,请使用下方第三方账号登录')}
          </p>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
          >
            <label className="cx-login-label" htmlFor="login-username">
              {tr('login.username', '用户名')}
            </label>
            <Input
              id="login-username"
              ref={usernameRef}
              value={username}
              placeholder={tr('login.usernamePlaceholder', '请输入用户名')}
              autoComplete="username"
              onChange={(e) => {
                setUsername(e.target.value);
                setPassword('');
                setSavedHint(false);
                pairRef.current = '';
              }}
              onBlur={() => {
                if (!password && company.trim() && username.trim()) void tryLoadPassword(company.trim(), username.trim());
              }}
              onPressEnter={(e) => {
                e.preventDefault();
                passwordRef.current?.focus();
              }}
            />
            <label className="cx-login-label" htmlFor="login-password">
              {tr('login.password', '密码')}
            </label>
            <Input
              id="login-password"
              ref={passwordRef}
              type={showPassword ? 'text' : 'password'}
              value={password}
              placeholder={tr('login.passwordPlaceholder', '请输入密码')}
              autoComplete="current-password"
              onChange={(e) => {
                setPassword(e.target.value);
                if (savedHint) setSavedHint(false);
                pairRef.current = '';
              }}
              suffix={
                <button
                  type="button"
                  className="cx-login-eye"
                  aria-label={showPassword ? '隐藏密码' : '显示密码'}
                  onClick={() => setShowPassword((v) => !v)}
                >
                  {showPassword ? <EyeInvisibleOutlined /> : <EyeOutlined />}
                </button>
              }
            />
            {savedHint && (
              <button
                type="button"
                className="cx-login-saved"
                onClick={() => {
                  deleteSavedPassword(company.trim(), username.trim());
                  setPassword('');
                  setSavedHint(false);
                }}
              >
                {tr('login.savedPasswordHint', '已保存密码 · 点击清除')}
              </button>
            )}
            {error && (
              <p className="cx-login-error" role="alert">
                {error}
              </p>
            )}
            <Button
              type="primary"
              htmlType="submit"
              block
              className="cx-login-submit"
              autoInsertSpace={false}
              disabled={busy || !allFilled}
              icon={busy ? <LoadingOutlined /> : undefined}
            >
              {busy ? tr('login.signingIn', '登录中...') : tr('login.signIn', '登录')}
            </Button>
          </form>
        )}
        {enforced && error && (
          <p className="cx-login-error" role="alert">
            {error}
          </p>
        )}

        <Divider className="cx-login-divider cx-login-or">{tr('or', '或')}</Divider>
        <div className="cx-login-providers">
          {kSsoProviders.map((p) => {
            const label = tr(`loginWith.${p.id}`, p.label);
            const cls = ssoStarting === p.id ? 'cx-login-provider cx-pulse' : ssoStarting ? 'cx-login-provider cx-dim' : 'cx-login-provider';
            return (
              <button
                key={p.id}
                type="button"
                className={cls}
                aria-label={label}
                title={label}
                disabled={ssoStarting != null}
                onClick={() => startSso(p)}
              >
                <ProviderLogo provider={p} />
              </button>
            );
          })}
        </div>
        <p className="cx-login-muted">{tr('login.orUseSso', '使用第三方账号登录')}</p>

        <button type="button" className="cx-login-link" onClick={clearAll}>
          {tr('login.clearHistory', '清除本设备登录历史')}
        </button>
        <a
          className="cx-login-link"
          href="/register"
          onClick={(e) => {
            e.preventDefault();
            loadAsNewPage('/register');
          }}
        >
          {tr('login.registerLink', '注册新企业账号 →')}
        </a>
        <p className="cx-login-muted cx-login-protected">
          <StarFilled /> {tr('login.dataProtected', '您的数据受 AES-256 加密保护')}
        </p>
      </main>
      <footer className="cx-login-footer">© Corvex Supply</footer>
    </div>
  );
}
