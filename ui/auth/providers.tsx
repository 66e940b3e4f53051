// Single-sign-on providers in display order.
export interface SsoProvider {
  id: 'feishu' | 'dingtalk' | 'wecom';
  name: string;
  color: string;
  label: string;
  glyph: string;
}

export const kSsoProviders: readonly SsoProvider[] = [
  { id: 'feishu', name: 'Feishu / Lark', color: '#00D6B9', label: '使用飞书登录', glyph: '飞' },
  { id: 'dingtalk', name: 'DingTalk', color: '#1677FF', label: '使用钉钉登录', glyph: '钉' },
  { id: 'wecom', name: 'WeCom', color: '#07C160', label: '使用企业微信登录', glyph: '企' },
];

export function ProviderLogo({ provider }: { provider: SsoProvider }) {
  return (
    <svg width="44" height="44" viewBox="0 0 44 44" aria-hidden="true">
      <circle cx="22" cy="22" r="22" fill={provider.color} />
      <text x="22" y="29" textAnchor="middle" fontSize="20" fontWeight="700" fill="#fff" fontFamily="sans-serif">
        {provider.glyph}
      </text>
    </svg>
  );
}
