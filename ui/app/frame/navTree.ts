// The menu tree of the rail: four groups and their items, labelled by keys of the `nav` namespace.
import {
  AlertOutlined,
  ApartmentOutlined,
  AppstoreOutlined,
  ArrowDownOutlined,
  ArrowUpOutlined,
  BankOutlined,
  BarChartOutlined,
  BlockOutlined,
  BranchesOutlined,
  CalculatorOutlined,
  CalendarOutlined,
  CarOutlined,
  CarryOutOutlined,
  ContainerOutlined,
  CreditCardOutlined,
  DashboardOutlined,
  DollarOutlined,
  DownloadOutlined,
  EnvironmentOutlined,
  EyeOutlined,
  FieldTimeOutlined,
  FileAddOutlined,
  FileDoneOutlined,
  FileSyncOutlined,
  FileTextOutlined,
  FormOutlined,
  FrownOutlined,
  GlobalOutlined,
  GoldOutlined,
  HomeOutlined,
  HourglassOutlined,
  InboxOutlined,
  KeyOutlined,
  LineChartOutlined,
  LinkOutlined,
  MoneyCollectOutlined,
  OrderedListOutlined,
  PartitionOutlined,
  PieChartOutlined,
  PrinterOutlined,
  ProfileOutlined,
  ReloadOutlined,
  RetweetOutlined,
  RiseOutlined,
  RocketOutlined,
  SendOutlined,
  ShopOutlined,
  ShoppingCartOutlined,
  ShoppingOutlined,
  SolutionOutlined,
  SnippetsOutlined,
  StarOutlined,
  SwapOutlined,
  SyncOutlined,
  TableOutlined,
  TagOutlined,
  TagsOutlined,
  TeamOutlined,
  ThunderboltOutlined,
  TruckOutlined,
  UnorderedListOutlined,
  UploadOutlined,
  WalletOutlined,
  ScheduleOutlined,
  DatabaseOutlined,
  DeliveredProcedureOutlined,
  CommentOutlined,
  InsertRowLeftOutlined,
  HddOutlined,
  ProductOutlined,
  PayCircleOutlined,
  FileProtectOutlined,
} from '@ant-design/icons';
import type { ComponentType, CSSProperties } from 'react';

export type NavIcon = ComponentType<{ style?: CSSProperties; className?: string; 'aria-hidden'?: boolean }>;

export interface NavItem {
  kind?: 'item';
  path: string;
  labelKey: string;
  label: string;
  icon?: NavIcon;
  requiredScopes?: string[];
  count?: number;
}

export interface NavDivider {
  kind: 'divider';
  label?: string;
}

export type NavEntry = NavItem | NavDivider;

export interface NavGroup {
  id: string;
  labelKey: string;
  label: string;
  icon: NavIcon;
  children: NavEntry[];
  requiredScopes?: string[];
  badge?: number;
  railPlacement?: 'bottom';
  hidePanel?: boolean;
}

export function isItem(e: NavEntry): e is NavItem {
  return e.kind !== 'divider';
}

function item(path: string, key: string, label: string, icon: NavIcon): NavItem {
  return { path, labelKey: `items.${key}`, label, icon };
}

