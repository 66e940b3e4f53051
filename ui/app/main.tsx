// Start-up: product id, product theme, translations, then the page.
import { ConfigProvider } from 'antd';
import enUS from 'antd/es/locale/en_US';
import zhCN from 'antd/es/locale/zh_CN';
import { createRoot } from 'react-dom/client';
import { watchPreloadFailures } from './chunks';
import '../auth/renew';
import { setDefaultProductId, setPageLoader } from '../auth/session';
import { initI18n } from '../core/i18n';
import { initialPath, loadAsNewPage, rememberDocumentUrl } from './pageLoad';
import { Root } from './Root';
import { antdTheme, installProductTheme } from './theme';

const kProductId = 'supply';

watchPreloadFailures();
setDefaultProductId(kProductId);
installProductTheme(kProductId);
const startPath = initialPath();
rememberDocumentUrl();
setPageLoader(loadAsNewPage);
const { i18n } = initI18n();
document.documentElement.lang = i18n.language || 'zh-CN';

// Dialogs opened through the component library's static calls follow the same theme and language.
ConfigProvider.config({
  holderRender: (children) => (
    <ConfigProvider theme={antdTheme()} locale={i18n.language === 'en-US' ? enUS : zhCN} button={{ autoInsertSpace: false }}>
      {children}
    </ConfigProvider>
  ),
});

const el = document.getElementById('root');
if (el) createRoot(el).render(<Root i18n={i18n} productId={kProductId} startPath={startPath} />);
