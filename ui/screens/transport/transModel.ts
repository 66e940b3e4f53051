// Rules of the transport and ship-address screens as data and pure functions: value tables with
// their chips, the read-name → form → write-name mappings of channels, rate tiers and services,
// band and address texts, client-side channel filtering and the declaration's next step.
import type { StatusTable } from '../../core/components/StatusChip';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';

export const kShipNs = 'supply-ship';

export const kCompanyTypes: StatusTable = {
  freight_forwarder: { labelKey: 'transCompany.type.freight_forwarder', label: '货代', colour: 'primary' },
  carrier: { labelKey: 'transCompany.type.carrier', label: '承运商', colour: 'info' },
  express: { labelKey: 'transCompany.type.express', label: '快递', colour: 'processing' },
  shipping_line: { labelKey: 'transCompany.type.shipping_line', label: '船公司', colour: 'warning' },
  airline: { labelKey: 'transCompany.type.airline', label: '航空公司', colour: 'success' },
};

export const kShipMethods: StatusTable = {
  sea: { labelKey: 'transChannel.method.sea', label: '海运', colour: 'primary' },
  air: { labelKey: 'transChannel.method.air', label: '空运', colour: 'info' },
  express: { labelKey: 'transChannel.method.express', label: '快递', colour: 'processing' },
  land: { labelKey: 'transChannel.method.land', label: '陆运', colour: 'warning' },
  rail: { labelKey: 'transChannel.method.rail', label: '铁运', colour: 'default' },
};

export const kCarrierTypes: StatusTable = {
  air: { labelKey: 'transCarrier.type.air', label: '空运', colour: 'info' },
  sea: { labelKey: 'transCarrier.type.sea', label: '海运', colour: 'primary' },
  ltl: { labelKey: 'transCarrier.type.ltl', label: 'LTL', colour: 'default' },
  spd: { labelKey: 'transCarrier.type.spd', label: 'SPD', colour: 'default' },
  express: { labelKey: 'transCarrier.type.express', label: '快递', colour: 'processing' },
  rail: { labelKey: 'transCarrier.type.rail', label: '铁运', colour: 'default' },
  truck: { labelKey: 'transCarrier.type.truck', label: '陆运', colour: 'warning' },
};

export const kActive: StatusTable = {
  enabled: { labelKey: 'transCommon.enabled', label: '启用', colour: 'success' },
  disabled: { labelKey: 'transCommon.disabled', label: '停用', colour: 'default' },
};
export const activeOf = (v: unknown): string => (v === false ? 'disabled' : 'enabled');

export const kAddressKinds: StatusTable = {
  sender: { labelKey: 'transAddress.kind.sender', label: '发件地址', colour: 'primary' },
  receiver: { labelKey: 'transAddress.kind.receiver', label: '收件地址', colour: 'info' },
};

export const kTradeModes: StatusTable = {
  general: { labelKey: 'transCustoms.mode.general', label: '一般贸易', colour: 'primary' },
  market_procurement: { labelKey: 'transCustoms.mode.market_procurement', label: '市场采购', colour: 'info' },
  cross_border: { labelKey: 'transCustoms.mode.cross_border', label: '跨境电商', colour: 'processing' },
  bonded: { labelKey: 'transCustoms.mode.bonded', label: '保税', colour: 'warning' },
};

export const kCustomsStates: StatusTable = {
  draft: { labelKey: 'transCustoms.state.draft', label: '草稿', colour: 'default' },
  submitted: { labelKey: 'transCustoms.state.submitted', label: '已申报', colour: 'warning' },
  approved: { labelKey: 'transCustoms.state.approved', label: '已审核', colour: 'info' },
  cleared: { labelKey: 'transCustoms.state.cleared', label: '已放行', colour: 'success' },
};

export interface CustomsStep {
  action: string;
  labelKey: string;
  label: string;
  target: string;
}

const kCustomsSteps: Record<string, CustomsStep> = {
  draft: { action: 'submit', labelKey: 'transCustoms.action.submit', label: '申报', target: 'submitted' },
  submitted: { action: 'approve', labelKey: 'transCustoms.action.approve', label: '审核', target: 'approved' },
  approved: { action: 'clear', labelKey: 'transCustoms.action.clear', label: '放行', target: 'cleared' },
};