// `label` is the zh-CN text, used as the lookup default.
export const kNavTree: NavGroup[] = [
  {
    id: 'products',
    labelKey: 'groups.products',
    label: '产品',
    icon: InboxOutlined,
    children: [
      item('/material/local-products', 'localProduct', '本地产品', AppstoreOutlined),
      item('/material/packages', 'packages', '箱子产品', InboxOutlined),
      item('/material/labels', 'productLabels', '产品标签', TagOutlined),
      item('/material/brands', 'brand', '品牌管理', StarOutlined),
      item('/material/categories', 'materialCategories', '品类管理', ApartmentOutlined),
      item('/material/consumables', 'consumables', '辅料管理', TagsOutlined),
      item('/material/sku-pairing', 'skuPairing', 'SKU 配对', LinkOutlined),
      item('/material/assembly-templates', 'assemblyTemplates', '组装模板', ContainerOutlined),
      item('/material/assembly-exec', 'assemblyExec', '组装执行单', CarryOutOutlined),
      item('/material/stock-cycle', 'stockCycle', '库存周期', RetweetOutlined),
      item('/material/quotes', 'quotes', '阶梯报价', CommentOutlined),
      item('/material/customs', 'customs', '海关申报', GlobalOutlined),
      item('/material/deep-subs', 'materialDeepSubs', '供应商阶梯价/报关', BlockOutlined),
      item('/suppliers', 'suppliers', '供应商', TeamOutlined),
      item('/customers', 'customers', '客户档(B2B)', TeamOutlined),
      item('/bom', 'bom', 'BOM 组合', PartitionOutlined),
      item('/invoices', 'invoices', '发票抬头簿', ProfileOutlined),
    ],
  },
  {
    id: 'purchase',
    labelKey: 'groups.purchase',
    label: '采购',
    icon: ShoppingCartOutlined,
    children: [
      item('/purchase/plans', 'purchasePlans', '采购计划', OrderedListOutlined),
      item('/purchase-orders', 'purchaseOrders', '采购订单', FileTextOutlined),
      item('/purchase/preprocess', 'preprocess', '预处理', FileDoneOutlined),
      item('/purchase/changes', 'purchaseChanges', '采购变更', ReloadOutlined),
      item('/purchase/consumable', 'consumablePurchase', '辅料采购', ShoppingOutlined),
      item('/purchase/finance', 'purchaseFinance', '采购财务', CalculatorOutlined),
      item('/replenishment', 'replenishment', '智能补货', DeliveredProcedureOutlined),
      item('/order-plan', 'orderPlan', '备货计划', ScheduleOutlined),
      item('/order-plan/forms', 'orderPlanForms', '发货计划单', TableOutlined),
      item('/order-plan/shipcycle', 'shipcycle', '备货周期参数', HourglassOutlined),
      item('/purchase/templates', 'purchaseTemplates', '采购计划模板', FileAddOutlined),
      item('/download-center', 'downloadCenter', '异步导出中心', DownloadOutlined),
      item('/alibaba/orders', 'alibabaOrders', '1688 订单', ShoppingOutlined),
      item('/alibaba/import', 'alibabaImport', '1688 订单导入', UploadOutlined),
      item('/alibaba/bind', 'alibabaBind', '1688 订单绑定', LinkOutlined),
      item('/alibaba/products', 'alibabaProducts', '1688 商品', AppstoreOutlined),
      item('/alibaba/auth', 'alibabaAuth', '1688 授权', KeyOutlined),
      item('/alibaba/payments', 'alibabaPayments', '1688 支付', WalletOutlined),
      item('/alibaba/addresses', 'alibabaAddresses', '1688 地址簿', EnvironmentOutlined),
      item('/alibaba/settlements', 'alibabaSettlements', '1688 对账单', MoneyCollectOutlined),
      item('/purchase/report/detail', 'purchaseReportDetail', '采购明细报表', BarChartOutlined),
      item('/purchase/report/payment', 'purchaseReportPayment', '采购付款报表', CreditCardOutlined),
      item('/purchase/report/receive', 'purchaseReportReceive', '采购到货报表', DeliveredProcedureOutlined),
      item('/purchase/report/summary', 'purchaseReportSummary', '采购汇总报表', PieChartOutlined),
    ],
  },
  {
    id: 'warehouse',
    labelKey: 'groups.warehouse',
    label: '仓库',
    icon: BankOutlined,
    children: [
      item('/warehouse/list', 'warehouseList', '仓库列表', HomeOutlined),
      item('/warehouse/addresses', 'warehouseAddresses', '仓库地址', EnvironmentOutlined),
      item('/warehouse/types', 'warehouseTypes', '仓库类型', UnorderedListOutlined),
      item('/warehouse/inbound', 'inbound', '入库单', ArrowDownOutlined),
      item('/warehouse/outbound', 'outbound', '出库单', ArrowUpOutlined),
      item('/warehouse/transfer', 'transfer', '调拨单', SwapOutlined),
      item('/warehouse/dispatch', 'dispatch', '分货单', SendOutlined),
      item('/warehouse/exchange', 'exchange', '加工换货', SyncOutlined),
      item('/warehouse/wave', 'waveManagement', '波次执行', FileDoneOutlined),
      item('/stock-takings', 'stockTakings', '盘点', FormOutlined),
      item('/shelves', 'shelves', '库位管理', InsertRowLeftOutlined),
      item('/shelves/inventory', 'shelvesInventory', '库位库存', HddOutlined),
      item('/inventory/current', 'inventoryCurrent', '当前库存', DatabaseOutlined),
      item('/inventory/fba', 'inventoryFba', 'FBA 库存', DeliveredProcedureOutlined),
      item('/inventory/age', 'inventoryAge', '库龄报表', FieldTimeOutlined),
      item('/inventory/replenish-dashboard', 'inventoryReplenishDashboard', '补货看板', RiseOutlined),
      item('/inventory/ops', 'inventoryOps', '库存操作', CarryOutOutlined),
      item('/inventory/compare', 'inventoryCompare', '多源库存对比', PartitionOutlined),
      item('/inventory/daily', 'inventoryDaily', '日级库存', CalendarOutlined),
      item('/inventory/record', 'inventoryRecord', '库存流水', FileSyncOutlined),
      item('/inventory/alerts', 'inventoryAlerts', '库存预警', AlertOutlined),
      item('/inventory/restock', 'restockSuggestions', '补货建议', RiseOutlined),
      item('/inventory/report/base', 'inventoryReportBase', '基础库存报表', BarChartOutlined),
      item('/inventory/report/unsalable', 'inventoryReportUnsalable', '滞销品报表', FrownOutlined),
      item('/inventory/report/turnover', 'inventoryReportTurnover', '库存周转报表', SyncOutlined),
      item('/warehouse/fees', 'warehouseFees', '仓储费', DollarOutlined),
      item('/dispatch-oversea/forms', 'dispatchOverseaForms', '海外仓调拨单', RocketOutlined),
      item('/dispatch-oversea/report', 'dispatchOverseaReport', '海外仓运费报表', LineChartOutlined),
      item('/thirdparty', 'thirdparty', '第三方仓集成', ShopOutlined),
      item('/thirdparty/stock', 'thirdpartyStock', '三方仓库存与批次', DatabaseOutlined),
    ],
  },
  {
    id: 'shipping',
    labelKey: 'groups.shipping',
    label: '发货',
    icon: TruckOutlined,
    children: [
      item('/ship/plans', 'shipPlans', '发货计划', EnvironmentOutlined),
      item('/ship/picks', 'shipPicks', '拣货单', CarryOutOutlined),
      item('/fba-inbound', 'fbaInbound', 'FBA 头程', DeliveredProcedureOutlined),
      item('/fba-inbound/dashboard', 'fbaInboundDashboard', 'FBA 货件看板', DashboardOutlined),
      item('/fba-inbound/landed-cost', 'landedCost', '头程分摊', CalculatorOutlined),
      item('/freight', 'freight', '头程费用分摊', ContainerOutlined),
      item('/fba-extended', 'fbaExtended', 'FBA 扩展程序', AppstoreOutlined),
      item('/ship/forms', 'shipForms', '发货单', TableOutlined),
      item('/ship/handling', 'shipHandling', '货件处理', FormOutlined),
      item('/ship/barcode-print', 'barcodePrint', '打印条码标签', PrinterOutlined),
      item('/ship/addresses', 'shipAddresses', '发货地址', EnvironmentOutlined),
      item('/ship/customs', 'shipCustoms', '报关单', FileProtectOutlined),
      item('/transportation/companies', 'transCompanies', '物流商资料', ShopOutlined),
      item('/transportation/channels', 'transChannels', '物流渠道', BranchesOutlined),
      item('/transportation/rates', 'transRates', '报价明细', PayCircleOutlined),
      item('/transportation/types', 'transTypes', '运输类型', ProductOutlined),
      item('/transportation/services', 'transServices', '智惠服务', SolutionOutlined),
      item('/carriers', 'carriers', '货代', CarOutlined),
      item('/shipv2/quotes', 'shipv2Quotes', '询价货件', SnippetsOutlined),
      item('/shipv2/prices', 'shipv2Prices', '询价买家', DollarOutlined),
      item('/shipv2/suppliers', 'shipv2Suppliers', '询价供应商', TeamOutlined),
      item('/shipv2/orders', 'shipv2Orders', '询价批次', GoldOutlined),
      item('/shipv2/overview', 'shipv2Overview', '询价总览', EyeOutlined),
      item('/shipv2/purchase-quote', 'shipv2PurchaseQuote', 'RFQ 采购报价', CommentOutlined),
      item('/shipv2/supplier-trans', 'shipv2SupplierTrans', '供应商物流(by-supplier)', ContainerOutlined),
      item('/order-plan/inbound-runtime', 'inboundRuntime', '头程时效追踪', ThunderboltOutlined),
    ],
  },
];

/**
 * Groups and items the user may see: an entry with `requiredScopes` stays only when `holdsAny`
 * passes; a group left without items is removed.
 */
export function filterNavTree(tree: NavGroup[], holdsAny: (scopes: string[]) => boolean): NavGroup[] {
  const allowed = (scopes?: string[]) => !scopes || scopes.length === 0 || holdsAny(scopes);
  const out: NavGroup[] = [];
  for (const g of tree) {
    if (!allowed(g.requiredScopes)) continue;
    const children = g.children.filter((e) => !isItem(e) || allowed(e.requiredScopes));
    if (!children.some(isItem)) continue;
    out.push({ ...g, children });
  }
  return out;
}
