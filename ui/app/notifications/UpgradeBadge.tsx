// Tells the user when the suite's release train offers a newer version of this program.
import { DownloadOutlined, LoadingOutlined } from '@ant-design/icons';
import { Tooltip } from 'antd';
import { useEffect, useState } from 'react';
import { getAccessToken } from '../../auth/session';
import { appVersion } from '../../core/shell';
import { useNavTranslate } from '../frame/useNav';
import { fetchReleaseTrain } from './api';
import { componentFor, upgradeLink, upgradeTier, type UpgradeTier } from './model';

export const kReleaseCheckMs = 6 * 60 * 60 * 1000;
const kBusyMs = 900;

interface Offer {
  tier: UpgradeTier;
  version: string;
}

export async function checkUpgrade(productId: string): Promise<Offer | null> {
  if (!getAccessToken()) return null;
  const [train, running] = await Promise.all([fetchReleaseTrain(), appVersion().catch(() => null)]);
  const c = componentFor(train?.components, productId);
  if (!c) return null;
  return { tier: upgradeTier(running, c), version: c.version };
}

export function UpgradeBadge({ productId = 'supply' }: { productId?: string }) {
  const t = useNavTranslate();
  const [offer, setOffer] = useState<Offer | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let alive = true;
    const check = () =>
      checkUpgrade(productId).then(
        (o) => alive && setOffer(o),
        () => alive && setOffer(null),
      );
    void check();
    const h = window.setInterval(() => void check(), kReleaseCheckMs);
    return () => {
      alive = false;
      window.clearInterval(h);
    };
  }, [productId]);

  if (!offer || offer.tier === 'uptodate') return null;
  const forced = offer.tier === 'forced';
  return (
    <Tooltip title={t('upgrade.tooltip', '升级到 ') + offer.version}>
      <button
        type="button"
        className="cx-upgrade"
        data-tier={offer.tier}
        data-testid="upgrade-badge"
        onClick={() => {
          setBusy(true);
          window.setTimeout(() => setBusy(false), kBusyMs);
          window.location.href = upgradeLink(productId);
        }}
      >
        {busy ? <LoadingOutlined /> : <DownloadOutlined />}
        <span>{forced ? t('upgrade.forced', '升级必需') : t('upgrade.available', '可升级')}</span>
        <span className="cx-upgrade-version">{offer.version}</span>
      </button>
    </Tooltip>
  );
}