/** The forward step of a declaration in this state; none for `cleared` or an unknown state. */
export function customsStep(state: string | null | undefined): CustomsStep | null {
  return (state && Object.prototype.hasOwnProperty.call(kCustomsSteps, state) ? kCustomsSteps[state] : null) ?? null;
}

/** Options of a select built from a table, in the table's order. */
export function optionsOf(table: StatusTable, t: (key: string, def: string) => string): { value: string; label: string }[] {
  return Object.entries(table).map(([value, d]) => ({ value, label: d.labelKey ? t(d.labelKey, d.label) : d.label }));
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** A band as "{min} ~ {max}": no minimum reads 0, no maximum ∞. */
export function bandText(min: unknown, max: unknown): string {
  const lo = num(min);
  const hi = num(max);
  return `${lo ?? 0} ~ ${hi ?? '∞'}`;
}

export interface Company {
  id: string;
  companyCode?: string | null;
  companyName: string;
  companyType?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
  contactEmail?: string | null;
  website?: string | null;
  address?: string | null;
  remark?: string | null;
  isActive?: boolean;
}

export interface Channel {
  id: string;
  channelCode?: string | null;
  channelName: string;
  companyId?: string | null;
  companyName?: string | null;
  shipMethod?: string | null;
  destCountry?: string | null;
  leadTimeDays?: number | null;
  remark?: string | null;
  isActive?: boolean;
}

/** Channels kept by the method filter (exact) and the search text (name or code, any letter case). */
export function filterChannels(rows: Channel[], method: string | null | undefined, search: string | null | undefined): Channel[] {
  const q = (search ?? '').trim().toLowerCase();
  return rows.filter((c) => {
    if (method && c.shipMethod !== method) return false;
    if (!q) return true;
    return (c.channelName ?? '').toLowerCase().includes(q) || (c.channelCode ?? '').toLowerCase().includes(q);
  });
}

type Values = Record<string, unknown>;
type Mode = 'create' | 'edit';

// Each form below works in the write names; a loaded record is first turned into those names so
// that an edit sends null exactly for the fields the user emptied.
export function channelFormValues(c: Channel | null): Values {
  if (!c) return { channelKind: 'sea' };
  return {
    channelCode: c.channelCode ?? '',
    channelName: c.channelName ?? '',
    transcompanyId: c.companyId || undefined,
    channelKind: c.shipMethod ?? 'sea',
    destCountry: c.destCountry ?? '',
    estimatedMaxDays: c.leadTimeDays ?? null,
    notes: c.remark ?? '',
  };
}

const kChannelSpec: BodySpec = { channelCode: 'text', channelName: 'text', transcompanyId: 'value', channelKind: 'value', destCountry: 'text', estimatedMaxDays: 'number', notes: 'text' };

export function channelBody(values: Values, record: Channel | null): Values {
  return formToBody(values, kChannelSpec, mode(record, channelFormValues));
}

export interface RateTier {
  id: string;
  channelId: string;
  channelName?: string | null;
  minWeightKg?: number | null;
  maxWeightKg?: number | null;
  minVolumeM3?: number | null;
  maxVolumeM3?: number | null;
  firstWeightFee?: number | null;
  additionalWeightFee?: number | null;
  unitPrice?: number | null;
  currency?: string | null;
  remark?: string | null;
}

export function rateFormValues(r: RateTier | null): Values {
  if (!r) return { currency: 'USD' };
  return {
    channelId: r.channelId,
    minWeightKg: r.minWeightKg ?? null,
    maxWeightKg: r.maxWeightKg ?? null,
    minVolumeM3: r.minVolumeM3 ?? null,
    maxVolumeM3: r.maxVolumeM3 ?? null,
    baseFee: r.firstWeightFee ?? null,
    perKgFee: r.additionalWeightFee ?? null,
    perM3Fee: r.unitPrice ?? null,
    currency: r.currency ?? 'USD',
    notes: r.remark ?? '',
  };
}

const kRateSpec: BodySpec = {
  channelId: 'value',
  minWeightKg: 'number',
  maxWeightKg: 'number',
  minVolumeM3: 'number',
  maxVolumeM3: 'number',
  baseFee: 'number',
  perKgFee: 'number',
  perM3Fee: 'number',
  currency: 'value',
  notes: 'text',
};

export function rateBody(values: Values, record: RateTier | null): Values {
  const body = formToBody(values, kRateSpec, mode(record, rateFormValues));
  // A cleared currency falls back to the default rather than being sent as null.
  if (body.currency == null) body.currency = 'USD';
  return body;
}

export interface Service {
  id: string;
  serviceName: string;
  provider?: string | null;
  appKey?: string | null;
  endpoint?: string | null;
  remark?: string | null;
  companyId?: string | null;
  isActive?: boolean;
  lastTestOk?: boolean | null;
  lastTestMessage?: string | null;
}

export const kDefaultServiceEndpoint = 'https://api.zhihui.example.com/open/v1';

export function serviceFormValues(s: Service | null): Values {
  if (!s) return { serviceName: '智汇物流', provider: 'zhihui', apiEndpoint: kDefaultServiceEndpoint, appSecret: '' };
  return {
    serviceName: s.serviceName ?? '',
    transcompanyId: s.companyId || undefined,
    provider: s.provider ?? '',
    apiKey: s.appKey ?? '',
    appSecret: '',
    apiEndpoint: s.endpoint ?? '',
    remark: s.remark ?? '',
  };
}

/**
 * The written form of a service: the provider, the secret and the remark travel inside `config`.
 * An empty secret is left out so the stored one stays.
 */
export function serviceBody(values: Values, record: Service | null): Values {
  const m = mode(record, serviceFormValues);
  const top = formToBody(values, { serviceName: 'text', transcompanyId: 'value', apiKey: 'text', apiEndpoint: 'text' }, m);
  const inner = formToBody(values, { provider: 'text', remark: 'text' }, m);
  if (inner.provider == null && !record) inner.provider = 'zhihui';
  const secret = typeof values.appSecret === 'string' ? values.appSecret.trim() : '';
  if (secret) inner.appSecret = secret;
  return Object.keys(inner).length ? { ...top, config: inner } : top;
}

/** A sort order that is not a number is stored as 0. */
export function sortOrderOf(v: unknown): number {
  if (v == null || (typeof v === 'string' && v.trim() === '')) return 0;
  const n = typeof v === 'number' ? v : Number(String(v).trim());
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

export interface ShipAddress {
  id: string;
  kind?: string | null;
  contactName: string;
  company?: string | null;
  phone?: string | null;
  email?: string | null;
  countryCode?: string | null;
  province?: string | null;
  city?: string | null;
  addressLine1: string;
  addressLine2?: string | null;
  postalCode?: string | null;
  isDefault?: boolean;
}

/** The address column: its parts joined by blanks, empty parts skipped. */
export function addressText(a: Partial<ShipAddress>): string {
  return [a.countryCode, a.province, a.city, a.addressLine1, a.addressLine2, a.postalCode]
    .map((p) => (typeof p === 'string' ? p.trim() : ''))
    .filter(Boolean)
    .join(' ');
}

const kAddressSpec: BodySpec = {
  contactName: 'text',
  company: 'text',
  phone: 'text',
  email: 'text',
  countryCode: 'text',
  province: 'text',
  city: 'text',
  addressLine1: 'text',
  addressLine2: 'text',
  postalCode: 'text',
};

export function addressFormValues(a: ShipAddress | null): Values {
  return a ? { ...a } : { kind: 'sender', countryCode: 'CN', isDefault: false };
}

export function addressBody(values: Values, record: ShipAddress | null): Values {
  return {
    ...formToBody(values, kAddressSpec, mode(record, addressFormValues)),
    kind: (values.kind as string) || 'sender',
    isDefault: values.isDefault === true,
  };
}

/** The declared total: value, a blank and the currency; "-" when empty or 0. */
export function declaredValueText(value: unknown, currency: unknown): string {
  const v = typeof value === 'number' ? value : typeof value === 'string' && value.trim() ? Number(value) : NaN;
  if (!Number.isFinite(v) || v === 0) return '-';
  return `${v} ${typeof currency === 'string' && currency ? currency : 'USD'}`;
}

export function customsBody(values: Values): Values {
  const body = formToBody(
    values,
    { declarationNo: 'text', shipFormNo: 'text', port: 'text', hsCode: 'text', remark: 'text', tradeMode: 'value', declaredValue: 'number' },
    { mode: 'create' },
  );
  return { ...body, tradeMode: body.tradeMode ?? 'general', declaredCurrency: (values.declaredCurrency as string) || 'USD' };
}

function mode<R>(record: R | null, formValues: (r: R | null) => Values): { mode: Mode; initial?: Values | null } {
  return record ? { mode: 'edit', initial: formValues(record) } : { mode: 'create' };
}
