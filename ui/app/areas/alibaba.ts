// The door of the 1688 chunk: every screen of screens/alibaba that a route opens.
export { AlibabaAuthScreen } from '../../screens/alibaba/AlibabaAuthScreen';
export { AlibabaBindScreen } from '../../screens/alibaba/AlibabaBindScreen';
export { AlibabaImportScreen } from '../../screens/alibaba/AlibabaImportScreen';
export { AlibabaLandingScreen } from '../../screens/alibaba/AlibabaLandingScreen';
export { AlibabaOrdersScreen } from '../../screens/alibaba/AlibabaOrdersScreen';
