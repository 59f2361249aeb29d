// Generated from the back end's declarations by `make bindings`; do not edit.
// Every command's arguments and result, and the records and enumerations they use.

export interface AddOrderItemInput {
  itemId: string;
  variantId?: string | null;
  quantity: number;
  notes?: string | null;
  addonIds?: string[] | null;
  idempotencyKey?: string | null;
}

export interface AddPOItemInput {
  stockItemId: string;
  orderedQuantity: number;
  unitCost: number;
  taxRate?: number | null;
  notes?: string | null;
}

export interface AddonRecipeCosting {
  addonId: string;
  addonName: string;
  addonPrice: number;
  ingredients: RecipeIngredient[];
  totalFoodCost: number;
  foodCostPercent: number;
}

export interface AggregatorCancellations {
  platform: string;
  cancelledCount: number;
  cancelledAmount: number;
}

export interface AggregatorConfig {
  id: string;
  platform: string;
  enabled: boolean;
  restaurantId: string | null;
  autoAccept: boolean;
  autoAcceptDelaySeconds: number;
  outletStatus: string;
  createdAt: string;
  updatedAt: string;
  keysUnreadable: boolean;
}

export interface AggregatorDayFigures {
  date: string;
  orderCount: number;
  revenue: number;
  cancelledCount: number;
}

export interface AggregatorEvent {
  id: number;
  platform: string;
  eventType: string;
  payload: string;
  status: string;
  attempts: number;
  maxAttempts: number;
  lastAttempt: string | null;
  errorMessage: string | null;
  createdAt: string;
}

export interface AggregatorItemMapping {
  id: string;
  platform: string;
  platformItemId: string;
  platformItemName: string | null;
  localItemId: string;
  localItemName: string | null;
  localVariantId: string | null;
  localVariantName: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface AggregatorOrder {
  id: string;
  orderId: string;
  platform: string;
  platformOrderId: string;
  platformOrderNumber: string | null;
  status: string;
  riderName: string | null;
  riderPhone: string | null;
  riderStatus: string | null;
  estimatedDeliveryTime: string | null;
  customerName: string | null;
  customerPhone: string | null;
  deliveryAddress: string | null;
  deliveryInstructions: string | null;
  platformCommission: number;
  platformDiscount: number;
  platformData: string | null;
  createdAt: string;
  updatedAt: string;
  businessDate?: string;
}

export interface AggregatorOrderAlert {
  aggregatorOrderId: string;
  orderId: string;
  kind: string;
  eventId: number | null;
  eventType: string | null;
  eventStatus: string | null;
  attempts: number;
  errorMessage: string | null;
  itemsNotInKitchen: number;
}

export interface AggregatorOutletStatus {
  platform: string;
  enabled: boolean;
  outletStatus: string;
  updatedAt: string;
}

export interface AggregatorPlatformFigures {
  platform: string;
  orderCount: number;
  revenue: number;
  avgOrderValue: number;
  cancelledCount: number;
  commissionTotal: number;
  netRevenue: number;
}

export interface AggregatorReconciliation {
  id: string;
  platform: string;
  startDate: string;
  endDate: string;
  filename: string;
  totalRows: number;
  matchedCount: number;
  mismatchCount: number;
  missingInPosCount: number;
  missingInPayoutCount: number;
  resolvedCount: number;
  disputedCount: number;
  totalPayoutAmount: number;
  totalPosAmount: number;
  totalCommissionCsv: number;
  totalCommissionExpected: number;
  status: string;
  settlementRecordId: string | null;
  createdBy: string | null;
  createdByName: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface AggregatorReport {
  startDate: string;
  endDate: string;
  totalOrders: number;
  totalRevenue: number;
  totalCancelled: number;
  avgOrderValue: number;
  byPlatform: AggregatorPlatformFigures[];
  byStatus: AggregatorStatusCount[];
  gstSummary: AggregatorTaxSplit[];
  cancellations: AggregatorCancellations[];
  topItems: AggregatorTopItem[];
  dailyBreakdown: AggregatorDayFigures[];
}

export interface AggregatorStatusCount {
  status: string;
  count: number;
}

export interface AggregatorTaxSplit {
  platform: string;
  taxExemptOrders: number;
  taxExemptValue: number;
  taxCollectedOrders: number;
  taxCollectedValue: number;
  taxCollectedCgst: number;
  taxCollectedSgst: number;
}

export interface AggregatorTopItem {
  platform: string;
  itemName: string;
  quantitySold: number;
  revenue: number;
}

export interface AmendZReportInput {
  declaredCash: number;
  reason: string;
  denominationBreakdown?: string | null;
}

export interface ApplicableHours {
  start: string;
  end: string;
}

export interface ApplicableOffer {
  offer: Offer;
  calculatedDiscount: number;
  affectedItems: string[];
  reason: string;
  autoApply: boolean;
}

export interface ApplyBillDiscountInput {
  discountType: string;
  discountValue: number;
  reasonId?: string | null;
  reasonText?: string | null;
  managerPin?: string | null;
}

export interface ApplyCouponInput {
  couponCode: string;
  customerPhone?: string | null;
}

export interface ApplyItemDiscountInput {
  discountType: string;
  discountValue: number;
  reasonId: string;
  reasonText?: string | null;
  managerPin?: string | null;
}

export interface ArchiveLog {
  id: string;
  archiveType: string;
  tableName: string;
  recordsAffected: number;
  dateCutoff: string;
  filePath: string | null;
  performedBy: string | null;
  performedByName: string | null;
  terminalId: string | null;
  createdAt: string;
}

export interface ArchivePreview {
  cutoffDate: string;
  tables: ArchivePreviewTable[];
  totalRecords: number;
}

export interface ArchivePreviewTable {
  tableName: string;
  recordCount: number;
}

export interface AssignRoleInput {
  userId: string;
  roleId: string;
}

export interface AuditIntegrityReport {
  isValid: boolean;
  totalEntries: number;
  verifiedEntries: number;
  legacyEntries: number;
  firstInvalidId: string | null;
  firstInvalidReason: string | null;
  terminalId?: string;
  verifiedWith?: string;
  earlierKeyEntries?: number;
  earlierKeyNote?: string;
}

export interface AuditLog {
  id: string;
  userId: string | null;
  username: string | null;
  action: string;
  entityType: string | null;
  entityId: string | null;
  details: string | null;
  terminalId: string | null;
  createdAt: string;
  previousHash: string | null;
  entryHash: string | null;
}

export interface AuditLogFilter {
  userId?: string | null;
  action?: string | null;
  entityType?: string | null;
  dateFrom?: string | null;
  dateTo?: string | null;
  limit?: number | null;
}

export interface AuthorizationActionCount {
  action: string;
  count: number;
}

export interface AuthorizationLog {
  startDate: string;
  endDate: string;
  entries: AuthorizationLogEntry[];
  totalCount: number;
  actionSummary: AuthorizationActionCount[];
}

export interface AuthorizationLogEntry {
  id: string;
  action: string;
  userId: string | null;
  username: string | null;
  entityType: string | null;
  entityId: string | null;
  details: string | null;
  terminalId: string | null;
  createdAt: string;
}

export interface AuthorizerTotal {
  authorizerName: string;
  count: number;
  totalAmount: number;
}

export interface AutoExpireReservationsResult {
  expiredCount: number;
  expiredReservationIds: string[];
}

export interface BackupInfo {
  path: string;
  filename: string;
  sizeBytes: number;
  createdAt: string;
}

export interface BarConsumptionResult {
  pours: SyncBottlePour[];
  totalMlDeducted: number;
  itemsProcessed: number;
  itemsSkipped: number;
  skippedReasons: string[];
}

export interface BarMappingItemCreate {
  mappingId: string;
  editedName: string;
}

export interface BarTransferConfig {
  id: string;
  apiUrl: string;
  barLocationId: string;
  lastSyncedTransferId: number;
  lastSyncAt: string | null;
  createdAt: string;
  updatedAt: string;
  hasApiKey: boolean;
  apiKeyUnreadable: boolean;
}

export interface BarTransferItemMapping {
  id: string;
  phpItemId: number;
  phpItemName: string | null;
  phpItemBarcode: string | null;
  phpItemSize: string | null;
  phpBrandName: string | null;
  localStockItemId: string | null;
  localStockItemName: string | null;
  autoCreated: boolean;
  lastSyncedAt: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface BarTransferItemPreview {
  phpItemId: number;
  itemName: string;
  itemBarcode: string | null;
  itemSize: string | null;
  brandName: string | null;
}

export interface BarTransferSummary {
  totalTransfers: number;
  oldestDate: string | null;
  newestDate: string | null;
  maxId: number;
}

export interface BarTransferSyncLog {
  id: string;
  phpTransferId: number;
  transferDate: string | null;
  itemsProcessed: number;
  itemsSkipped: number;
  status: string;
  errorMessage: string | null;
  syncedAt: string;
}

export interface BarTransferSyncLogItem {
  id: string;
  stockItemId: string;
  stockItemName: string;
  phpItemName: string | null;
  itemSizeMl: number | null;
  quantity: number;
  unit: string;
  unitCost: number;
  totalValue: number;
  notes: string | null;
  createdAt: string;
}

export interface BarTransferSyncResult {
  transfersProcessed: number;
  transfersSkipped: number;
  itemsProcessed: number;
  itemsSkipped: number;
  unmappedItems: BarTransferItemPreview[];
  errors: string[];
}

export interface BarWastageRecord {
  id: string;
  stockItemId: string;
  stockItemName: string | null;
  openBottleId: string | null;
  locationId: string;
  locationName: string | null;
  wastageType: string;
  quantityMl: number;
  quantityBottles: number;
  estimatedValue: number;
  reason: string;
  status: string;
  approvedBy: string | null;
  approvalAt: string | null;
  rejectedReason: string | null;
  recordedBy: string;
  terminalId: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  exceedsThreshold: boolean;
  thresholdPercent: number | null;
  photoPath: string | null;
}

export interface CancelKotInput {
  reason: string;
  managerPin?: string | null;
}

export interface CancelKotResult {
  kot: Kot;
  inventoryRestored: boolean;
  wastageRecorded: boolean;
  itemsRestoredCount: number;
  orderCancelled: boolean;
  tableReleased: boolean;
  cancelledOrderItemIds: string[];
}

export interface CancelOrderInput {
  reason: string;
  managerPin?: string | null;
  reasonCode?: string | null;
  refundMethod?: string | null;
}

export interface CancelOrderItemInput {
  reason: string;
  managerPin?: string | null;
  cancelQty?: number | null;
}

export interface CancelOrderItemResult {
  order: Order;
  orderItemId: string;
  cancelType: string;
  cancelledQty: number;
  remainingQty: number;
  amountImpact: number;
  requiredPin: boolean;
  wastageRecorded: boolean;
  orderCancelled: boolean;
  tableReleased: boolean;
}

export interface CancelOrderResult {
  order: Order;
  kotsCancelled: number;
  tableReleased: boolean;
  requiredPin: boolean;
  wastageRecorded: boolean;
  paymentsCancelled: number;
  creditNote: CreditNote | null;
  paymentRefunds: PaymentRefund[];
}

export interface CancellationReport {
  startDate: string;
  endDate: string;
  totalCancellations: number;
  totalAmountImpact: number;
  byType: CancellationTypeTotal[];
  byUser: CancellationUserTotal[];
  byReason: ReasonTotal[];
  dailyBreakdown: DailyCountTotal[];
}

export interface CancellationTypeTotal {
  cancelType: string;
  count: number;
  totalAmount: number;
}

export interface CancellationUserTotal {
  userName: string;
  count: number;
  totalAmount: number;
}

export interface CartItemForEvaluation {
  orderItemId: string;
  itemId: string;
  categoryId: string;
  quantity: number;
  unitPrice: number;
  totalPrice: number;
}

export interface CashDeclaration {
  id: string;
  declarationDate: string;
  denominations: string;
  declaredTotal: number;
  expectedCash: number;
  variance: number;
  notes: string | null;
  createdAt: string;
}

export interface CashDrawerDay {
  date: string;
  expectedCash: number;
  declaredTotal: number;
  variance: number;
  notes: string | null;
}

export interface CashDrawerReport {
  startDate: string;
  endDate: string;
  totalCashSales: number;
  totalCashReceived: number;
  totalChangeGiven: number;
  expectedCash: number;
  declarations: CashDrawerDay[];
  varianceTotal: number;
  cashRefunds: number;
  openingCash: number;
  cashIn: number;
  cashOut: number;
  cashBeforeFirstShift: number;
}

export interface CashEntry {
  id: string;
  entryType: string;
  amount: number;
  reason: string;
  notes: string | null;
  userId: string;
  userName: string;
  terminalId: string | null;
  createdAt: string;
  businessDate: string;
}

export interface CashEntryInput {
  entryType: string;
  amount: number;
  reason: string;
  notes?: string | null;
}

export interface CashSummary {
  totalCashReceived: number;
  totalChangeGiven: number;
  cashRefunds: number;
  netCash: number;
  openingCash: number;
  cashIn: number;
  cashOut: number;
  expectedCash: number;
  cashBeforeFirstShift: number;
}

export interface Category {
  id: string;
  name: string;
  shortName: string | null;
  parentId: string | null;
  displayOrder: number;
  isActive: boolean;
  taxRate: number | null;
  isAlcohol: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface CategoryFoodCost {
  categoryId: string;
  categoryName: string;
  itemCount: number;
  totalFoodCost: number;
  totalRevenue: number;
  foodCostPercent: number;
  items: MenuItemFoodCost[];
}

export interface CategoryPerformanceEntry {
  categoryId: string;
  categoryName: string;
  itemsSold: number;
  revenue: number;
  percentageOfTotal: number;
  uniqueItemCount: number;
  averageItemValue: number;
  isLiquor: boolean;
}

export interface CategorySales {
  categoryId: string;
  categoryName: string;
  quantitySold: number;
  amount: number;
  isLiquor: boolean;
}

export interface ChangePasswordInput {
  currentPassword?: string | null;
  newPassword: string;
}

export type ClientConnectionState = 'disconnected' | 'connecting' | 'connected' | 'reconnecting';

export interface CloseShiftInput {
  closingCash: number;
  notes?: string | null;
}

export interface CloseZReportInput {
  declaredCash: number;
  notes?: string | null;
  denominationBreakdown?: string | null;
}

export interface CloudLinkResult {
  success: boolean;
  message: string;
  organizationName: string | null;
  outletName: string | null;
}

export interface CloudSyncResult {
  success: boolean;
  message: string;
  ordersSynced: number;
}

export interface CloudSyncStatus {
  configured: boolean;
  apiUrl: string | null;
  keyConfigured: boolean;
  keyUnreadable: boolean;
  lastSyncAt: string | null;
  lastSyncStatus: string | null;
  backfillDone: boolean;
}

export interface CompItemInput {
  reason: string;
  managerPin?: string | null;
}

export interface ComparisonMetric {
  value: number;
  changePercent: number;
  trend: string;
}

export type ConnectionState = 'disconnected' | 'connecting' | 'connected' | 'syncing' | 'reconnecting' | 'server' | 'refused';

export type ConnectionType = 'usb' | 'network';

export interface ConsolidatedUnsettledDate {
  date: string;
  orderCount: number;
  grossSales: number;
  closedTerminals: number;
  totalTerminals: number;
}

export interface ConsolidatedZReport {
  reportDate: string;
  currencySymbol: string;
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  grossSales: number;
  subtotal: number;
  serviceChargeTotal: number;
  packagingChargeTotal: number;
  discountTotal: number;
  netSales: number;
  taxTotal: number;
  cgstTotal: number;
  sgstTotal: number;
  vatTotal: number;
  roundOffTotal: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  refundsOffSalesCount: number;
  refundsOffSalesAmount: number;
  refundTaxTotal: number;
  refundsOffSalesRoundOff: number;
  netAfterRefunds: number;
  taxAfterRefunds: number;
  paymentBreakdown: string;
  paymentRefundBreakdown: string;
  invoicesDatedApart: InvoiceDateTotal[];
  totalOpeningCash: number;
  totalCashSales: number;
  totalCashRefunds: number;
  totalExpectedCash: number;
  totalDeclaredCash: number;
  totalCashVariance: number;
  totalCashIn: number;
  totalCashOut: number;
  totalCashBeforeFirstShift: number;
  terminalSummaries: TerminalDaySummary[];
  allTerminalsClosed: boolean;
  terminalsCount: number;
  closedTerminalsCount: number;
}

export interface ConsolidatedZReportHistoryEntry {
  reportDate: string;
  netSales: number;
  totalCashVariance: number;
  totalAmendmentCount: number;
  terminalsCount: number;
  closedTerminalsCount: number;
  totalTerminals: number;
  allTerminalsClosed: boolean;
}

export interface Coupon {
  id: string;
  code: string;
  description: string | null;
  discountType: string;
  discountValue: number;
  minOrderAmount: number;
  maxDiscountAmount: number | null;
  usageLimit: number | null;
  usageCount: number;
  perCustomerLimit: number;
  validFrom: string;
  validUntil: string | null;
  isActive: boolean;
  applicableOrderTypes: string | null;
  applicableDays: string | null;
  applicableHours: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface CouponValidation {
  isValid: boolean;
  coupon: Coupon | null;
  discountAmount: number;
  errorMessage: string | null;
}

export interface CreateAddonInput {
  itemId: string;
  name: string;
  price: number;
  addonGroup?: string | null;
  maxSelection?: number | null;
}

export interface CreateBarTransferMappingInput {
  phpItemId: number;
  localStockItemId: string;
}

export interface CreateCategoryInput {
  name: string;
  shortName?: string | null;
  parentId?: string | null;
  displayOrder?: number | null;
  isActive?: boolean | null;
  taxRate?: number | null;
  isAlcohol?: boolean | null;
}

export interface CreateCustomerInput {
  phone: string;
  name: string;
  email?: string | null;
  notes?: string | null;
  consentMarketing?: boolean | null;
}

export interface CreateFoodWasteCategoryInput {
  name: string;
  description?: string | null;
  sortOrder?: number | null;
}

export interface CreateGatewayRateInput {
  paymentMethod: string;
  gatewayName?: string | null;
  ratePercent: number;
  perTxnFee: number;
  cardNetwork?: string | null;
}

export interface CreateItemMappingInput {
  platform: string;
  platformItemId: string;
  platformItemName?: string | null;
  localItemId: string;
  localVariantId?: string | null;
}

export interface CreateKitchenStationInput {
  name: string;
  displayName: string;
}

export interface CreateKotInput {
  orderId: string;
  orderItemIds?: string[] | null;
}

export interface CreateManualAggregatorOrderInput {
  platform: string;
  platformOrderId: string;
  platformOrderNumber?: string | null;
  paymentMode: string;
  orderType?: string | null;
  customerName?: string | null;
  customerPhone?: string | null;
  deliveryAddress?: string | null;
  deliveryInstructions?: string | null;
  notes?: string | null;
  platformDiscount?: number | null;
  items: ManualAggregatorOrderItemInput[];
}

export interface CreateMenuItemInput {
  categoryId: string;
  name: string;
  shortName?: string | null;
  description?: string | null;
  price: number;
  taxRate?: number | null;
  isVeg?: boolean | null;
  station?: string | null;
  preparationTime?: number | null;
  displayOrder?: number | null;
  imagePath?: string | null;
  containsNuts?: boolean | null;
  containsGluten?: boolean | null;
  containsDairy?: boolean | null;
  containsShellfish?: boolean | null;
  containsEggs?: boolean | null;
  containsSoy?: boolean | null;
  containsSesame?: boolean | null;
  isVegan?: boolean | null;
  hsnCode?: string | null;
  isBarItem?: boolean | null;
  consumptionModel?: string | null;
}

export interface CreateOfferInput {
  name: string;
  description?: string | null;
  offerType: string;
  priority?: number | null;
  validFrom: string;
  validUntil?: string | null;
  applicableDays?: string[] | null;
  applicableHours?: ApplicableHours | null;
  applicableOrderTypes?: string[] | null;
  minOrderAmount?: number | null;
  maxDiscountAmount?: number | null;
  newCustomersOnly?: boolean | null;
  usageLimit?: number | null;
  perCustomerLimit?: number | null;
  autoApply?: boolean | null;
  rules: CreateOfferRuleInput[];
  rewards: CreateOfferRewardInput[];
}

export interface CreateOfferRewardInput {
  rewardType: string;
  itemId?: string | null;
  categoryId?: string | null;
  discountType?: string | null;
  discountValue?: number | null;
  quantity?: number | null;
  applyTo?: string | null;
}

export interface CreateOfferRuleInput {
  ruleType: string;
  itemId?: string | null;
  categoryId?: string | null;
  minQuantity?: number | null;
  minAmount?: number | null;
  ruleOrder?: number | null;
}

export interface CreateOrderInput {
  orderType: string;
  paymentMode?: string | null;
  tableNumber?: string | null;
  customerId?: string | null;
  customerName?: string | null;
  customerPhone?: string | null;
  customerGstin?: string | null;
  loyaltyPointsToRedeem?: number | null;
  source?: string | null;
  serviceChargeOverride?: number | null;
  packagingChargeOverride?: number | null;
  reservationId?: string | null;
}

export interface CreatePaymentInput {
  orderId: string;
  amount: number;
  paymentMethod: string;
  referenceNumber?: string | null;
  receivedAmount?: number | null;
  cashierId?: string | null;
  idempotencyKey?: string | null;
  skipKotCheck?: boolean | null;
  gatewayName?: string | null;
  cardLastFour?: string | null;
  cardType?: string | null;
  cardNetwork?: string | null;
  bankReference?: string | null;
  authorizationCode?: string | null;
  creditNotes?: string | null;
}

export interface CreatePaymentResult {
  id: string;
  orderId: string;
  amount: number;
  paymentMethod: string;
  referenceNumber: string | null;
  status: string;
  receivedAmount: number | null;
  changeAmount: number | null;
  createdAt: string;
  loyaltyPointsEarned: number | null;
  tierUpgrade: LoyaltyTierUpgrade | null;
  tokenNumber: number | null;
}

export interface CreatePurchaseOrderInput {
  supplierId: string;
  orderDate: string;
  expectedDate?: string | null;
  notes?: string | null;
}

export interface CreateReconInput {
  platform: string;
  startDate: string;
  endDate: string;
  filename: string;
}

export interface CreateReservationInput {
  customerName: string;
  customerPhone: string;
  partySize: number;
  reservationDate: string;
  reservationTime: string;
  tableId?: string | null;
  specialRequests?: string | null;
  notes?: string | null;
}

export interface CreateRoleInput {
  name: string;
  description?: string | null;
  permissionIds: string[];
}

export interface CreateSpecialInstructionInput {
  label: string;
}

export interface CreateStockItemInput {
  name: string;
  sku?: string | null;
  unit: string;
  currentStock?: number | null;
  minimumStock?: number | null;
  costPerUnit?: number | null;
  supplierId?: string | null;
  expiryDate?: string | null;
  locationId?: string | null;
  reason?: string | null;
  storageLocation?: string | null;
  notes?: string | null;
  isLiquor?: boolean | null;
  bottleSizeMl?: number | null;
  defaultPegMl?: number | null;
  alcoholPercentage?: number | null;
  sealedBottles?: number | null;
  openBottles?: OpenBottleInput[] | null;
  openingDate?: string | null;
}

export interface CreateStockItemsFromBarMappingsInput {
  items: BarMappingItemCreate[];
  unit: string;
  locationId: string;
}

export interface CreateStorageLocationInput {
  name: string;
  description?: string | null;
  displayOrder?: number | null;
}

export interface CreateSupplierInput {
  name: string;
  contactPerson?: string | null;
  phone?: string | null;
  email?: string | null;
  address?: string | null;
  gstNumber?: string | null;
  paymentTerms?: string | null;
  notes?: string | null;
}

export interface CreateUnitInput {
  name: string;
  symbol: string;
  category?: string | null;
  displayOrder?: number | null;
}

export interface CreateUserInput {
  username: string;
  password: string;
  displayName: string;
  role: string;
  pin?: string | null;
  email?: string | null;
  phone?: string | null;
}

export interface CreateVariantInput {
  itemId: string;
  name: string;
  priceModifier: number;
  isDefault?: boolean | null;
  displayOrder?: number | null;
}

export interface CreateWaitlistInput {
  customerName: string;
  customerPhone?: string | null;
  partySize: number;
  notes?: string | null;
}

export interface CreditAccountSummary {
  customerId: string;
  customerName: string;
  customerPhone: string;
  creditLimit: number;
  creditBalance: number;
  availableCredit: number;
  creditEnabled: boolean;
  lastChargeAt: string | null;
  lastPaymentAt: string | null;
}

export interface CreditEligibility {
  eligible: boolean;
  availableCredit: number;
  creditBalance: number;
  creditLimit: number;
  reason: string | null;
  warning: string | null;
}

export interface CreditNote {
  id: string;
  creditNoteNumber: string;
  originalOrderId: string;
  originalOrderNumber: string;
  reason: string;
  subtotal: number;
  taxAmount: number;
  cgstAmount: number;
  sgstAmount: number;
  vatAmount: number;
  totalAmount: number;
  status: string;
  issuedBy: string | null;
  issuedByName: string | null;
  terminalId: string | null;
  createdAt: string;
  businessDate: string | null;
  originalInvoiceDate: string | null;
  reasonCode: string | null;
  recipientGstin: string | null;
  serviceChargeRefund: number;
  packagingChargeRefund: number;
  voidedAt: string | null;
  voidedBy: string | null;
  voidedByName: string | null;
  voidReason: string | null;
  originalInvoiceSerial?: string;
}

export interface CreditNoteRegisterEntry {
  creditNoteNumber: string;
  createdAt: string;
  originalOrderNumber: string;
  reason: string;
  subtotal: number;
  cgstAmount: number;
  sgstAmount: number;
  vatAmount: number;
  totalAmount: number;
  noteType: string;
  authorizedBy: string;
  status: string;
  originalInvoiceSerial: string;
  originalInvoiceDate: string;
  items: NoteRateItem[];
}

export interface CreditNoteReport {
  startDate: string;
  endDate: string;
  totalCreditNotes: number;
  totalAmount: number;
  totalVoids: number;
  voidAmount: number;
  totalRefunds: number;
  refundAmount: number;
  totalTaxReversed: number;
  cgstReversed: number;
  sgstReversed: number;
  vatReversed: number;
  byReason: ReasonTotal[];
  byMethod: RefundMethodTotal[];
  byAuthorizer: AuthorizerTotal[];
  register: CreditNoteRegisterEntry[];
  dailyBreakdown: DailyCountTotal[];
  taxRegime: string;
  taxComponents: TaxComponentTotal[];
}

export interface CreditReport {
  startDate: string;
  endDate: string;
  totalCreditSales: number;
  totalCreditPayments: number;
  netOutstandingMovement: number;
  currentTotalOutstanding: number;
  totalCreditCustomers: number;
  topDebtors: OutstandingAccount[];
  agingBuckets: CreditReportBucket[];
}

export interface CreditReportBucket {
  label: string;
  count: number;
  totalAmount: number;
}

export interface CreditStatement {
  customerId: string;
  customerName: string;
  customerPhone: string;
  startDate: string;
  endDate: string;
  openingBalance: number;
  closingBalance: number;
  totalCharges: number;
  totalPayments: number;
  entries: CreditStatementEntry[];
}

export interface CreditStatementEntry {
  id: string;
  date: string;
  transactionType: string;
  orderNumber: string | null;
  chargeAmount: number | null;
  paymentAmount: number | null;
  balance: number;
  notes: string | null;
}

export interface CreditTransaction {
  id: string;
  customerId: string;
  transactionType: string;
  amount: number;
  balanceAfter: number;
  orderId: string | null;
  paymentMethod: string | null;
  referenceNumber: string | null;
  notes: string | null;
  idempotencyKey: string | null;
  createdBy: string | null;
  createdByName: string | null;
  terminalId: string | null;
  createdAt: string;
  orderNumber: string | null;
}

export interface Customer {
  id: string;
  phone: string;
  name: string;
  email: string | null;
  notes: string | null;
  totalOrders: number;
  totalSpent: number;
  lastOrderAt: string | null;
  loyaltyPoints: number;
  loyaltyTier: string;
  lifetimeSpent: number;
  consentMarketing: boolean;
  consentDataStorage: boolean;
  consentGivenAt: string | null;
  createdBy: string | null;
  terminalId: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
  creditLimit: number | null;
  creditBalance: number;
  creditEnabled: boolean;
  deletedAt?: string;
  deletedBy?: string;
}

export interface CustomerFilter {
  search?: string | null;
  isActive?: boolean | null;
}

export interface CustomerListInput {
  search?: string | null;
  limit?: number | null;
  offset?: number | null;
  sortBy?: string | null;
  sortOrder?: string | null;
}

export interface CustomerLoyalty {
  customerId: string;
  points: number;
  tierId: string;
  tierName: string;
  multiplier: number;
  lifetimeSpent: number;
  nextTierName: string | null;
  nextTierThreshold: number | null;
  amountToNextTier: number | null;
  recentTransactions: LoyaltyTransaction[];
}

export interface CustomerOrderSummary {
  id: string;
  orderNumber: string;
  orderType: string;
  grandTotal: number;
  createdAt: string;
}

export interface CustomerPage {
  customers: Customer[];
  total: number;
  limit: number;
  offset: number;
}

export interface CustomerPointsExpiry {
  customerId: string;
  pointsExpired: number;
  alreadyExpired: boolean;
  expirySkipped: boolean;
}

export interface CustomerSummary {
  id: string;
  phone: string;
  name: string;
  totalOrders: number;
  lastOrderAt: string | null;
  loyaltyPoints: number;
  loyaltyTier: string;
}

export interface DailyAggregate {
  id: string;
  aggregateDate: string;
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  grossSales: number;
  netSales: number;
  discountAmount: number;
  taxCollected: number;
  cgstAmount: number;
  sgstAmount: number;
  serviceCharge: number;
  packagingCharge: number;
  totalItemsSold: number;
  peakHour: number | null;
  peakHourSales: number | null;
  computedAt: string;
}

export interface DailyCountTotal {
  date: string;
  count: number;
  totalAmount: number;
}

export interface DailySales {
  date: string;
  orderCount: number;
  amount: number;
}

export interface DailyWastageSummary {
  totalValue: number;
  incidentCount: number;
  approvedCount: number;
  pendingCount: number;
  foodWastageValue: number;
  foodIncidentCount: number;
  barWastageValue: number;
  exceedsFoodThreshold: boolean;
}

export interface DashboardAlert {
  id: string;
  alertType: string;
  severity: string;
  message: string;
  entityId: string | null;
  entityName: string | null;
  minutesElapsed: number | null;
}

export interface DashboardComparisons {
  vsYesterday: ComparisonMetric;
  vsLastWeek: ComparisonMetric;
  vsLastMonth: ComparisonMetric;
}

export interface DashboardSummary {
  today: DashboardToday;
  comparisons: DashboardComparisons;
  topSellers: TopSeller[];
  hourlySales: HourlySalesPoint[];
  alerts: DashboardAlert[];
  lastUpdated: string;
}

export interface DashboardToday {
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  activeOrders: number;
  netSales: number;
  grossSales: number;
  discountAmount: number;
  taxCollected: number;
  averageOrderValue: number;
  totalItemsSold: number;
  pendingKots: number;
  refunds: number;
  itemsRefunded: number;
  netAfterRefunds: number;
  taxAfterRefunds: number;
}

export interface DayEndSummary {
  date: string;
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  heldOrders: number;
  activeOrders: number;
  grossSales: number;
  subtotal: number;
  serviceChargeCollected: number;
  packagingChargeCollected: number;
  discounts: number;
  manualDiscounts: number;
  offerDiscounts: number;
  netSales: number;
  taxCollected: number;
  cgst: number;
  sgst: number;
  vatCollected: number;
  roundOffTotal: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  taxRegime: string;
  taxComponents: TaxComponentTotal[];
}

export interface DiscountDayRow {
  date: string;
  discountAmount: number;
  offerDiscountAmount: number;
  orderCount: number;
}

export interface DiscountImpact {
  grossSalesBeforeDiscount: number;
  totalDiscounts: number;
  netImpactPercentage: number;
}

export interface DiscountLimits {
  maxDiscountPercent: number;
  maxDiscountAmount: number;
  discountApprovalThreshold: number;
}

export interface DiscountReason {
  id: string;
  name: string;
  requiresApproval: boolean;
  isActive: boolean;
  displayOrder: number;
}

export interface DiscountReasonRow {
  reasonId: string | null;
  reasonName: string;
  count: number;
  totalAmount: number;
  percentageOfTotal: number;
}

export interface DiscountReport {
  startDate: string;
  endDate: string;
  totalDiscounts: number;
  discountCount: number;
  averageDiscount: number;
  byReason: DiscountReasonRow[];
  byType: DiscountTypeRow[];
  topDiscountedOrders: TopDiscountedOrder[];
  impactAnalysis: DiscountImpact;
  dailyBreakdown: DiscountDayRow[];
}

export interface DiscountTypeRow {
  discountType: string;
  count: number;
  totalAmount: number;
}

export interface DiscoveredTerminal {
  terminalId: string;
  fullname: string;
  addresses: string[];
  port: number;
  properties: Record<string, string>;
}

export interface DrinkRecipe {
  id: string;
  menuItemId: string;
  menuItemName: string | null;
  variantId: string | null;
  variantName: string | null;
  consumptionType: string;
  createdAt: string;
  updatedAt: string;
  ingredients: DrinkRecipeIngredient[];
}

export interface DrinkRecipeIngredient {
  id: string;
  drinkRecipeId: string;
  stockItemId: string;
  stockItemName: string | null;
  quantityMl: number;
  isPrimary: boolean;
  createdAt: string;
}

export interface DrinkRecipeIngredientInput {
  stockItemId: string;
  quantityMl: number;
  isPrimary?: boolean | null;
}

export interface EventProcessorStats {
  eventsProcessed: number;
  eventsSent: number;
  eventsFailed: number;
  eventsExpired: number;
  lastPollAt: string | null;
  lastError: string | null;
  isRunning: boolean;
}

export interface ExciseBlReport {
  startDate: string;
  endDate: string;
  items: ExciseBlRow[];
  summary: ExciseBlTotals;
  groupBy: string;
}

export interface ExciseBlRow {
  stockItemId: string;
  brandName: string;
  categoryName: string | null;
  sizeMl: number;
  openingBottles: number;
  openingBl: number;
  receiptBottles: number;
  receiptBl: number;
  salesBottles: number;
  salesPegMl: number;
  salesTotalBl: number;
  wastageBottles: number;
  wastageBl: number;
  closingBottles: number;
  closingBl: number;
  alcoholPercentage: number | null;
  openingLpl: number | null;
  closingLpl: number | null;
}

export interface ExciseBlTotals {
  totalItems: number;
  totalOpeningBl: number;
  totalReceiptBl: number;
  totalSalesBl: number;
  totalWastageBl: number;
  totalClosingBl: number;
}

export interface ExciseStockRegister {
  date: string;
  items: ExciseStockRegisterRow[];
  summary: ExciseBlTotals;
  groupBy: string;
}

export interface ExciseStockRegisterRow {
  stockItemId: string;
  brandName: string;
  categoryName: string | null;
  sizeMl: number;
  alcoholPercentage: number | null;
  openingSealedBottles: number;
  openingOpenBottlesMl: number;
  openingTotalMl: number;
  openingBl: number;
  receiptBottles: number;
  receiptMl: number;
  receiptBl: number;
  permitNumbers: string[];
  invoiceNumbers: string[];
  salesBottleCount: number;
  salesBottleMl: number;
  salesPegMl: number;
  salesTotalMl: number;
  salesBl: number;
  breakageBottles: number;
  breakageMl: number;
  spillageMl: number;
  compMl: number;
  wastageTotalMl: number;
  wastageBl: number;
  closingSealedBottles: number;
  closingOpenBottlesMl: number;
  closingTotalMl: number;
  closingBl: number;
  remarks: string | null;
}

export interface ExpiryAlertReport {
  items: ExpiryAlertRow[];
}

export interface ExpiryAlertRow {
  stockItemId: string;
  name: string;
  sku: string | null;
  unit: string;
  currentStock: number;
  costPerUnit: number;
  stockValue: number;
  expiryDate: string;
  daysLeft: number;
  urgency: string;
  supplierId: string | null;
  supplierName: string | null;
}

export interface FoodCostByCategoryReport {
  categories: CategoryFoodCost[];
  overallFoodCost: number;
  overallRevenue: number;
  overallFoodCostPercent: number;
}

export interface FoodCostCategoryRow {
  categoryId: string;
  categoryName: string;
  sales: number;
  foodCost: number;
  costPercent: number;
  marginPercent: number;
}

export interface FoodCostItemRow {
  itemId: string;
  itemName: string;
  categoryName: string;
  quantitySold: number;
  revenue: number;
  foodCost: number;
  costPercent: number;
  marginPercent: number;
}

export interface FoodCostReport {
  targetPercentage: number;
  overallFoodCostPercent: number;
  totalRevenue: number;
  totalFoodCost: number;
  variance: number;
  byCategory: FoodCostCategoryRow[];
  byItem: FoodCostItemRow[];
  trend: FoodCostTrendPoint[];
  missingRecipes: MissingRecipeItem[];
  costMode: string;
}

export interface FoodCostTrendPoint {
  date: string;
  revenue: number;
  foodCost: number;
  costPercent: number;
}

export interface FoodCountCompletion {
  totalItemsCounted: number;
  itemsWithVariance: number;
  totalVarianceValue: number;
  adjustmentsCreated: number;
}

export interface FoodCountEntry {
  id: string;
  physicalCountId: string;
  stockItemId: string;
  stockItemName: string;
  stockItemUnit: string;
  countedQuantity: number;
  systemQuantity: number;
  variance: number;
  varianceValue: number;
}

export interface FoodCountItem {
  stockItemId: string;
  name: string;
  unit: string;
  systemQuantity: number;
  costPerUnit: number;
}

export interface FoodCountSheet {
  count: FoodPhysicalCount;
  items: FoodCountEntry[];
  stockItems: FoodCountItem[];
}

export interface FoodPhysicalCount {
  id: string;
  countDate: string;
  countTime: string;
  locationId: string;
  locationName: string | null;
  status: string;
  countCategory: string;
  countedBy: string;
  completedAt: string | null;
  notes: string | null;
  createdAt: string;
}

export interface FoodWastageEntry {
  id: string;
  stockItemId: string;
  stockItemName: string;
  unit: string;
  quantity: number;
  estimatedValue: number;
  referenceType: string;
  referenceId: string;
  reason: string;
  createdAt: string;
}

export interface FoodWastageFilterFull {
  locationId?: string | null;
  status?: string | null;
  categoryId?: string | null;
  dateFrom?: string | null;
  dateTo?: string | null;
  limit?: number | null;
}

export interface FoodWastageRecord {
  id: string;
  stockItemId: string;
  stockItemName: string;
  locationId: string;
  locationName: string;
  categoryId: string;
  categoryName: string;
  quantity: number;
  unit: string;
  estimatedValue: number;
  reason: string;
  status: string;
  approvedBy: string | null;
  approvalAt: string | null;
  rejectedReason: string | null;
  rejectedBy: string | null;
  rejectedAt: string | null;
  recordedBy: string;
  terminalId: string | null;
  notes: string | null;
  photoPath: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface FoodWasteCategory {
  id: string;
  name: string;
  description: string | null;
  isActive: boolean;
  sortOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface GatewayRate {
  id: string;
  paymentMethod: string;
  gatewayName: string;
  ratePercent: number;
  perTxnFee: number;
  cardNetwork: string;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface Gstr1B2bRow {
  customerGstin: string;
  invoiceNumber: string;
  invoiceDate: string;
  taxableValue: number;
  taxRate: number;
  cgst: number;
  sgst: number;
  invoiceValue: number;
}

export interface Gstr1B2csRow {
  taxRate: number;
  taxableValue: number;
  cgst: number;
  sgst: number;
}

export interface Gstr1CreditNote {
  creditNoteNumber: string;
  originalOrderNumber: string;
  reason: string;
  taxableValue: number;
  cgst: number;
  sgst: number;
  vat: number;
  totalAmount: number;
  issuedDate: string;
  recipientGstin: string | null;
  noteType: string;
  originalInvoiceSerial: string;
  originalInvoiceDate: string;
  items: NoteRateItem[];
}

export interface Gstr1DocSummary {
  docType: string;
  fromNumber: string;
  toNumber: string;
  totalCount: number;
  cancelledCount: number;
  netIssued: number;
}

export interface Gstr1HsnRow {
  hsnCode: string;
  description: string;
  uqc: string;
  quantity: number;
  taxableValue: number;
  taxRate: number;
  cgst: number;
  sgst: number;
  totalTax: number;
}

export interface Gstr1Report {
  gstin: string;
  period: string;
  b2b: Gstr1B2bRow[];
  b2cs: Gstr1B2csRow[];
  hsn: Gstr1HsnRow[];
  hsnB2b: Gstr1HsnRow[];
  hsnB2c: Gstr1HsnRow[];
  creditNotes: Gstr1CreditNote[];
  docSummary: Gstr1DocSummary[];
  totalTaxableValue: number;
  totalTax: number;
  totalCgst: number;
  totalSgst: number;
  totalInvoices: number;
}

export interface HeatmapCell {
  dayOfWeek: number;
  hour: number;
  orderCount: number;
  amount: number;
}

export interface HourlyDistribution {
  startDate: string;
  endDate: string;
  hours: HourlySalesRow[];
  peakHour: number;
  peakAmount: number;
  totalDays: number;
}

export interface HourlySalesPoint {
  hour: number;
  orderCount: number;
  amount: number;
}

export interface HourlySalesRow {
  hour: number;
  orderCount: number;
  amount: number;
}

export interface HsnSummary {
  startDate: string;
  endDate: string;
  entries: HsnSummaryRow[];
  totalTaxableValue: number;
  totalTax: number;
}

export interface HsnSummaryRow {
  hsnCode: string;
  itemCount: number;
  quantitySold: number;
  taxableValue: number;
  taxRate: number;
  cgst: number;
  sgst: number;
  totalTax: number;
}

export interface IdNameEntry {
  id: string;
  name: string;
}

export interface IncomingAggregatorOrder {
  platformOrderId: string;
  platform: string;
  platformOrderNumber?: string | null;
  paymentMode: string;
  totalAmount: number;
  items: IncomingOrderItem[];
  customer?: IncomingCustomerInfo | null;
  deliveryAddress?: IncomingDeliveryAddress | null;
  specialInstructions?: string | null;
  estimatedPrepTime?: number | null;
  estimatedDeliveryTime?: string | null;
  platformCommission?: number | null;
  platformData?: string | null;
  placedAt: string;
}

export interface IncomingCustomerInfo {
  name: string;
  phone?: string | null;
}

export interface IncomingDeliveryAddress {
  addressLine: string;
  landmark?: string | null;
  city?: string | null;
  pincode?: string | null;
  instructions?: string | null;
}

export interface IncomingOrderItem {
  platformItemId: string;
  name: string;
  quantity: number;
  unitPrice: number;
  totalPrice: number;
  variantName?: string | null;
  addons?: string[] | null;
  notes?: string | null;
}

export interface InventoryPeriod {
  id: string;
  periodStart: string;
  periodEnd: string;
  frozenAt: string;
  frozenBy: string;
  notes: string | null;
}

export interface InvoiceDateTotal {
  invoiceDate: string;
  bills: number;
  value: number;
  tax: number;
  firstSerial: string;
  lastSerial: string;
  returnPeriod: string;
  financialYear: string;
  otherMonth: boolean;
  otherFinancialYear: boolean;
}

export interface ItemAddon {
  id: string;
  itemId: string;
  name: string;
  price: number;
  addonGroup: string | null;
  maxSelection: number;
  isActive: boolean;
}

export interface ItemProfitability {
  itemId: string;
  itemName: string;
  categoryName: string;
  quantitySold: number;
  revenue: number;
  averagePrice: number;
  foodCost: number | null;
  foodCostPerUnit: number | null;
  margin: number | null;
  marginPercent: number | null;
  hasRecipe: boolean;
}

export interface ItemProfitabilityReport {
  startDate: string;
  endDate: string;
  totalItems: number;
  itemsWithRecipe: number;
  totalRevenue: number;
  totalFoodCost: number;
  overallMarginPercent: number;
  items: ItemProfitability[];
}

export interface ItemSalesEntry {
  itemId: string;
  itemName: string;
  categoryName: string;
  quantitySold: number;
  revenue: number;
  averagePrice: number;
  isLiquor: boolean;
}

export interface ItemSalesReport {
  startDate: string;
  endDate: string;
  totalItemsSold: number;
  totalRevenue: number;
  topSellers: ItemSalesEntry[];
  slowMovers: ItemSalesEntry[];
  categoryPerformance: CategoryPerformanceEntry[];
}

export interface ItemVariant {
  id: string;
  itemId: string;
  name: string;
  priceModifier: number;
  isDefault: boolean;
  displayOrder: number;
  isActive: boolean;
}

export interface JoinCode {
  code: string;
  expiresAt: string;
}

export interface JoinSetupInput {
  primaryAddress: string;
  managerPin: string;
  terminalName: string;
  role?: string | null;
  joinCode?: string | null;
}

export interface JoinSetupResult {
  success: boolean;
  assignedTerminalId: string;
  primaryTerminalId: string;
  message: string;
}

export interface KdsAccessInfo {
  localIp: string;
  port: number;
  fullUrl: string;
}

export interface KdsMetrics {
  completedToday: number;
  avgTicketTimeMins: number;
  avgAcknowledgeTimeMins: number;
  avgPrepareTimeMins: number;
  metricsByStation: StationMetric[];
}

export interface KdsSessionInfo {
  id: string;
  deviceId: string;
  deviceName: string | null;
  createdAt: string;
  expiresAt: string;
  lastActivityAt: string;
  isActive: boolean;
}

export interface KdsThresholds {
  warningThreshold: number;
  overdueThreshold: number;
}

export interface KitchenSend {
  order: Order;
  items: OrderItem[];
  kots: Kot[];
}

export interface KitchenStation {
  id: string;
  name: string;
  displayName: string;
  sortOrder: number;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface Kot {
  id: string;
  orderId: string;
  kotNumber: string;
  station: string;
  status: string;
  priority: string;
  printed: boolean;
  printedAt: string | null;
  terminalId: string | null;
  captainId?: string;
  version: number;
  createdAt: string;
  acknowledgedAt?: string;
  preparingAt?: string;
  readyAt?: string;
  servedAt?: string;
  completedAt?: string;
  stockDeductedAt?: string;
  items: KotItem[];
  orderType?: string;
  tableNumber?: string;
  customerName?: string;
  source?: string;
  platformOrderNumber?: string;
}

export interface KotHourlyTiming {
  hour: number;
  station: string;
  avgTotalMins: number;
  kotCount: number;
}

export interface KotItem {
  id: string;
  kotId: string;
  orderItemId: string;
  itemName: string;
  variantName: string | null;
  quantity: number;
  cancelledQty: number;
  notes: string | null;
  status: string;
  allergens?: string[];
  createdAt: string;
  addonNames?: string[];
}

export interface KotStationTiming {
  station: string;
  totalKots: number;
  completedKots: number;
  completionRate: number;
  avgAcknowledgeMins: number;
  avgPrepMins: number;
  avgTotalMins: number;
  maxTotalMins: number;
  minTotalMins: number;
}

export interface KotTimingReport {
  startDate: string;
  endDate: string;
  stations: KotStationTiming[];
  heatmap: KotHourlyTiming[];
  overallAvgTotalMins: number;
  overallCompletionRate: number;
  totalKots: number;
  totalCompleted: number;
}

export interface LinkAggregatorOrderInput {
  orderId: string;
  platform: string;
  platformOrderId: string;
  platformOrderNumber?: string | null;
  customerName?: string | null;
  customerPhone?: string | null;
  deliveryAddress?: string | null;
  deliveryInstructions?: string | null;
}

export interface LinkToCloudInput {
  orgLinkCode: string;
  apiUrl: string;
}

export interface LiquorStockItem {
  stockItemId: string;
  stockItemName: string;
  bottleSizeMl: number;
  sku: string | null;
  supplierName: string | null;
  openingSealedBottles: number;
  openingOpenMl: number;
  openingTotalMl: number;
  stockInBottles: number;
  stockInMl: number;
  salesMl: number;
  wastageMl: number;
  closingSealedBottles: number;
  closingOpenMl: number;
  closingTotalMl: number;
}

export interface LiquorStockReport {
  items: LiquorStockItem[];
  summary: LiquorStockSummary;
  locations: IdNameEntry[];
  suppliers: IdNameEntry[];
}

export interface LiquorStockSummary {
  totalItems: number;
  totalOpeningMl: number;
  totalStockInMl: number;
  totalSalesMl: number;
  totalWastageMl: number;
  totalClosingMl: number;
}

export interface LocationStock {
  id: string;
  stockItemId: string;
  stockItemName: string | null;
  locationId: string;
  locationName: string | null;
  quantity: number;
  minimumStock: number;
  isLowStock: boolean;
  openBottlesCount: number | null;
  openBottlesTotalMl: number | null;
  createdAt: string;
  updatedAt: string;
}

export interface LoginInput {
  username: string;
  password: string;
}

export interface LoginResult {
  user: User;
  token: string;
  expiresAt: string;
  permissions: string[];
}

export interface LoginUser {
  id: string;
  username: string;
  displayName: string;
  role: string;
}

export interface LowStockAlert {
  stockItemId: string;
  name: string;
  sku: string | null;
  unit: string;
  currentStock: number;
  minimumStock: number;
  deficit: number;
  suggestedReorder: number;
  estimatedCost: number;
  costPerUnit: number;
  supplierId: string | null;
  supplierName: string | null;
}

export interface LowStockReport {
  items: LowStockAlert[];
}

export interface LoyaltyReversalReconciliation {
  ordersChecked: number;
  ordersReconciled: number;
  ordersFailed: number;
  totalPointsReversed: number;
  totalPointsRestored: number;
}

export interface LoyaltySettings {
  loyaltyEnabled: boolean;
  pointsPerRupee: number;
  redemptionRate: number;
  maxRedemptionPercent: number;
  pointsExpiryMonths: number;
}

export interface LoyaltyTier {
  id: string;
  name: string;
  minLifetimeSpent: number;
  pointsMultiplier: number;
  displayOrder: number;
  benefits: string | null;
}

export interface LoyaltyTierUpgrade {
  customerId: string;
  oldTier: string;
  newTier: string;
  newMultiplier: number;
}

export interface LoyaltyTransaction {
  id: string;
  customerId: string;
  transactionType: string;
  points: number;
  balanceAfter: number;
  orderId: string | null;
  description: string | null;
  createdBy: string | null;
  createdAt: string;
}

export interface ManualAggregatorOrderItemInput {
  itemId: string;
  variantId?: string | null;
  quantity: number;
  notes?: string | null;
  addonIds?: string[] | null;
  unitPriceOverride?: number | null;
}

export interface MenuItem {
  id: string;
  categoryId: string;
  name: string;
  shortName: string | null;
  description: string | null;
  price: number;
  taxRate: number;
  isVeg: boolean;
  isAvailable: boolean;
  station: string;
  preparationTime: number | null;
  displayOrder: number;
  imagePath: string | null;
  isBarItem: boolean;
  consumptionModel: string | null;
  containsNuts: boolean;
  containsGluten: boolean;
  containsDairy: boolean;
  containsShellfish: boolean;
  containsEggs: boolean;
  containsSoy: boolean;
  containsSesame: boolean;
  isVegan: boolean;
  hsnCode: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface MenuItemFoodCost {
  menuItemId: string;
  menuItemName: string;
  orderCount: number;
  totalRevenue: number;
  totalFoodCost: number;
  foodCostPercent: number;
}

export interface MenuItemRecipeStatus {
  menuItemId: string;
  menuItemName: string;
  categoryId: string;
  categoryName: string;
  price: number;
  recipeStatus: string;
  ingredientCount: number;
  activeIngredientCount: number;
  foodCost: number;
  foodCostPercent: number;
}

export interface MergeTablesInput {
  sourceTableIds: string[];
  targetTableId: string;
}

export interface MigrateInstructionsInput {
  labels: string[];
}

export interface MissingRecipeItem {
  menuItemId: string;
  menuItemName: string;
  orderCount: number;
  revenue: number;
}

export interface NoteRateItem {
  taxRate: number;
  taxableValue: number;
  cgst: number;
  sgst: number;
}

export interface Offer {
  id: string;
  name: string;
  description: string | null;
  offerType: string;
  isActive: boolean;
  priority: number;
  validFrom: string;
  validUntil: string | null;
  applicableDays: string | null;
  applicableHours: string | null;
  applicableOrderTypes: string | null;
  minOrderAmount: number;
  maxDiscountAmount: number | null;
  newCustomersOnly: boolean;
  usageLimit: number | null;
  usageCount: number;
  perCustomerLimit: number;
  autoApply: boolean;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface OfferDetail {
  id: string;
  name: string;
  description: string | null;
  offerType: string;
  isActive: boolean;
  priority: number;
  validFrom: string;
  validUntil: string | null;
  applicableDays: string | null;
  applicableHours: string | null;
  applicableOrderTypes: string | null;
  minOrderAmount: number;
  maxDiscountAmount: number | null;
  newCustomersOnly: boolean;
  usageLimit: number | null;
  usageCount: number;
  perCustomerLimit: number;
  autoApply: boolean;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
  rules: OfferRule[];
  rewards: OfferReward[];
}

export interface OfferEvaluationContext {
  orderType: string;
  subtotal: number;
  customerPhone?: string | null;
  isNewCustomer?: boolean | null;
  hasManualDiscount: boolean;
  hasCoupon: boolean;
  hasItemDiscount?: boolean | null;
}

export interface OfferFilter {
  offerType?: string | null;
  isActive?: boolean | null;
  includeExpired?: boolean | null;
}

export interface OfferReward {
  id: string;
  offerId: string;
  rewardType: string;
  itemId: string | null;
  itemName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  discountType: string | null;
  discountValue: number | null;
  quantity: number;
  applyTo: string;
  createdAt: string;
}

export interface OfferRule {
  id: string;
  offerId: string;
  ruleType: string;
  itemId: string | null;
  itemName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  minQuantity: number;
  minAmount: number | null;
  ruleOrder: number;
  createdAt: string;
}

export interface OpenBottle {
  id: string;
  stockItemId: string;
  stockItemName: string | null;
  locationId: string;
  locationName: string | null;
  bottleSizeMl: number;
  openedAt: string;
  openedBy: string | null;
  initialMl: number;
  currentMl: number;
  status: string;
  closedAt: string | null;
  closedReason: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface OpenBottleFilter {
  locationId?: string | null;
  stockItemId?: string | null;
  status?: string | null;
}

export interface OpenBottleInput {
  remainingMl: number;
  notes?: string | null;
}

export interface OpenNewBottleInput {
  stockItemId: string;
  locationId: string;
  notes?: string | null;
}

export interface OpenOrderAtTable {
  id: string;
  orderNumber: string;
  orderTotal: number;
}

export interface OpenShiftInput {
  openingCash: number;
}

export interface OpeningBalanceItem {
  id: string;
  stockItemId: string;
  stockItemName: string;
  sku: string | null;
  unit: string;
  quantity: number;
  unitCost: number;
  totalValue: number;
  locationName: string | null;
  createdBy: string | null;
  createdAt: string;
  isLiquor: boolean;
}

export interface OpeningBalanceReport {
  items: OpeningBalanceItem[];
  summary: OpeningBalanceSummary;
}

export interface OpeningBalanceSummary {
  totalItems: number;
  totalValue: number;
}

export interface OpeningStockImportResult {
  success: boolean;
  imported: number;
  totalValue: number;
  errors: string[];
}

export interface OpeningStockRow {
  name: string;
  sku?: string | null;
  unitName: string;
  quantity: number;
  costPerUnit: number;
  locationName?: string | null;
  batchNumber?: string | null;
  batchExpiryDate?: string | null;
}

export interface Order {
  id: string;
  orderNumber: string;
  orderType: string;
  status: string;
  paymentMode: string | null;
  tableNumber: string | null;
  customerId: string | null;
  customerName: string | null;
  customerPhone: string | null;
  customerGstin: string | null;
  subtotal: number;
  taxAmount: number;
  cgstAmount: number;
  sgstAmount: number;
  discountAmount: number;
  discountType: string | null;
  discountReason: string | null;
  couponId: string | null;
  couponCode: string | null;
  offerDiscountAmount: number;
  offerId: string | null;
  loyaltyPointsRedeemed: number;
  loyaltyRedemptionAmount: number;
  loyaltyPointsEarned: number;
  loyaltyPointsReversed: number;
  loyaltyAmountRestored: number;
  serviceCharge: number;
  packagingCharge: number;
  serviceChargeOverride: number | null;
  serviceChargeOverrideReason: string | null;
  packagingChargeOverride: number | null;
  packagingChargeOverrideReason: string | null;
  roundOff: number;
  grandTotal: number;
  vatAmount: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  notes: string | null;
  cancelReason: string | null;
  createdBy: string | null;
  terminalId: string | null;
  version: number;
  synced: boolean;
  syncedAt: string | null;
  pickedUpAt: string | null;
  createdAt: string;
  updatedAt: string;
  source: string;
  tokenNumber: number | null;
  reservationId: string | null;
  scRefunded: boolean;
  pkgRefunded: boolean;
  covers?: number;
  aggregatorPlatform?: string;
  aggregatorOrderNumber?: string;
  shiftId?: string;
  billingTaxInclusive?: boolean;
  billingLiquorVatRate?: number;
  billingServiceChargeType?: string;
  billingServiceChargePercent?: number;
  billingServiceChargeAmount?: number;
  billingApplyScDineIn?: boolean;
  billingApplyScTakeaway?: boolean;
  billingApplyScDelivery?: boolean;
  billingPackagingCharge?: number;
  billingApplyPkgDineIn?: boolean;
  billingApplyPkgTakeaway?: boolean;
  billingApplyPkgDelivery?: boolean;
  billingSkipTaxForAggregators?: boolean;
  billingDefaultGstRate?: number;
  billingTaxRegime?: string;
  billingVatRate?: number;
  billingVatReducedRate?: number;
  billingStateTaxRate?: number;
  billingCityTaxRate?: number;
  billingCountyTaxRate?: number;
  billingAlcoholAdditionalTaxRate?: number;
  businessDate: string | null;
  paymentLocked: boolean;
  invoiceSerial?: string;
  invoiceDate?: string;
}

export interface OrderItem {
  id: string;
  orderId: string;
  itemId: string;
  itemName: string;
  variantId: string | null;
  variantName: string | null;
  quantity: number;
  unitPrice: number;
  taxRate: number;
  discountPercent: number;
  discountAmount: number;
  isComp: boolean;
  compReason: string | null;
  totalPrice: number;
  isLiquor: boolean;
  notes: string | null;
  hsnCode: string | null;
  refundedQty: number;
  status: string;
  createdAt: string;
  foodCost: number | null;
}

export interface OrderItemView {
  id: string;
  orderId: string;
  itemId: string;
  itemName: string;
  variantId: string | null;
  variantName: string | null;
  quantity: number;
  unitPrice: number;
  taxRate: number;
  discountPercent: number;
  discountAmount: number;
  isComp: boolean;
  compReason: string | null;
  totalPrice: number;
  notes: string | null;
  refundedQty: number;
  status: string;
  createdAt: string;
  addonIds: string[];
  addonNames: string[];
  kotNumber?: string;
}

export interface OrderTypeSales {
  orderType: string;
  count: number;
  amount: number;
}

export interface OutstandingAccount {
  customerId: string;
  customerName: string;
  customerPhone: string;
  creditBalance: number;
  creditLimit: number;
  lastChargeAt: string | null;
  lastPaymentAt: string | null;
  daysSinceLastPayment: number | null;
  isActive: boolean;
}

export interface OverpaidOrder {
  orderId: string;
  orderNumber: string;
  grandTotal: number;
  totalPaid: number;
  overpaid: number;
}

export interface OverrideChargeInput {
  chargeType: string;
  overrideAmount: number;
  reason?: string | null;
  managerPin?: string | null;
}

export type PaperWidth = 'width58mm' | 'width80mm';

export interface PartialRefundInput {
  reason: string;
  managerPin: string;
  items: PartialRefundItem[];
  reasonCode?: string | null;
  refundServiceCharge?: boolean | null;
  refundPackagingCharge?: boolean | null;
  refundMethod?: string | null;
}

export interface PartialRefundItem {
  orderItemId: string;
  quantity: number;
}

export interface PartialRefundResult {
  order: Order;
  refundAmount: number;
  refundType: string;
  creditNote: CreditNote;
  refundedItems: RefundedItem[];
  paymentRefunds: PaymentRefund[];
  wastageRecorded: boolean;
  refundedServiceCharge: number;
  refundedPackagingCharge: number;
}

export interface Payment {
  id: string;
  orderId: string;
  amount: number;
  paymentMethod: string;
  referenceNumber: string | null;
  status: string;
  receivedAmount: number | null;
  changeAmount: number | null;
  idempotencyKey: string | null;
  gatewayName: string | null;
  cardLastFour: string | null;
  cardType: string | null;
  cardNetwork: string | null;
  bankReference: string | null;
  authorizationCode: string | null;
  shiftId: string | null;
  createdAt: string;
  terminalId: string | null;
  drawerShiftId?: string;
}

export interface PaymentMethodSales {
  method: string;
  count: number;
  amount: number;
  refunded: number;
  net: number;
}

export interface PaymentRefund {
  id: string;
  originalPaymentId: string;
  orderId: string;
  creditNoteId: string | null;
  amount: number;
  reason: string;
  refundMethod: string;
  authorizedBy: string | null;
  authorizedByName: string | null;
  status: string;
  terminalId: string | null;
  createdAt: string;
  refundType: string;
  cgstRefunded: number;
  sgstRefunded: number;
  vatRefunded: number;
  roundOff: number;
  drawerShiftId?: string;
}

export interface PaymentSummary {
  orderId: string;
  grandTotal: number;
  totalPaid: number;
  remaining: number;
  isFullyPaid: boolean;
  byMethod: Record<string, number>;
  overpaid: number;
}

export interface PayoutImportResult {
  importedCount: number;
}

export interface PayoutRowInput {
  platformOrderId: string;
  orderDate?: string | null;
  orderAmount: number;
  commissionAmount: number;
  payoutAmount: number;
  otherDeductions: number;
  rawData?: string | null;
  rowNumber?: number | null;
}

export interface PeriodChange {
  orders: number;
  revenue: number;
  averageOrderValue: number;
  itemsSold: number;
}

export interface PeriodClosingStock {
  stockItemId: string;
  name: string;
  quantity: number;
  costPerUnit: number;
  totalValue: number;
}

export interface PeriodSummary {
  totalOrders: number;
  grossSales: number;
  netSales: number;
  discounts: number;
  taxes: number;
  vat: number;
  averageOrderValue: number;
  itemsSold: number;
}

export interface Permission {
  id: string;
  code: string;
  category: string;
  name: string;
  description: string | null;
}

export interface PhysicalCount {
  id: string;
  countDate: string;
  countTime: string;
  locationId: string;
  locationName: string | null;
  status: string;
  countedBy: string;
  completedAt: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
  items: PhysicalCountItem[];
}

export interface PhysicalCountHistoryFilter {
  locationId?: string | null;
  status?: string | null;
  limit?: number | null;
}

export interface PhysicalCountItem {
  id: string;
  physicalCountId: string;
  stockItemId: string;
  stockItemName: string | null;
  openBottleId: string | null;
  countType: string;
  sealedCount: number;
  tenthsLevel: number | null;
  actualMl: number | null;
  theoreticalMl: number;
  varianceMl: number | null;
  varianceValue: number | null;
  notes: string | null;
  createdAt: string;
}

export interface PhysicalCountSummary {
  count: PhysicalCount;
  totalItemsCounted: number;
  totalVarianceMl: number;
  totalVarianceValue: number;
  shortageItems: PhysicalCountItem[];
  surplusItems: PhysicalCountItem[];
}

export interface PinLoginInput {
  username: string;
  pin: string;
}

export interface PointsExpiryCandidate {
  id: string;
  name: string;
  phone: string;
  loyaltyPoints: number;
  lastLoyaltyActivityAt: string | null;
  monthsInactive: number;
}

export interface PointsExpiryResult {
  customersProcessed: number;
  customersExpired: number;
  customersSkipped: number;
  totalPointsExpired: number;
  results: CustomerPointsExpiry[];
}

export interface PointsPreview {
  orderId: string;
  basePoints: number;
  multiplier: number;
  bonusPoints: number;
  totalPoints: number;
  tierName: string;
}

export interface PrimaryCandidate {
  terminalId: string;
  terminalName: string;
  address: string;
  port: number;
}

export interface PrintRelayStatus {
  running: boolean;
  port: number;
  activeConnections: number;
  totalJobs: number;
  lastError: string | null;
}

export interface PrintResult {
  success: boolean;
  error: string | null;
  queuedForRetry: boolean;
}

export interface PrinterConfig {
  name: string;
  connectionType: ConnectionType;
  address: string;
  paperWidth: PaperWidth;
  station?: string | null;
  isActive: boolean;
}

export interface PrinterInfo {
  name: string;
  connectionType: ConnectionType;
  isOnline: boolean;
}

export interface PrinterSettings {
  billPrinter: string | null;
  kotPrinter: string | null;
  billPaperWidth: string;
  kotPaperWidth: string;
  counterPrinter: string | null;
  counterPaperWidth: string | null;
  stationPrinters: StationPrinter[];
  printRelayEnabled: boolean;
  printRelayPort: number;
}

export interface PriorPeriodAdjustment {
  creditNoteNumber: string;
  originalOrderNumber: string;
  originalInvoiceDate: string;
  totalAmount: number;
  reason: string;
  createdAt: string;
}

export interface PriorPeriodAdjustments {
  adjustments: PriorPeriodAdjustment[];
  totalCount: number;
  totalAmount: number;
}

export interface PurchaseOrder {
  id: string;
  poNumber: string;
  supplierId: string;
  supplierName: string | null;
  status: string;
  orderDate: string;
  expectedDate: string | null;
  receivedDate: string | null;
  subtotal: number;
  taxAmount: number;
  discountAmount: number;
  total: number;
  notes: string | null;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
  totalOrdered: number;
  totalReceived: number;
  shortageAmount: number;
  lineUnit: string | null;
  lineCount: number;
  linesReceived: number;
}

export interface PurchaseOrderDetail {
  id: string;
  poNumber: string;
  supplierId: string;
  supplierName: string | null;
  status: string;
  orderDate: string;
  expectedDate: string | null;
  receivedDate: string | null;
  subtotal: number;
  taxAmount: number;
  discountAmount: number;
  total: number;
  notes: string | null;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
  totalOrdered: number;
  totalReceived: number;
  shortageAmount: number;
  lineUnit: string | null;
  lineCount: number;
  linesReceived: number;
  items: PurchaseOrderItem[];
}

export interface PurchaseOrderItem {
  id: string;
  purchaseOrderId: string;
  stockItemId: string;
  stockItemName: string | null;
  stockItemUnit: string | null;
  orderedQuantity: number;
  receivedQuantity: number;
  unitCost: number;
  taxRate: number;
  totalCost: number;
  notes: string | null;
}

export interface ReasonTotal {
  reason: string;
  count: number;
  totalAmount: number;
}

export interface ReceivePOItemInput {
  itemId: string;
  receivedQuantity: number;
  batchNumber?: string | null;
  batchExpiryDate?: string | null;
}

export interface RecentOrder {
  id: string;
  orderNumber: string;
  orderType: string;
  status: string;
  grandTotal: number;
  tableNumber: string | null;
  createdAt: string;
}

export interface RecipeCosting {
  menuItemId: string;
  menuItemName: string;
  menuItemPrice: number;
  ingredients: RecipeIngredient[];
  totalFoodCost: number;
  foodCostPercent: number;
  warning?: string;
}

export interface RecipeIngredient {
  id: string;
  menuItemId: string | null;
  addonId: string | null;
  stockItemId: string;
  stockItemName: string | null;
  stockItemUnit: string | null;
  quantity: number;
  unit: string;
  notes: string | null;
}

export interface RecipeIngredientInput {
  stockItemId: string;
  quantity: number;
  unit: string;
  notes?: string | null;
}

export interface ReconciliationDetail {
  reconciliation: AggregatorReconciliation;
  results: SyncAggregatorReconResult[];
}

export interface RecordAdjustmentInput {
  stockItemId: string;
  newQuantity: number;
  locationId: string;
  reason: string;
  notes?: string | null;
  createdBy?: string | null;
  idempotencyKey: string;
}

export interface RecordCreditPaymentInput {
  customerId: string;
  amount: number;
  paymentMethod: string;
  referenceNumber?: string | null;
  notes?: string | null;
  idempotencyKey: string;
}

export interface RecordFoodWastageInput {
  stockItemId: string;
  locationId: string;
  categoryId: string;
  quantity: number;
  reason: string;
  notes?: string | null;
  photoPath?: string | null;
}

export interface RecordPhysicalCountItemInput {
  physicalCountId: string;
  stockItemId: string;
  openBottleId?: string | null;
  countType: string;
  sealedCount?: number | null;
  tenthsLevel?: number | null;
  notes?: string | null;
}

export interface RecordSettlementInput {
  settlementDate: string;
  paymentMethod: string;
  gatewayName?: string | null;
  settledAmount: number;
  gatewayFees: number;
  bankReference?: string | null;
  notes?: string | null;
  status?: string | null;
  warningsAcknowledged?: string[] | null;
}

export interface RecordStockInInput {
  stockItemId: string;
  quantity: number;
  locationId: string;
  unitCost?: number | null;
  reason: string;
  referenceType?: string | null;
  referenceId?: string | null;
  notes?: string | null;
  createdBy?: string | null;
  idempotencyKey: string;
  batchNumber?: string | null;
  batchExpiryDate?: string | null;
}

export interface RecordStockOutInput {
  stockItemId: string;
  quantity: number;
  locationId: string;
  reason: string;
  notes?: string | null;
  createdBy?: string | null;
  idempotencyKey: string;
}

export interface RecordTransferInput {
  stockItemId: string;
  quantity: number;
  fromLocationId: string;
  toLocationId: string;
  notes?: string | null;
  createdBy?: string | null;
  idempotencyKey: string;
}

export interface RecordWastageInput {
  stockItemId: string;
  openBottleId?: string | null;
  locationId: string;
  wastageType: string;
  quantityMl: number;
  quantityBottles?: number | null;
  reason: string;
  notes?: string | null;
  photoPath?: string | null;
}

export interface RedemptionCheckInput {
  customerId: string;
  pointsToRedeem: number;
  orderGrandTotal: number;
}

export interface RedemptionEligibility {
  eligible: boolean;
  availablePoints: number;
  maxRedeemablePoints: number;
  actualPointsToRedeem: number;
  discountAmount: number;
  reason: string | null;
}

export interface RefundMethodTotal {
  refundMethod: string;
  count: number;
  totalAmount: number;
}

export interface RefundOrderInput {
  reason: string;
  managerPin: string;
  reasonCode?: string | null;
  refundMethod?: string | null;
}

export interface RefundOrderResult {
  order: Order;
  paymentsCancelled: number;
  refundAmount: number;
  tableReleased: boolean;
  wastageRecorded: boolean;
  creditNote: CreditNote | null;
  paymentRefunds: PaymentRefund[];
}

export interface RefundPreview {
  refundAmount: number;
  paymentRefunds: PaymentRefund[];
}

export interface RefundPreviewInput {
  items?: PartialRefundItem[];
  refundServiceCharge?: boolean | null;
  refundPackagingCharge?: boolean | null;
  refundMethod?: string | null;
}

export interface RefundedItem {
  orderItemId: string;
  itemName: string;
  variantName: string | null;
  quantity: number;
  unitPrice: number;
  taxRate: number;
  subtotal: number;
  taxAmount: number;
  total: number;
  isLiquor: boolean;
}

export interface RefusedChange {
  origin: string;
  seq: number;
  orderId: string | null;
  orderNumber: string | null;
  reason: string;
  refusedAt: string;
}

export interface ReorderSpecialInstructionsInput {
  ids: string[];
}

export interface Reservation {
  id: string;
  tableId: string | null;
  customerName: string;
  customerPhone: string;
  partySize: number;
  reservationDate: string;
  reservationTime: string;
  status: string;
  specialRequests: string | null;
  notes: string | null;
  confirmedAt: string | null;
  seatedAt: string | null;
  completedAt: string | null;
  cancelledAt: string | null;
  cancelReason: string | null;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ReservationDay {
  date: string;
  total: number;
  completed: number;
  noShow: number;
  cancelled: number;
}

export interface ReservationDayCount {
  day: string;
  count: number;
}

export interface ReservationHourCount {
  hour: string;
  count: number;
}

export interface ReservationReasonCount {
  reason: string;
  count: number;
}

export interface ReservationReport {
  startDate: string;
  endDate: string;
  totalReservations: number;
  byStatus: ReservationStatusCount[];
  noShowRate: number;
  cancellationRate: number;
  avgPartySize: number;
  byHour: ReservationHourCount[];
  byDayOfWeek: ReservationDayCount[];
  topCancelReasons: ReservationReasonCount[];
  dailyBreakdown: ReservationDay[];
}

export interface ReservationStatusCount {
  status: string;
  count: number;
}

export interface ReservationView {
  id: string;
  tableId: string | null;
  tableNumber: string | null;
  section: string | null;
  customerName: string;
  customerPhone: string;
  partySize: number;
  reservationDate: string;
  reservationTime: string;
  status: string;
  specialRequests: string | null;
  notes: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ReversePOReceiptInput {
  purchaseOrderId: string;
  items: ReversePOReceiptItemInput[];
  managerPin: string;
  idempotencyKey: string;
}

export interface ReversePOReceiptItemInput {
  poItemId: string;
  quantity: number;
  reason: string;
}

export interface ReversePOReceiptResult {
  itemsReversed: number;
  totalQuantityReversed: number;
}

export interface Role {
  id: string;
  name: string;
  description: string | null;
  isSystem: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface RoleWithPermissions {
  role: Role;
  permissions: Permission[];
}

export interface SalesComparison {
  currentPeriod: PeriodSummary;
  previousPeriod: PeriodSummary | null;
  lastWeek: PeriodSummary | null;
  lastMonth: PeriodSummary | null;
  vsPrevious: PeriodChange | null;
  vsLastWeek: PeriodChange | null;
  vsLastMonth: PeriodChange | null;
}

export interface SalesHeatmap {
  startDate: string;
  endDate: string;
  cells: HeatmapCell[];
  maxAmount: number;
  maxOrders: number;
  totalDays: number;
}

export interface SalesReport {
  startDate: string;
  endDate: string;
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  grossSales: number;
  subtotal: number;
  discounts: number;
  manualDiscounts: number;
  offerDiscounts: number;
  netSales: number;
  taxCollected: number;
  averageOrderValue: number;
  serviceChargeCollected: number;
  packagingChargeCollected: number;
  vatCollected: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  byPaymentMethod: PaymentMethodSales[];
  byOrderType: OrderTypeSales[];
  byCategory: CategorySales[];
  dailyBreakdown: DailySales[];
}

export interface SaveCashDeclarationInput {
  date: string;
  denominations: string;
  declaredTotal: number;
  expectedCash: number;
  variance: number;
  notes?: string | null;
}

export interface SaveDrinkRecipeInput {
  id?: string | null;
  menuItemId: string;
  variantId?: string | null;
  consumptionType: string;
  ingredients: DrinkRecipeIngredientInput[];
}

export interface SeatReservationInput {
  tableId?: string | null;
}

export interface SectionPeakHour {
  section: string;
  hour: number;
  orderCount: number;
  amount: number;
}

export interface SectionPerformance {
  section: string;
  totalTables: number;
  totalOrders: number;
  totalRevenue: number;
  averageOrderValue: number;
  averageDiningDurationMins: number;
  revenuePerTable: number;
}

export interface SectionSummary {
  section: string;
  total: number;
  available: number;
  occupied: number;
  reserved: number;
  blocked: number;
}

export interface SendToKitchenInput {
  orderId?: string | null;
  order?: CreateOrderInput | null;
  orderKey?: string | null;
  items: AddOrderItemInput[];
  orderItemIds?: string[] | null;
}

export type ServiceState = 'starting' | 'running' | 'failed';

export interface ServiceStatus {
  service: string;
  name: string;
  state: ServiceState;
  port: number;
  cause: string | null;
  advice: string | null;
  failedTries: number;
  retrySeconds: number | null;
}

export interface SetBarTransferCursorInput {
  cursorId: number;
}

export interface SetLocationStockInput {
  stockItemId: string;
  locationId: string;
  quantity: number;
  minimumStock?: number | null;
}

export interface SetPinInput {
  pin: string;
}

export interface Settings {
  id: number;
  appName: string;
  restaurantName: string;
  address: string | null;
  phone: string | null;
  gstNumber: string | null;
  fssaiNumber: string | null;
  currency: string;
  locale: string;
  taxInclusive: boolean;
  serviceChargeType: string;
  serviceChargePercent: number;
  serviceChargeAmount: number;
  applyServiceChargeDineIn: boolean;
  applyServiceChargeTakeaway: boolean;
  applyServiceChargeDelivery: boolean;
  packagingCharge: number;
  applyPackagingChargeDineIn: boolean;
  applyPackagingChargeTakeaway: boolean;
  applyPackagingChargeDelivery: boolean;
  roundOffTo: number;
  billPrefix: string;
  kotPrefix: string;
  printerBill: string | null;
  printerKot: string | null;
  billPaperWidth: string | null;
  kotPaperWidth: string | null;
  requirePinForVoid: boolean;
  requirePinForRefund: boolean;
  maxDiscountPercent: number;
  maxDiscountAmount: number;
  discountApprovalThreshold: number;
  enableDineIn: boolean;
  enableTakeaway: boolean;
  enableDelivery: boolean;
  autoDeductionEnabled: boolean;
  lowStockAlertEnabled: boolean;
  kdsWarningThreshold: number;
  kdsOverdueThreshold: number;
  kdsHeartbeatInterval: number;
  kdsInactivityTimeout: number;
  kdsMaxConnections: number;
  kotReadySoundEnabled: boolean;
  kotAutoCompleteMinutes: number;
  loyaltyEnabled: boolean;
  pointsPerRupee: number;
  redemptionRate: number;
  maxRedemptionPercent: number;
  pointsExpiryMonths: number;
  waiterCanProcessPayment: boolean;
  cashierDiscountLimitPercent: number;
  kitchenCanViewInventory: boolean;
  requirePinForComp: boolean;
  autoExportEnabled: boolean;
  autoExportPath: string | null;
  autoExportFormats: string;
  autoExportReports: string;
  warnKotNotReady: boolean;
  requireGstinForPayment: boolean;
  requireReceiptPrint: boolean;
  stateCode: string | null;
  sacCode: string | null;
  billFooterText: string | null;
  skipTaxForAggregators: boolean;
  liquorVatRate: number;
  defaultGstRate: number;
  foodWastageDailyThreshold: number;
  wastageThresholdSpillage: number;
  wastageThresholdBreakage: number;
  wastageThresholdComp: number;
  wastageThresholdTasting: number;
  wastageThresholdExpired: number;
  wastageThresholdOther: number;
  tokenSlipEnabled: boolean;
  tokenSlipMode: string;
  tokenSlipForTakeaway: boolean;
  tokenSlipForDelivery: boolean;
  tokenSlipForDineIn: boolean;
  printerCounter: string | null;
  counterPaperWidth: string | null;
  autoLockTimeoutMinutes: number;
  printPreviewEnabled: boolean;
  upiId: string | null;
  upiQrOnBill: boolean;
  backupEnabled: boolean;
  backupFolderPath: string | null;
  backupRetentionCount: number;
  backupIntervalHours: number;
  lastBackupAt: string | null;
  lastBackupError: string | null;
  backupConsecutiveFailures: number;
  restaurantUid: string | null;
  defaultLoginMode: string;
  showAggregatorButton: boolean;
  autoPrintZReport: boolean;
  shiftsEnabled: boolean;
  reservationDurationMinutes: number;
  reservationBufferMinutes: number;
  autoNoShowEnabled: boolean;
  noShowGraceMinutes: number;
  maxReservationsPerSlot: number;
  avgTableTurnoverMinutes: number;
  taxRegime: string;
  vatRate: number;
  vatReducedRate: number;
  stateTaxRate: number;
  cityTaxRate: number;
  countyTaxRate: number;
  alcoholAdditionalTaxRate: number;
  taxIdentificationNumber: string;
  taxRegion: string;
  creditEnabled: boolean;
  defaultCreditLimit: number;
  businessDayStartHour: number;
  autoReorderEnabled: boolean;
  reorderQuantityMultiplier: number;
  settlementFeeWarnPctDirect: number;
  settlementFeeWarnPctAggregator: number;
  settlementDiffWarnPctDirect: number;
  settlementDiffWarnPctAggregator: number;
  cardNetworks: string;
}

export interface SettlementRecord {
  id: string;
  settlementDate: string;
  paymentMethod: string;
  gatewayName: string | null;
  posAmount: number;
  settledAmount: number;
  gatewayFees: number;
  difference: number;
  status: string;
  bankReference: string | null;
  notes: string | null;
  settledBy: string | null;
  settledByName: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
  warningsAcknowledged: string | null;
  expectedFees: number | null;
  expectedFeeBreakdown: string | null;
}

export interface SettlementReport {
  startDate: string;
  endDate: string;
  summary: SettlementSummary;
  lines: SettlementReportRow[];
  gateways: string[];
}

export interface SettlementReportRow {
  settlementDate: string;
  paymentMethod: string;
  gatewayName: string | null;
  txnCount: number;
  posAmount: number;
  settledAmount: number | null;
  gatewayFees: number | null;
  difference: number | null;
  status: string;
  bankReference: string | null;
  notes: string | null;
  recordId: string | null;
  settledByName: string | null;
  warningsAcknowledged: string | null;
  expectedFees: number | null;
  expectedFeeBreakdown: string | null;
}

export interface SettlementSaveResult {
  record: SettlementRecord;
  warnings: SettlementWarning[];
  saved: boolean;
}

export interface SettlementSummary {
  totalPosAmount: number;
  totalSettledAmount: number;
  totalGatewayFees: number;
  totalDifference: number;
  pendingCount: number;
  settledCount: number;
  disputedCount: number;
  avgFeePercent: number;
  flaggedCount: number;
  totalExpectedFees: number;
  feeDeviation: number;
}

export interface SettlementValidation {
  posAmount: number;
  difference: number;
  warnings: SettlementWarning[];
  expectedFees: number | null;
  expectedFeeBreakdown: string | null;
  txnCount: number;
}

export interface SettlementWarning {
  code: string;
  message: string;
}

export interface SetupStatus {
  setupCompleted: boolean;
}

export interface SetupWizardInput {
  restaurantName: string;
  address?: string | null;
  phone?: string | null;
  gstNumber?: string | null;
  fssaiNumber?: string | null;
  displayName: string;
  username: string;
  password: string;
  pin: string;
  managerPin: string;
  keepSampleData: boolean;
  terminalName?: string | null;
}

export interface SetupWizardResult {
  setupCompleted: boolean;
  recoveryKey: string;
}

export interface Shift {
  id: string;
  userId: string;
  userName: string;
  startAt: string;
  endAt: string | null;
  openingCash: number;
  closingCash: number | null;
  expectedCash: number | null;
  cashVariance: number | null;
  status: string;
  notes: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
  businessDate: string;
}

export interface ShiftSummary {
  shift: Shift;
  totalOrders: number;
  totalSales: number;
  cashSales: number;
  cardSales: number;
  upiSales: number;
  otherSales: number;
  discountTotal: number;
  refundTotal: number;
  cashInTotal: number;
  cashOutTotal: number;
  cashRefundTotal: number;
  takenByMethod: Record<string, number>;
  refundedByMethod: Record<string, number>;
}

export interface SkippedMapping {
  mappingId: string;
  reason: string;
}

export interface SpecialInstruction {
  id: string;
  label: string;
  isDefault: boolean;
  sortOrder: number;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface SplitTableInput {
  tableId: string;
  orderItemIds: string[];
  targetTableId?: string | null;
}

export interface SplitTableResult {
  originalOrder: Order;
  newOrder: Order;
}

export interface StaffAttendanceEntry {
  userId: string;
  displayName: string;
  role: string;
  totalSessions: number;
  totalHours: number;
  firstLogin: string | null;
  lastActivity: string | null;
  daysActive: number;
}

export interface StaffAttendanceSummary {
  startDate: string;
  endDate: string;
  staff: StaffAttendanceEntry[];
  totalStaffActive: number;
  totalSessions: number;
  totalHours: number;
}

export interface StaleKotCompletion {
  completedCount: number;
  completedKotIds: string[];
}

export interface StartPhysicalCountInput {
  locationId: string;
  notes?: string | null;
}

export interface StationLocationMapping {
  id: string;
  station: string;
  locationId: string;
  locationName: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface StationMetric {
  station: string;
  completedCount: number;
  avgTicketTimeMins: number;
}

export interface StationPrinter {
  station: string;
  address: string;
  paperWidth: string;
  isActive: boolean;
  counterAddress: string | null;
  counterPaperWidth: string | null;
}

export interface StockAlert {
  id: string;
  stockItemId: string;
  stockItemName: string | null;
  alertType: string;
  message: string;
  thresholdValue: number | null;
  currentValue: number | null;
  isRead: boolean;
  isResolved: boolean;
  resolvedAt: string | null;
  resolvedBy: string | null;
  createdAt: string;
}

export interface StockDriftRow {
  stockItemId: string;
  stockItemName: string;
  aggregateStock: number;
  locationTotal: number;
  drift: number;
}

export interface StockItem {
  id: string;
  name: string;
  sku: string | null;
  unit: string;
  currentStock: number;
  minimumStock: number;
  costPerUnit: number;
  supplierId: string | null;
  supplierName: string | null;
  expiryDate: string | null;
  storageLocation: string | null;
  notes: string | null;
  isActive: boolean;
  isLowStock: boolean;
  isLiquor: boolean;
  bottleSizeMl: number | null;
  defaultPegMl: number | null;
  currentOpenBottles: number;
  currentSealedBottles: number;
  alcoholPercentage: number | null;
  openBottlesTotalMl: number | null;
  alertsEnabled: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface StockItemCreationResult {
  created: BarTransferItemMapping[];
  skipped: SkippedMapping[];
}

export interface StockItemFilter {
  search?: string | null;
  supplierId?: string | null;
  lowStockOnly?: boolean | null;
  isActive?: boolean | null;
  isLiquor?: boolean | null;
}

export interface StockMovement {
  id: string;
  stockItemId: string;
  stockItemName: string | null;
  movementType: string;
  quantity: number;
  unitCost: number | null;
  referenceType: string | null;
  referenceId: string | null;
  fromOutlet: string | null;
  toOutlet: string | null;
  locationId: string | null;
  locationName: string | null;
  reason: string | null;
  notes: string | null;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  bottleSizeMl: number | null;
  permitNumber: string | null;
  invoiceNumber: string | null;
  batchNumber: string | null;
  batchExpiryDate: string | null;
  createdByName: string | null;
  referenceNumber: string | null;
}

export interface StockMovementFilter {
  stockItemId?: string | null;
  movementType?: string | null;
  locationId?: string | null;
  dateFrom?: string | null;
  dateTo?: string | null;
  offset?: number | null;
  limit?: number | null;
  batchNumber?: string | null;
}

export interface StockMovementPage {
  movements: StockMovement[];
  totalCount: number;
}

export interface StockMovementReport {
  movements: StockMovementReportRow[];
  summary: StockMovementSummary;
}

export interface StockMovementReportRow {
  id: string;
  stockItemId: string;
  stockItemName: string;
  sku: string | null;
  unit: string;
  movementType: string;
  quantity: number;
  unitCost: number;
  totalValue: number;
  reason: string | null;
  notes: string | null;
  createdBy: string | null;
  createdAt: string;
  isLiquor: boolean;
  bottleSizeMl: number | null;
  sealedQty: number | null;
  openQty: number | null;
  openMl: number | null;
}

export interface StockMovementSummary {
  totalIn: number;
  totalOut: number;
  totalAdjustments: number;
  totalWastage: number;
  totalTransfers: number;
  netChange: number;
  valueIn: number;
  valueOut: number;
  valueWastage: number;
}

export interface StorageLocation {
  id: string;
  name: string;
  description: string | null;
  isActive: boolean;
  displayOrder: number;
  createdAt: string;
  updatedAt: string;
}

export interface Supplier {
  id: string;
  name: string;
  contactPerson: string | null;
  phone: string | null;
  email: string | null;
  address: string | null;
  gstNumber: string | null;
  paymentTerms: string | null;
  notes: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface SupplierPerformanceReport {
  suppliers: SupplierPerformanceRow[];
  totalSuppliers: number;
  totalSpend: number;
  avgOnTimePercent: number;
}

export interface SupplierPerformanceRow {
  supplierId: string;
  supplierName: string;
  poCount: number;
  totalSpend: number;
  onTimeCount: number;
  onTimePercent: number;
  avgLeadDays: number;
}

export interface SyncAggregatorReconResult {
  id: string;
  reconciliationId: string;
  payoutRowId: string | null;
  orderId: string | null;
  aggregatorOrderId: string | null;
  platformOrderId: string | null;
  matchStatus: string;
  csvOrderAmount: number | null;
  csvCommission: number | null;
  csvPayout: number | null;
  posOrderAmount: number | null;
  posCommission: number | null;
  amountDifference: number;
  commissionDifference: number;
  payoutDifference: number;
  resolutionStatus: string;
  disputeReason: string | null;
  resolutionNotes: string | null;
  resolvedBy: string | null;
  resolvedByName: string | null;
  resolvedAt: string | null;
  createdAt: string;
}

export interface SyncBottlePour {
  id: string;
  openBottleId: string;
  orderItemId: string | null;
  quantityMl: number;
  pourType: string;
  balanceAfterMl: number;
  createdBy: string | null;
  createdAt: string;
}

export interface SyncKotCancellation {
  id: string;
  kotId: string;
  orderId: string;
  reason: string;
  cancelledBy: string | null;
  cancelledByName: string | null;
  authLevel: string;
  itemsCancelled: number;
  amountImpact: number;
  terminalId: string | null;
  createdAt: string;
}

export interface SyncKotStatusChange {
  id: string;
  kotId: string;
  orderId: string;
  oldStatus: string;
  newStatus: string;
  changedBy: string | null;
  changedByName: string | null;
  reason: string | null;
  terminalId: string | null;
  createdAt: string;
}

export interface SyncState {
  status: ConnectionState;
  config: TerminalConfig;
  connectedClients: number;
  queuedMessages: number;
  lastSyncAt: string | null;
  error: string | null;
  changesBehind: number;
  refusedChanges: RefusedChange[];
  olderReleases: string[];
}

export interface SyncTableOperationsAudit {
  id: string;
  operationType: string;
  details: string | null;
  performedBy: string | null;
  performedByName: string | null;
  reason: string | null;
  terminalId: string | null;
  createdAt: string;
}

export interface Table {
  id: string;
  tableNumber: string;
  section: string;
  capacity: number;
  status: string;
  currentOrderId: string | null;
  occupiedAt: string | null;
  notes: string | null;
  covers: number | null;
  createdAt: string;
  updatedAt: string;
}

export interface TableLock {
  id: string;
  tableId: string;
  terminalId: string;
  orderId: string | null;
  captainUserId?: string;
  lockedAt: string;
  expiresAt: string;
}

export interface TableLockResult {
  success: boolean;
  lock: TableLock | null;
  heldBy: string | null;
  reason: string | null;
}

export interface TableLockView {
  id: string;
  tableId: string;
  terminalId: string;
  orderId: string | null;
  captainUserId?: string;
  captainName?: string;
  holderName: string;
  lockedAt: string;
  expiresAt: string;
}

export interface TablePerformance {
  tableId: string;
  tableNumber: string;
  section: string;
  totalOrders: number;
  totalRevenue: number;
  averageOrderValue: number;
  averageCovers: number;
  turnoverCount: number;
  averageDiningDurationMins: number;
}

export interface TableReport {
  startDate: string;
  endDate: string;
  tables: TablePerformance[];
  sections: SectionPerformance[];
  peakHours: HourlySalesRow[];
  sectionPeakHours: SectionPeakHour[];
}

export interface TableStatusView {
  id: string;
  tableNumber: string;
  section: string;
  capacity: number;
  status: string;
  currentOrderId: string | null;
  occupiedAt: string | null;
  notes: string | null;
  covers: number | null;
  createdAt: string;
  updatedAt: string;
  orderNumber: string | null;
  orderTotal: number | null;
  needsRepayment: boolean;
  openOrderCount?: number;
  openOrders: OpenOrderAtTable[];
}

export interface TaxComponentTotal {
  componentCode: string;
  componentName: string;
  rate: number;
  totalTaxable: number;
  totalAmount: number;
}

export interface TaxDayRow {
  date: string;
  taxableAmount: number;
  taxCollected: number;
  vatCollected: number;
  cnTax: number;
  cnVat: number;
}

export interface TaxRateRow {
  taxRate: number;
  taxableAmount: number;
  cgst: number;
  sgst: number;
  totalTax: number;
  orderCount: number;
}

export interface TaxReportExtended {
  startDate: string;
  endDate: string;
  totalTaxableAmount: number;
  totalTax: number;
  totalCgst: number;
  totalSgst: number;
  totalVat: number;
  cnTaxable: number;
  cnTax: number;
  cnCgst: number;
  cnSgst: number;
  cnVat: number;
  byTaxRate: TaxRateRow[];
  dailyBreakdown: TaxDayRow[];
  taxRegime: string;
  taxComponents: TaxComponentTotal[];
}

export interface TaxSummary {
  gstTaxable: number;
  vatTaxable: number;
  totalTax: number;
  cgst: number;
  sgst: number;
  vat: number;
  cnGstTaxable: number;
  cnVatTaxable: number;
  cnTax: number;
  cnCgst: number;
  cnSgst: number;
  cnVat: number;
  taxRegime: string;
  taxComponents: TaxComponentTotal[];
}

export interface TerminalConfig {
  terminalId: string;
  terminalName: string;
  role: TerminalRole;
  primaryAddress?: string | null;
  backupAddress?: string | null;
  websocketPort: number;
  restPort: number;
  createdAt?: string | null;
  updatedAt?: string | null;
}

export interface TerminalCredential {
  terminalId: string;
  issuedAt: string | null;
  retiredAt: string | null;
}

export interface TerminalDaySummary {
  terminalId: string;
  totalOrders: number;
  completedOrders: number;
  grossSales: number;
  netSales: number;
  taxTotal: number;
  vatTotal: number;
  discountTotal: number;
  paymentBreakdown: string;
  paymentRefundBreakdown: string;
  openingCash: number;
  cashSalesTotal: number;
  cashRefundTotal: number;
  expectedCash: number;
  declaredCash: number | null;
  cashVariance: number | null;
  cashInTotal: number;
  cashOutTotal: number;
  status: string;
  closedByName: string | null;
  closedAt: string | null;
}

export type TerminalRole = 'primary' | 'backup' | 'client';

export interface TestUserInput {
  username: string;
  password: string;
  displayName: string;
  role: string;
  pin: string;
  email?: string | null;
  phone?: string | null;
}

export interface TopDiscountedOrder {
  orderId: string;
  orderNumber: string;
  orderDate: string;
  orderTotal: number;
  discountAmount: number;
  discountPercentage: number;
  reason: string | null;
}

export interface TopSeller {
  itemId: string;
  itemName: string;
  quantity: number;
  revenue: number;
}

export interface Unit {
  id: string;
  name: string;
  symbol: string;
  category: string;
  displayOrder: number;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface UnsettledDate {
  date: string;
  orderCount: number;
  grossSales: number;
  hasOpenReport: boolean;
}

export interface UnsettledOrdersCount {
  activeCount: number;
  heldCount: number;
  totalUnsettled: number;
}

export interface UpcomingReservation {
  id: string;
  tableId: string;
  tableNumber: string;
  customerName: string;
  partySize: number;
  reservationTime: string;
  minutesUntil: number;
}

export interface UpdateAddonInput {
  name?: string | null;
  price?: number | null;
  addonGroup?: string | null;
  maxSelection?: number | null;
}

export interface UpdateAggregatorConfigInput {
  apiKey?: string | null;
  apiSecret?: string | null;
  webhookSecret?: string | null;
  restaurantId?: string | null;
  enabled?: boolean | null;
  autoAccept?: boolean | null;
  autoAcceptDelaySeconds?: number | null;
  outletStatus?: string | null;
}

export interface UpdateBarTransferConfigInput {
  apiUrl?: string | null;
  apiKey?: string | null;
  barLocationId?: string | null;
}

export interface UpdateCategoryInput {
  name?: string | null;
  shortName?: string | null;
  parentId?: string | null;
  displayOrder?: number | null;
  isActive?: boolean | null;
  taxRate?: number | null;
  isAlcohol?: boolean | null;
}

export interface UpdateCustomerInput {
  name?: string | null;
  email?: string | null;
  notes?: string | null;
  consentMarketing?: boolean | null;
}

export interface UpdateDiscountLimitsInput {
  maxDiscountPercent?: number | null;
  maxDiscountAmount?: number | null;
  discountApprovalThreshold?: number | null;
}

export interface UpdateFoodWasteCategoryInput {
  name?: string | null;
  description?: string | null;
  sortOrder?: number | null;
}

export interface UpdateGatewayRateInput {
  ratePercent?: number | null;
  perTxnFee?: number | null;
}

export interface UpdateKitchenStationInput {
  displayName?: string | null;
  sortOrder?: number | null;
  isActive?: boolean | null;
}

export interface UpdateKotItemStatusInput {
  status: string;
}

export interface UpdateKotPriorityInput {
  priority: string;
}

export interface UpdateKotStatusInput {
  status: string;
}

export interface UpdateLoyaltySettingsInput {
  loyaltyEnabled?: boolean | null;
  pointsPerRupee?: number | null;
  redemptionRate?: number | null;
  maxRedemptionPercent?: number | null;
  pointsExpiryMonths?: number | null;
}

export interface UpdateMenuItemInput {
  categoryId?: string | null;
  name?: string | null;
  shortName?: string | null;
  description?: string | null;
  price?: number | null;
  taxRate?: number | null;
  isVeg?: boolean | null;
  isAvailable?: boolean | null;
  station?: string | null;
  preparationTime?: number | null;
  displayOrder?: number | null;
  imagePath?: string | null;
  containsNuts?: boolean | null;
  containsGluten?: boolean | null;
  containsDairy?: boolean | null;
  containsShellfish?: boolean | null;
  containsEggs?: boolean | null;
  containsSoy?: boolean | null;
  containsSesame?: boolean | null;
  isVegan?: boolean | null;
  hsnCode?: string | null;
}

export interface UpdateOfferInput {
  name?: string | null;
  description?: string | null;
  priority?: number | null;
  validFrom?: string | null;
  validUntil?: string | null;
  applicableDays?: string[] | null;
  applicableHours?: ApplicableHours | null;
  applicableOrderTypes?: string[] | null;
  minOrderAmount?: number | null;
  maxDiscountAmount?: number | null;
  newCustomersOnly?: boolean | null;
  usageLimit?: number | null;
  perCustomerLimit?: number | null;
  autoApply?: boolean | null;
  isActive?: boolean | null;
}

export interface UpdateOrderInput {
  status?: string | null;
  discountAmount?: number | null;
  discountReason?: string | null;
  notes?: string | null;
  customerId?: string | null;
  customerName?: string | null;
  customerPhone?: string | null;
  customerGstin?: string | null;
}

export interface UpdateProfileInput {
  displayName?: string | null;
  email?: string | null;
  phone?: string | null;
  alertSoundEnabled?: boolean | null;
}

export interface UpdatePurchaseOrderInput {
  expectedDate?: string | null;
  notes?: string | null;
  discountAmount?: number | null;
}

export interface UpdateReconResultInput {
  resolutionStatus: string;
  disputeReason?: string | null;
  resolutionNotes?: string | null;
}

export interface UpdateReservationInput {
  customerName?: string | null;
  customerPhone?: string | null;
  partySize?: number | null;
  reservationDate?: string | null;
  reservationTime?: string | null;
  tableId?: string | null;
  specialRequests?: string | null;
  notes?: string | null;
}

export interface UpdateReservationStatusInput {
  status: string;
  cancelReason?: string | null;
}

export interface UpdateRoleInput {
  name?: string | null;
  description?: string | null;
  permissionIds?: string[] | null;
}

export interface UpdateSettingsInput {
  appName?: string | null;
  restaurantName?: string | null;
  address?: string | null;
  phone?: string | null;
  gstNumber?: string | null;
  fssaiNumber?: string | null;
  currency?: string | null;
  locale?: string | null;
  taxInclusive?: boolean | null;
  serviceChargeType?: string | null;
  serviceChargePercent?: number | null;
  serviceChargeAmount?: number | null;
  applyServiceChargeDineIn?: boolean | null;
  applyServiceChargeTakeaway?: boolean | null;
  applyServiceChargeDelivery?: boolean | null;
  packagingCharge?: number | null;
  applyPackagingChargeDineIn?: boolean | null;
  applyPackagingChargeTakeaway?: boolean | null;
  applyPackagingChargeDelivery?: boolean | null;
  roundOffTo?: number | null;
  billPrefix?: string | null;
  kotPrefix?: string | null;
  printerBill?: string | null;
  printerKot?: string | null;
  billPaperWidth?: string | null;
  kotPaperWidth?: string | null;
  requirePinForVoid?: boolean | null;
  requirePinForRefund?: boolean | null;
  maxDiscountPercent?: number | null;
  maxDiscountAmount?: number | null;
  discountApprovalThreshold?: number | null;
  enableDineIn?: boolean | null;
  enableTakeaway?: boolean | null;
  enableDelivery?: boolean | null;
  autoDeductionEnabled?: boolean | null;
  lowStockAlertEnabled?: boolean | null;
  kdsWarningThreshold?: number | null;
  kdsOverdueThreshold?: number | null;
  kdsHeartbeatInterval?: number | null;
  kdsInactivityTimeout?: number | null;
  kdsMaxConnections?: number | null;
  kotReadySoundEnabled?: boolean | null;
  kotAutoCompleteMinutes?: number | null;
  loyaltyEnabled?: boolean | null;
  pointsPerRupee?: number | null;
  redemptionRate?: number | null;
  maxRedemptionPercent?: number | null;
  pointsExpiryMonths?: number | null;
  waiterCanProcessPayment?: boolean | null;
  cashierDiscountLimitPercent?: number | null;
  kitchenCanViewInventory?: boolean | null;
  requirePinForComp?: boolean | null;
  autoExportEnabled?: boolean | null;
  autoExportPath?: string | null;
  autoExportFormats?: string | null;
  autoExportReports?: string | null;
  warnKotNotReady?: boolean | null;
  requireGstinForPayment?: boolean | null;
  requireReceiptPrint?: boolean | null;
  stateCode?: string | null;
  sacCode?: string | null;
  billFooterText?: string | null;
  skipTaxForAggregators?: boolean | null;
  liquorVatRate?: number | null;
  defaultGstRate?: number | null;
  taxRegime?: string | null;
  vatRate?: number | null;
  vatReducedRate?: number | null;
  stateTaxRate?: number | null;
  cityTaxRate?: number | null;
  countyTaxRate?: number | null;
  alcoholAdditionalTaxRate?: number | null;
  taxIdentificationNumber?: string | null;
  taxRegion?: string | null;
  foodWastageDailyThreshold?: number | null;
  wastageThresholdSpillage?: number | null;
  wastageThresholdBreakage?: number | null;
  wastageThresholdComp?: number | null;
  wastageThresholdTasting?: number | null;
  wastageThresholdExpired?: number | null;
  wastageThresholdOther?: number | null;
  tokenSlipEnabled?: boolean | null;
  tokenSlipMode?: string | null;
  tokenSlipForTakeaway?: boolean | null;
  tokenSlipForDelivery?: boolean | null;
  tokenSlipForDineIn?: boolean | null;
  printerCounter?: string | null;
  counterPaperWidth?: string | null;
  autoLockTimeoutMinutes?: number | null;
  printPreviewEnabled?: boolean | null;
  upiId?: string | null;
  upiQrOnBill?: boolean | null;
  backupEnabled?: boolean | null;
  backupFolderPath?: string | null;
  backupRetentionCount?: number | null;
  backupIntervalHours?: number | null;
  defaultLoginMode?: string | null;
  showAggregatorButton?: boolean | null;
  autoPrintZReport?: boolean | null;
  shiftsEnabled?: boolean | null;
  reservationDurationMinutes?: number | null;
  reservationBufferMinutes?: number | null;
  autoNoShowEnabled?: boolean | null;
  noShowGraceMinutes?: number | null;
  maxReservationsPerSlot?: number | null;
  avgTableTurnoverMinutes?: number | null;
  creditEnabled?: boolean | null;
  defaultCreditLimit?: number | null;
  businessDayStartHour?: number | null;
  autoReorderEnabled?: boolean | null;
  reorderQuantityMultiplier?: number | null;
  settlementFeeWarnPctDirect?: number | null;
  settlementFeeWarnPctAggregator?: number | null;
  settlementDiffWarnPctDirect?: number | null;
  settlementDiffWarnPctAggregator?: number | null;
  cardNetworks?: string | null;
}

export interface UpdateSpecialInstructionInput {
  label?: string | null;
  isActive?: boolean | null;
}

export interface UpdateStationLocationMappingInput {
  station: string;
  locationId: string;
}

export interface UpdateStockItemInput {
  name?: string | null;
  sku?: string | null;
  unit?: string | null;
  minimumStock?: number | null;
  costPerUnit?: number | null;
  supplierId?: string | null;
  expiryDate?: string | null;
  storageLocation?: string | null;
  notes?: string | null;
  isActive?: boolean | null;
  alertsEnabled?: boolean | null;
}

export interface UpdateStorageLocationInput {
  name?: string | null;
  description?: string | null;
  displayOrder?: number | null;
  isActive?: boolean | null;
}

export interface UpdateSupplierInput {
  name?: string | null;
  contactPerson?: string | null;
  phone?: string | null;
  email?: string | null;
  address?: string | null;
  gstNumber?: string | null;
  paymentTerms?: string | null;
  notes?: string | null;
  isActive?: boolean | null;
}

export interface UpdateTableInput {
  tableNumber?: string | null;
  section?: string | null;
  capacity?: number | null;
  notes?: string | null;
}

export interface UpdateTableStatusInput {
  status: string;
  currentOrderId?: string | null;
}

export interface UpdateUserInput {
  displayName?: string | null;
  role?: string | null;
  email?: string | null;
  phone?: string | null;
  isActive?: boolean | null;
}

export interface UpdateVariantInput {
  name?: string | null;
  priceModifier?: number | null;
  isDefault?: boolean | null;
  displayOrder?: number | null;
}

export interface UpdateWaitlistInput {
  customerName?: string | null;
  customerPhone?: string | null;
  partySize?: number | null;
  notes?: string | null;
  quotedWaitMinutes?: number | null;
}

export interface User {
  id: string;
  username: string;
  displayName: string;
  role: string;
  email: string | null;
  phone: string | null;
  isActive: boolean;
  lastLoginAt: string | null;
  createdBy: string | null;
  createdAt: string;
  updatedAt: string;
  mustChangePassword: boolean;
  hasPin: boolean;
  alertSoundEnabled: boolean;
}

export interface UserWithPermissions {
  id: string;
  username: string;
  displayName: string;
  role: string;
  email: string | null;
  phone: string | null;
  isActive: boolean;
  hasPin: boolean;
  lastLoginAt: string | null;
  createdBy: string | null;
  createdAt: string;
  updatedAt: string;
  mustChangePassword: boolean;
  alertSoundEnabled: boolean;
  permissions: string[];
}

export interface ValidateSettlementInput {
  settlementDate: string;
  paymentMethod: string;
  gatewayName?: string | null;
  settledAmount: number;
  gatewayFees: number;
}

export interface WaiterPerformanceEntry {
  userId: string;
  displayName: string;
  role: string;
  totalOrders: number;
  totalRevenue: number;
  averageOrderValue: number;
  itemsSold: number;
  discountsGiven: number;
  totalKots: number;
  avgKotCompletionMins: number;
  revenueRank: number;
  ordersRank: number;
}

export interface WaiterPerformanceReport {
  startDate: string;
  endDate: string;
  staff: WaiterPerformanceEntry[];
  summaryTotalOrders: number;
  summaryTotalRevenue: number;
  summaryTotalItems: number;
  summaryTotalKots: number;
  summaryAvgCompletionMins: number;
}

export interface WaiterSalesEntry {
  userId: string;
  displayName: string;
  totalOrders: number;
  totalRevenue: number;
  averageOrderValue: number;
  itemsSold: number;
  discountsGiven: number;
}

export interface WaiterSalesReport {
  startDate: string;
  endDate: string;
  waiters: WaiterSalesEntry[];
  summaryTotalOrders: number;
  summaryTotalRevenue: number;
  summaryTotalItems: number;
}

export interface WaitlistEntry {
  id: string;
  customerName: string;
  customerPhone: string | null;
  partySize: number;
  status: string;
  quotedWaitMinutes: number | null;
  notes: string | null;
  tableId: string | null;
  seatedAt: string | null;
  cancelledAt: string | null;
  createdBy: string | null;
  terminalId: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface WaitlistEstimate {
  position: number;
  estimatedWaitMinutes: number;
}

export interface WastageCategoryRow {
  categoryName: string;
  count: number;
  totalValue: number;
  percentage: number;
}

export interface WastageFilter {
  locationId?: string | null;
  status?: string | null;
  wastageType?: string | null;
  dateFrom?: string | null;
  dateTo?: string | null;
  limit?: number | null;
}

export interface WastageItemRow {
  stockItemId: string;
  stockItemName: string;
  sku: string | null;
  unit: string;
  totalQuantity: number;
  totalValue: number;
  incidentCount: number;
  isLiquor: boolean;
}

export interface WastageReasonRow {
  reason: string;
  count: number;
  totalValue: number;
  percentage: number;
}

export interface WastageReport {
  totalWastageValue: number;
  incidentCount: number;
  averagePerIncident: number;
  byReason: WastageReasonRow[];
  byItem: WastageItemRow[];
  bySource: WastageSourceRow[];
  byCategory: WastageCategoryRow[];
  pendingCount: number;
  pendingValue: number;
}

export interface WastageSourceRow {
  source: string;
  count: number;
  totalValue: number;
  percentage: number;
}

export interface ZReport {
  id: string;
  reportDate: string;
  openingCash: number;
  closingCash: number;
  totalOrders: number;
  completedOrders: number;
  cancelledOrders: number;
  voidCount: number;
  refundCount: number;
  refundAmount: number;
  sameDayRefundCount: number;
  sameDayRefundAmount: number;
  priorPeriodRefundCount: number;
  priorPeriodRefundAmount: number;
  grossSales: number;
  subtotal: number;
  serviceChargeTotal: number;
  packagingChargeTotal: number;
  discountTotal: number;
  manualDiscountTotal: number;
  offerDiscountTotal: number;
  loyaltyRedemptionTotal: number;
  noShiftOpened: boolean;
  netSales: number;
  taxTotal: number;
  cgstTotal: number;
  sgstTotal: number;
  directOrderTax: number;
  aggregatorOrderTax: number;
  exemptOrderCount: number;
  exemptOrderAmount: number;
  vatTotal: number;
  roundOffTotal: number;
  foodSubtotal: number;
  liquorSubtotal: number;
  unsettledOrders: number;
  activeOrders: number;
  heldOrders: number;
  paymentBreakdown: string | null;
  expectedCash: number;
  declaredCash: number | null;
  cashVariance: number | null;
  status: string;
  closedBy: string | null;
  closedByName: string | null;
  closedAt: string | null;
  notes: string | null;
  terminalId: string | null;
  createdAt: string;
  amendmentCount: number;
  cashInTotal: number;
  cashOutTotal: number;
  denominationBreakdown: string | null;
  cashSalesTotal: number;
  cashRefundTotal: number;
  refundTaxTotal: number;
  netAfterRefunds: number;
  taxAfterRefunds: number;
  overpaidTotal: number;
  cashBeforeFirstShift: number;
  refundsOffSalesCount: number;
  refundsOffSalesAmount: number;
  refundsOffSalesRoundOff: number;
  paymentRefundBreakdown: string | null;
  shiftBreakdown: string | null;
}

export interface ZReportAmendment {
  id: string;
  zReportId: string;
  reportDate: string;
  amendmentNumber: number;
  oldDeclaredCash: number;
  newDeclaredCash: number;
  oldCashVariance: number;
  newCashVariance: number;
  reason: string;
  amendedBy: string | null;
  amendedByName: string | null;
  terminalId: string | null;
  createdAt: string;
  denominationBreakdown: string | null;
}

export interface ZReportClosedStatus {
  isClosed: boolean;
  closedAt: string | null;
}

export interface Commands {
  accept_aggregator_order: { args: { token: string; aggregatorOrderId: string; prepTimeMinutes?: number | null }; result: null };
  acknowledge_audit_integrity_failure: { args: { token: string; managerPin: string; failureReason: string; failureId: string }; result: null };
  acquire_table_lock: { args: { token: string; tableId: string }; result: TableLockResult };
  add_cash_entry: { args: { input: CashEntryInput; token: string }; result: CashEntry };
  add_order_item: { args: { orderId: string; input: AddOrderItemInput; token: string }; result: OrderItem };
  add_purchase_order_item: { args: { token: string; poId: string; input: AddPOItemInput }; result: PurchaseOrderDetail };
  add_special_instruction: { args: { token: string; input: CreateSpecialInstructionInput; managerPin: string }; result: SpecialInstruction };
  add_to_waitlist: { args: { token: string; input: CreateWaitlistInput }; result: WaitlistEntry };
  adjust_credit_balance: { args: { token: string; customerId: string; amount: number; notes?: string | null; managerPin: string; idempotencyKey: string }; result: CreditTransaction };
  amend_z_report: { args: { token: string; date: string; input: AmendZReportInput }; result: ZReport };
  apply_bill_discount: { args: { token: string; orderId: string; input: ApplyBillDiscountInput }; result: Order };
  apply_coupon: { args: { token: string; orderId: string; input: ApplyCouponInput }; result: Order };
  apply_item_discount: { args: { token: string; orderItemId: string; input: ApplyItemDiscountInput }; result: OrderItem };
  apply_offer: { args: { token: string; orderId: string; offerId: string }; result: Order };
  approve_bar_wastage: { args: { token: string; id: string; managerPin: string }; result: BarWastageRecord };
  approve_food_wastage: { args: { token: string; id: string; managerPin: string }; result: FoodWastageRecord };
  archive_financial_data: { args: { token: string; cutoffDate: string; exportPath: string }; result: ArchiveLog };
  archive_operational_data: { args: { token: string; cutoffDate: string }; result: ArchiveLog };
  assign_role_to_user: { args: { token: string; input: AssignRoleInput }; result: boolean };
  auto_complete_stale_kots: { args: { token: string }; result: StaleKotCompletion };
  auto_expire_reservations: { args: { token: string }; result: AutoExpireReservationsResult };
  auto_seed_gateway_rates: { args: { token: string }; result: GatewayRate[] };
  bulk_import_opening_stock: { args: { token: string; items: OpeningStockRow[] }; result: OpeningStockImportResult };
  calculate_food_cost: { args: { token: string; menuItemId: string }; result: number };
  calculate_points_preview: { args: { token: string; orderId: string }; result: PointsPreview };
  cancel_food_physical_count: { args: { token: string; countId: string }; result: null };
  cancel_kot: { args: { token: string; id: string; input: CancelKotInput }; result: CancelKotResult };
  cancel_order: { args: { token: string; id: string; input: CancelOrderInput }; result: CancelOrderResult };
  cancel_order_item: { args: { token: string; orderId: string; orderItemId: string; input: CancelOrderItemInput }; result: CancelOrderItemResult };
  cancel_payment: { args: { token: string; id: string; reason?: string | null }; result: Payment };
  cancel_physical_count: { args: { token: string; countId: string }; result: null };
  cancel_purchase_order: { args: { token: string; id: string; reason?: string | null }; result: PurchaseOrder };
  cancel_reservation: { args: { token: string; id: string; reason?: string | null }; result: Reservation };
  cancel_waitlist_entry: { args: { token: string; id: string }; result: WaitlistEntry };
  change_password: { args: { token: string; userId: string; input: ChangePasswordInput; changedBy: string }; result: boolean };
  check_credit_eligibility: { args: { token: string; customerId: string; amount: number }; result: CreditEligibility };
  check_discount_approval_required: { args: { token: string; discountAmount: number; reasonId?: string | null }; result: boolean };
  check_expiry_alerts: { args: { token: string }; result: number };
  check_ingredient_availability: { args: { token: string; menuItemId: string; quantity: number; addonIds?: string[] | null }; result: boolean };
  check_low_stock_alerts: { args: { token: string }; result: number };
  check_permission: { args: { token: string; permission: string }; result: boolean };
  check_points_expiry: { args: { token: string }; result: PointsExpiryCandidate[] };
  check_redemption_eligibility: { args: { token: string; input: RedemptionCheckInput }; result: RedemptionEligibility };
  check_setup_status: { args: Record<string, never>; result: SetupStatus };
  check_z_report_closed: { args: { token: string; date: string }; result: ZReportClosedStatus };
  cleanup_old_alerts: { args: { token: string; daysOld: number }; result: number };
  cleanup_test_users: { args: Record<string, never>; result: null };
  clone_recipe: { args: { token: string; fromMenuItemId: string; toMenuItemId: string }; result: number };
  close_bottle: { args: { token: string; id: string; reason: string; notes?: string | null }; result: OpenBottle };
  close_expo_window: { args: Record<string, never>; result: null };
  close_purchase_order_with_shortage: { args: { token: string; id: string; reason: string }; result: PurchaseOrder };
  close_shift: { args: { shiftId: string; input: CloseShiftInput; token: string }; result: Shift };
  close_z_report: { args: { token: string; date: string; input: CloseZReportInput }; result: ZReport };
  comp_item: { args: { token: string; orderItemId: string; input: CompItemInput }; result: OrderItem };
  complete_food_physical_count: { args: { token: string; countId: string; managerPin: string }; result: FoodCountCompletion };
  complete_physical_count: { args: { token: string; countId: string; managerPin: string }; result: PhysicalCountSummary };
  complete_setup_wizard: { args: { input: SetupWizardInput }; result: SetupWizardResult };
  compute_daily_aggregate: { args: { token: string; date: string }; result: DailyAggregate };
  create_addon: { args: { token: string; input: CreateAddonInput }; result: ItemAddon };
  create_aggregator_item_mapping: { args: { token: string; input: CreateItemMappingInput }; result: AggregatorItemMapping };
  create_aggregator_reconciliation: { args: { token: string; input: CreateReconInput }; result: AggregatorReconciliation };
  create_audit_log: { args: { token: string; userId?: string | null; action: string; entityType?: string | null; entityId?: string | null; details?: string | null }; result: AuditLog };
  create_bar_transfer_item_mapping: { args: { token: string; input: CreateBarTransferMappingInput }; result: BarTransferItemMapping };
  create_category: { args: { token: string; input: CreateCategoryInput }; result: Category };
  create_customer: { args: { token: string; input: CreateCustomerInput }; result: Customer };
  create_database_backup: { args: { token: string; exportPath?: string | null }; result: BackupInfo };
  create_food_waste_category: { args: { token: string; input: CreateFoodWasteCategoryInput }; result: FoodWasteCategory };
  create_gateway_rate: { args: { token: string; input: CreateGatewayRateInput }; result: GatewayRate };
  create_kitchen_station: { args: { token: string; input: CreateKitchenStationInput }; result: KitchenStation };
  create_kot: { args: { token: string; input: CreateKotInput }; result: Kot[] };
  create_manual_aggregator_order: { args: { token: string; input: CreateManualAggregatorOrderInput }; result: Order };
  create_menu_item: { args: { token: string; input: CreateMenuItemInput }; result: MenuItem };
  create_offer: { args: { token: string; input: CreateOfferInput }; result: OfferDetail };
  create_order: { args: { input: CreateOrderInput; token: string }; result: Order };
  create_payment: { args: { input: CreatePaymentInput; token: string }; result: CreatePaymentResult };
  create_purchase_order: { args: { token: string; input: CreatePurchaseOrderInput }; result: PurchaseOrder };
  create_reservation: { args: { token: string; input: CreateReservationInput }; result: Reservation };
  create_role: { args: { token: string; input: CreateRoleInput }; result: Role };
  create_stock_item: { args: { token: string; input: CreateStockItemInput }; result: StockItem };
  create_stock_items_from_bar_mappings: { args: { token: string; input: CreateStockItemsFromBarMappingsInput }; result: StockItemCreationResult };
  create_storage_location: { args: { token: string; input: CreateStorageLocationInput }; result: StorageLocation };
  create_supplier: { args: { token: string; input: CreateSupplierInput }; result: Supplier };
  create_table: { args: { token: string; tableNumber: string; section: string; capacity: number }; result: Table };
  create_unit: { args: { token: string; input: CreateUnitInput }; result: Unit };
  create_user: { args: { token: string; input: CreateUserInput; createdBy: string }; result: User };
  create_variant: { args: { token: string; input: CreateVariantInput }; result: ItemVariant };
  deactivate_user: { args: { token: string; id: string; deactivatedBy: string }; result: boolean };
  deduct_bar_consumption: { args: { token: string; kotId: string }; result: BarConsumptionResult };
  delete_addon: { args: { token: string; id: string }; result: null };
  delete_aggregator_item_mapping: { args: { token: string; id: string }; result: null };
  delete_aggregator_reconciliation: { args: { token: string; id: string }; result: string };
  delete_bar_transfer_item_mapping: { args: { token: string; id: string }; result: null };
  delete_cash_entry: { args: { token: string; entryId: string }; result: string };
  delete_category: { args: { token: string; id: string }; result: null };
  delete_customer: { args: { token: string; id: string }; result: null };
  delete_drink_recipe: { args: { token: string; id: string }; result: null };
  delete_gateway_rate: { args: { token: string; id: string }; result: string };
  delete_kitchen_station: { args: { token: string; id: string }; result: null };
  delete_menu_item: { args: { token: string; id: string }; result: null };
  delete_offer: { args: { token: string; offerId: string }; result: null };
  delete_purchase_order: { args: { token: string; id: string }; result: null };
  delete_role: { args: { token: string; roleId: string }; result: boolean };
  delete_settlement_record: { args: { token: string; recordId: string }; result: string };
  delete_special_instruction: { args: { token: string; id: string; managerPin: string }; result: null };
  delete_station_printer: { args: { token: string; station: string }; result: null };
  delete_stock_item: { args: { token: string; id: string }; result: null };
  delete_storage_location: { args: { token: string; id: string }; result: null };
  delete_supplier: { args: { token: string; id: string }; result: null };
  delete_table: { args: { token: string; id: string }; result: null };
  delete_variant: { args: { token: string; id: string }; result: null };
  discard_backup_upload: { args: Record<string, never>; result: null };
  expire_customer_points: { args: { token: string; customerId: string }; result: CustomerPointsExpiry };
  expire_old_waitlist_entries: { args: { token: string }; result: number };
  find_primary_server: { args: { token: string }; result: string | null };
  freeze_inventory_period: { args: { token: string; periodEndDate: string; managerPin: string; notes?: string | null }; result: InventoryPeriod };
  generate_z_report: { args: { token: string; date: string }; result: ZReport };
  get_active_users_for_login: { args: Record<string, never>; result: LoginUser[] };
  get_addon_recipe: { args: { token: string; addonId: string }; result: AddonRecipeCosting };
  get_aggregator_configs: { args: { token: string }; result: AggregatorConfig[] };
  get_aggregator_item_mappings: { args: { token: string; platform?: string | null }; result: AggregatorItemMapping[] };
  get_aggregator_order_alerts: { args: { token: string }; result: AggregatorOrderAlert[] };
  get_aggregator_orders: { args: { token: string; platform?: string | null; status?: string | null; limit?: number | null }; result: AggregatorOrder[] };
  get_aggregator_outlet_status: { args: { token: string; platform?: string | null }; result: AggregatorOutletStatus[] };
  get_aggregator_reconciliation: { args: { token: string; id: string }; result: ReconciliationDetail };
  get_aggregator_report: { args: { token: string; startDate: string; endDate: string; platform?: string | null }; result: AggregatorReport };
  get_all_categories: { args: { token: string }; result: Category[] };
  get_all_item_addons: { args: { token: string; itemId: string }; result: ItemAddon[] };
  get_all_item_variants: { args: { token: string; itemId: string }; result: ItemVariant[] };
  get_all_kitchen_stations: { args: { token: string }; result: KitchenStation[] };
  get_all_menu_items: { args: { token: string; categoryId?: string | null }; result: MenuItem[] };
  get_all_special_instructions: { args: { token: string }; result: SpecialInstruction[] };
  get_all_table_locks: { args: { token: string }; result: TableLockView[] };
  get_applicable_offers: { args: { token: string; context: OfferEvaluationContext; items: CartItemForEvaluation[] }; result: ApplicableOffer[] };
  get_archive_logs: { args: { token: string }; result: ArchiveLog[] };
  get_audit_logs: { args: { token: string; filter?: AuditLogFilter | null }; result: AuditLog[] };
  get_authorization_log: { args: { token: string; startDate: string; endDate: string; actionFilter?: string | null; limit?: number | null }; result: AuthorizationLog };
  get_available_printers: { args: { token: string }; result: PrinterInfo[] };
  get_backup_list: { args: { token: string }; result: BackupInfo[] };
  get_bar_transfer_config: { args: { token: string }; result: BarTransferConfig };
  get_bar_transfer_cursor_for_date: { args: { token: string; date: string }; result: number };
  get_bar_transfer_item_mappings: { args: { token: string }; result: BarTransferItemMapping[] };
  get_bar_transfer_summary: { args: { token: string }; result: BarTransferSummary };
  get_bar_transfer_sync_log_items: { args: { token: string; phpTransferId: number }; result: BarTransferSyncLogItem[] };
  get_bar_transfer_sync_logs: { args: { token: string; limit?: number | null }; result: BarTransferSyncLog[] };
  get_board_kots: { args: { token: string; station?: string | null }; result: Kot[] };
  get_bottle_pours: { args: { token: string; bottleId: string }; result: SyncBottlePour[] };
  get_cancellation_report: { args: { token: string; startDate: string; endDate: string }; result: CancellationReport };
  get_cash_declaration: { args: { token: string; date: string }; result: CashDeclaration | null };
  get_cash_drawer_report: { args: { token: string; startDate: string; endDate: string }; result: CashDrawerReport };
  get_cash_entries: { args: { token: string; date: string }; result: CashEntry[] };
  get_cash_summary: { args: { token: string; date: string }; result: CashSummary };
  get_categories: { args: { token: string }; result: Category[] };
  get_client_connection_state: { args: { token: string }; result: ClientConnectionState | null };
  get_cloud_sync_config: { args: { token: string }; result: CloudSyncStatus };
  get_connected_client_count: { args: { token: string }; result: number };
  get_consolidated_previous_business_date: { args: { token: string; date: string }; result: string | null };
  get_consolidated_unsettled_dates: { args: { token: string }; result: ConsolidatedUnsettledDate[] };
  get_consolidated_z_report: { args: { token: string; date: string }; result: ConsolidatedZReport };
  get_consolidated_z_report_history: { args: { startDate?: string | null; endDate?: string | null; token: string }; result: ConsolidatedZReportHistoryEntry[] };
  get_credit_account_summary: { args: { token: string; customerId: string }; result: CreditAccountSummary };
  get_credit_note: { args: { token: string; id: string }; result: CreditNote };
  get_credit_note_report: { args: { token: string; startDate: string; endDate: string }; result: CreditNoteReport };
  get_credit_notes: { args: { token: string; startDate?: string | null; endDate?: string | null }; result: CreditNote[] };
  get_credit_report: { args: { token: string; startDate: string; endDate: string }; result: CreditReport };
  get_credit_statement: { args: { token: string; customerId: string; startDate: string; endDate: string }; result: CreditStatement };
  get_credit_transactions: { args: { token: string; customerId: string; startDate?: string | null; endDate?: string | null; limit?: number | null }; result: CreditTransaction[] };
  get_current_business_date: { args: { token: string }; result: string };
  get_current_shift: { args: { token: string }; result: Shift | null };
  get_current_user_permissions: { args: { token: string }; result: string[] };
  get_customer: { args: { token: string; id: string }; result: Customer };
  get_customer_by_phone: { args: { token: string; phone: string }; result: Customer | null };
  get_customer_loyalty: { args: { token: string; customerId: string }; result: CustomerLoyalty };
  get_customer_orders: { args: { token: string; customerId: string; limit?: number | null }; result: CustomerOrderSummary[] };
  get_daily_wastage_summary: { args: { token: string }; result: DailyWastageSummary };
  get_dashboard_summary: { args: { token: string }; result: DashboardSummary };
  get_day_end_summary: { args: { token: string; date: string }; result: DayEndSummary };
  get_default_login_mode: { args: Record<string, never>; result: string };
  get_discount_limits: { args: { token: string }; result: DiscountLimits };
  get_discount_reasons: { args: { token: string }; result: DiscountReason[] };
  get_discount_report: { args: { token: string; startDate: string; endDate: string }; result: DiscountReport };
  get_discovered_services: { args: { token: string }; result: DiscoveredTerminal[] };
  get_distinct_stations: { args: { token: string }; result: string[] };
  get_drink_recipes: { args: { token: string; menuItemId?: string | null; variantId?: string | null }; result: DrinkRecipe[] };
  get_entity_audit_logs: { args: { token: string; entityType: string; entityId: string; limit?: number | null }; result: AuditLog[] };
  get_event_processor_stats: { args: { token: string }; result: EventProcessorStats };
  get_excise_bl_report: { args: { token: string; startDate: string; endDate: string; groupBy?: string | null }; result: ExciseBlReport };
  get_excise_daily_stock_register: { args: { token: string; date: string; groupBy?: string | null }; result: ExciseStockRegister };
  get_expiry_alerts: { args: { token: string; expiryWarningDays?: number | null }; result: ExpiryAlertReport };
  get_food_cost_by_category_report: { args: { token: string; startDate: string; endDate: string; costMode?: string | null }; result: FoodCostByCategoryReport };
  get_food_cost_report: { args: { token: string; startDate: string; endDate: string; targetPercentage?: number | null; costMode?: string | null }; result: FoodCostReport };
  get_food_physical_count: { args: { token: string; countId: string }; result: FoodCountSheet };
  get_food_physical_count_history: { args: { token: string; locationId?: string | null }; result: FoodPhysicalCount[] };
  get_food_wastage_history: { args: { token: string; dateFrom?: string | null; dateTo?: string | null; limit?: number | null }; result: FoodWastageEntry[] };
  get_food_wastage_history_full: { args: { token: string; filter?: FoodWastageFilterFull | null }; result: FoodWastageRecord[] };
  get_food_waste_categories: { args: { token: string; activeOnly?: boolean | null }; result: FoodWasteCategory[] };
  get_gateway_rates: { args: { token: string }; result: GatewayRate[] };
  get_gstr1_data: { args: { token: string; startDate: string; endDate: string }; result: Gstr1Report };
  get_hourly_distribution: { args: { token: string; startDate: string; endDate: string }; result: HourlyDistribution };
  get_hourly_sales: { args: { token: string; date: string }; result: HourlySalesRow[] };
  get_hsn_summary: { args: { token: string; startDate: string; endDate: string }; result: HsnSummary };
  get_inventory_periods: { args: { token: string }; result: InventoryPeriod[] };
  get_item_addons: { args: { token: string; itemId: string }; result: ItemAddon[] };
  get_item_kot_status: { args: { token: string; orderItemId: string }; result: string | null };
  get_item_profitability: { args: { token: string; startDate: string; endDate: string; categoryId?: string | null; sortBy?: string | null; sortOrder?: string | null; limit?: number | null }; result: ItemProfitabilityReport };
  get_item_sales_report: { args: { token: string; startDate: string; endDate: string; categoryId?: string | null; limit?: number | null; searchQuery?: string | null; sortBy?: string | null; sortOrder?: string | null }; result: ItemSalesReport };
  get_item_variants: { args: { token: string; itemId: string }; result: ItemVariant[] };
  get_kds_access_info: { args: { token: string }; result: KdsAccessInfo };
  get_kds_metrics: { args: { token: string; station?: string | null }; result: KdsMetrics };
  get_kds_sessions: { args: { token: string }; result: KdsSessionInfo[] };
  get_kds_settings: { args: { token: string }; result: KdsThresholds };
  get_kitchen_stations: { args: { token: string }; result: KitchenStation[] };
  get_kot_cancellations: { args: { token: string; startDate: string; endDate: string }; result: SyncKotCancellation[] };
  get_kot_status_history: { args: { token: string; kotId: string }; result: SyncKotStatusChange[] };
  get_kot_timing_report: { args: { token: string; startDate: string; endDate: string; station?: string | null }; result: KotTimingReport };
  get_kots: { args: { token: string; orderId?: string | null; station?: string | null; status?: string | null }; result: Kot[] };
  get_liquor_items_with_complete_recipes: { args: { token: string }; result: string[] };
  get_liquor_stock_items: { args: { token: string }; result: StockItem[] };
  get_liquor_stock_report: { args: { token: string; startDate: string; endDate: string; locationId?: string | null }; result: LiquorStockReport };
  get_location_stock: { args: { token: string; stockItemId: string }; result: LocationStock[] };
  get_low_stock_alerts: { args: { token: string }; result: LowStockReport };
  get_loyalty_settings: { args: { token: string }; result: LoyaltySettings };
  get_loyalty_tiers: { args: { token: string }; result: LoyaltyTier[] };
  get_loyalty_transactions: { args: { token: string; customerId: string; limit?: number | null }; result: LoyaltyTransaction[] };
  get_menu_items: { args: { token: string; categoryId?: string | null; parentCategoryId?: string | null }; result: MenuItem[] };
  get_menu_items_with_recipe_status: { args: { token: string }; result: MenuItemRecipeStatus[] };
  get_offer: { args: { token: string; offerId: string }; result: OfferDetail };
  get_offers: { args: { token: string; filter?: OfferFilter | null }; result: OfferDetail[] };
  get_open_bottles: { args: { token: string; filter?: OpenBottleFilter | null }; result: OpenBottle[] };
  get_open_order_count: { args: { token: string }; result: number };
  get_opening_balance_report: { args: { token: string }; result: OpeningBalanceReport };
  get_order: { args: { token: string; id: string }; result: Order };
  get_order_items: { args: { token: string; orderId: string }; result: OrderItemView[] };
  get_outstanding_accounts: { args: { token: string; sortBy?: string | null; limit?: number | null }; result: OutstandingAccount[] };
  get_overpaid_orders: { args: { token: string }; result: OverpaidOrder[] };
  get_payment_summary: { args: { token: string; orderId: string }; result: PaymentSummary };
  get_payments: { args: { token: string; orderId: string }; result: Payment[] };
  get_pending_aggregator_events: { args: { token: string; limit?: number | null }; result: AggregatorEvent[] };
  get_pending_bar_transfer_mappings: { args: { token: string }; result: BarTransferItemMapping[] };
  get_pending_event_count: { args: { token: string; platform?: string | null }; result: number };
  get_pending_food_wastages: { args: { token: string; locationId?: string | null }; result: FoodWastageRecord[] };
  get_pending_wastages: { args: { token: string; locationId?: string | null }; result: BarWastageRecord[] };
  get_period_closing_stock: { args: { token: string; periodId: string }; result: PeriodClosingStock[] };
  get_permissions: { args: { token: string }; result: Permission[] };
  get_physical_count: { args: { token: string; countId: string }; result: PhysicalCountSummary };
  get_physical_count_history: { args: { token: string; filter?: PhysicalCountHistoryFilter | null }; result: PhysicalCount[] };
  get_previous_business_date: { args: { token: string; date: string }; result: string | null };
  get_print_relay_status: { args: Record<string, never>; result: PrintRelayStatus };
  get_printer_config: { args: { token: string }; result: PrinterSettings };
  get_prior_period_adjustments: { args: { token: string; date: string }; result: PriorPeriodAdjustments };
  get_purchase_order: { args: { token: string; id: string }; result: PurchaseOrderDetail };
  get_purchase_orders: { args: { token: string; status?: string | null; supplierId?: string | null }; result: PurchaseOrder[] };
  get_recent_orders: { args: { token: string; limit?: number | null }; result: RecentOrder[] };
  get_recipe: { args: { token: string; menuItemId: string }; result: RecipeCosting };
  get_refund_report: { args: { token: string; startDate: string; endDate: string }; result: PaymentRefund[] };
  get_reservation: { args: { token: string; id: string }; result: Reservation };
  get_reservation_report: { args: { token: string; startDate: string; endDate: string }; result: ReservationReport };
  get_reservations: { args: { token: string; date?: string | null; status?: string | null }; result: ReservationView[] };
  get_role: { args: { token: string; roleId: string }; result: RoleWithPermissions };
  get_roles: { args: { token: string }; result: Role[] };
  get_sales_by_order_type: { args: { token: string; date: string }; result: OrderTypeSales[] };
  get_sales_by_payment_method: { args: { token: string; date: string }; result: PaymentMethodSales[] };
  get_sales_comparison: { args: { token: string; startDate: string; endDate: string }; result: SalesComparison };
  get_sales_heatmap: { args: { token: string; startDate: string; endDate: string }; result: SalesHeatmap };
  get_sales_report: { args: { token: string; startDate: string; endDate: string; orderType?: string | null }; result: SalesReport };
  get_sections: { args: { token: string }; result: SectionSummary[] };
  get_service_status: { args: Record<string, never>; result: ServiceStatus[] };
  get_settings: { args: { token: string }; result: Settings };
  get_settlement_report: { args: { token: string; startDate: string; endDate: string; methodFilter?: string | null; gatewayFilter?: string | null; statusFilter?: string | null }; result: SettlementReport };
  get_shared_token_terminals: { args: { token: string }; result: string[] };
  get_shift_history: { args: { token: string; limit?: number | null }; result: Shift[] };
  get_shift_summary: { args: { token: string; shiftId: string }; result: ShiftSummary };
  get_special_instructions: { args: { token: string }; result: SpecialInstruction[] };
  get_staff_attendance_summary: { args: { token: string; startDate: string; endDate: string }; result: StaffAttendanceSummary };
  get_station_location_mappings: { args: { token: string }; result: StationLocationMapping[] };
  get_stock_alerts: { args: { token: string; isRead?: boolean | null; isResolved?: boolean | null }; result: StockAlert[] };
  get_stock_at_location: { args: { token: string; locationId: string }; result: LocationStock[] };
  get_stock_item: { args: { token: string; id: string }; result: StockItem };
  get_stock_item_by_sku: { args: { token: string; sku: string }; result: StockItem | null };
  get_stock_items: { args: { token: string; filter?: StockItemFilter | null }; result: StockItem[] };
  get_stock_movement_report: { args: { token: string; startDate: string; endDate: string; movementType?: string | null; stockItemId?: string | null; reason?: string | null }; result: StockMovementReport };
  get_stock_movements: { args: { token: string; filter?: StockMovementFilter | null }; result: StockMovementPage };
  get_storage_locations: { args: { token: string; activeOnly?: boolean | null }; result: StorageLocation[] };
  get_supplier: { args: { token: string; id: string }; result: Supplier };
  get_supplier_performance_report: { args: { token: string; startDate: string; endDate: string }; result: SupplierPerformanceReport };
  get_suppliers: { args: { token: string; isActive?: boolean | null }; result: Supplier[] };
  get_sync_state: { args: { token: string }; result: SyncState };
  get_sync_status: { args: { token: string }; result: ConnectionState };
  get_table: { args: { token: string; id: string }; result: TableStatusView };
  get_table_by_number: { args: { token: string; tableNumber: string }; result: TableStatusView };
  get_table_lock: { args: { token: string; tableId: string }; result: TableLock | null };
  get_table_operations_audit: { args: { token: string; dateFrom?: string | null; dateTo?: string | null; operationType?: string | null; limit?: number | null }; result: SyncTableOperationsAudit[] };
  get_table_report: { args: { token: string; startDate: string; endDate: string; section?: string | null }; result: TableReport };
  get_tables: { args: { token: string; section?: string | null; status?: string | null }; result: TableStatusView[] };
  get_tax_report_extended: { args: { token: string; startDate: string; endDate: string }; result: TaxReportExtended };
  get_tax_summary: { args: { token: string; date: string }; result: TaxSummary };
  get_terminal_config: { args: { token: string }; result: TerminalConfig };
  get_terminal_credentials: { args: { token: string }; result: TerminalCredential[] };
  get_terminal_id: { args: { token: string }; result: string };
  get_undelivered_aggregator_events: { args: { token: string; limit?: number | null }; result: AggregatorEvent[] };
  get_units: { args: { token: string; activeOnly?: boolean | null }; result: Unit[] };
  get_unread_alert_count: { args: { token: string }; result: number };
  get_unsettled_dates: { args: { token: string }; result: UnsettledDate[] };
  get_unsettled_orders_count: { args: { token: string; date: string }; result: UnsettledOrdersCount };
  get_upcoming_reservations: { args: { token: string }; result: UpcomingReservation[] };
  get_user: { args: { token: string; id: string }; result: UserWithPermissions };
  get_user_permissions: { args: { token: string; userId: string }; result: string[] };
  get_users: { args: { token: string; activeOnly?: boolean | null }; result: UserWithPermissions[] };
  get_waiter_performance: { args: { token: string; startDate: string; endDate: string; staffId?: string | null }; result: WaiterPerformanceReport };
  get_waiter_sales_report: { args: { token: string; startDate: string; endDate: string; waiterId?: string | null }; result: WaiterSalesReport };
  get_waitlist: { args: { token: string; status?: string | null }; result: WaitlistEntry[] };
  get_waitlist_estimate: { args: { token: string; partySize: number }; result: WaitlistEstimate };
  get_waitlist_position: { args: { token: string; id: string }; result: WaitlistEstimate };
  get_wastage_history: { args: { token: string; filter?: WastageFilter | null }; result: BarWastageRecord[] };
  get_wastage_photo: { args: { token: string; relativePath: string }; result: string };
  get_wastage_report: { args: { token: string; startDate: string; endDate: string }; result: WastageReport };
  get_z_report: { args: { token: string; date: string }; result: ZReport | null };
  get_z_report_amendments: { args: { token: string; date: string }; result: ZReportAmendment[] };
  get_z_report_history: { args: { token: string; limit?: number | null; startDate?: string | null; endDate?: string | null }; result: ZReport[] };
  has_manager_pin: { args: { token: string }; result: boolean };
  has_opening_stock_been_used: { args: { token: string }; result: boolean };
  import_payout_rows: { args: { token: string; reconciliationId: string; rows: PayoutRowInput[] }; result: PayoutImportResult };
  is_client_connected: { args: { token: string }; result: boolean };
  is_event_processor_running: { args: { token: string }; result: boolean };
  is_primary: { args: { token: string }; result: boolean };
  issue_join_code: { args: { token: string }; result: JoinCode };
  join_existing_setup: { args: { input: JoinSetupInput }; result: JoinSetupResult };
  link_aggregator_order: { args: { token: string; input: LinkAggregatorOrderInput }; result: null };
  link_customer_history: { args: { token: string; customerId: string }; result: number };
  link_reconciliation_to_settlement: { args: { token: string; reconciliationId: string; settlementRecordId: string }; result: AggregatorReconciliation };
  link_to_cloud: { args: { token: string; input: LinkToCloudInput }; result: CloudLinkResult };
  list_aggregator_reconciliations: { args: { token: string; platform?: string | null; startDate?: string | null; endDate?: string | null }; result: AggregatorReconciliation[] };
  list_aging_cod_orders: { args: { token: string; thresholdMinutes?: number | null }; result: Order[] };
  list_customers: { args: { token: string; filter?: CustomerFilter | null }; result: Customer[] };
  list_customers_paginated: { args: { token: string; input: CustomerListInput }; result: CustomerPage };
  list_needs_repayment_orders: { args: { token: string }; result: Order[] };
  list_orders: { args: { token: string; status?: string | null; limit?: number | null }; result: Order[] };
  list_pending_cod_orders: { args: { token: string }; result: Order[] };
  list_ready_for_pickup_orders: { args: { token: string }; result: Order[] };
  login: { args: { input: LoginInput }; result: LoginResult };
  logout: { args: { token: string }; result: boolean };
  mark_aggregator_order_picked: { args: { token: string; posOrderId: string }; result: null };
  mark_alert_read: { args: { token: string; id: string }; result: null };
  mark_all_alerts_read: { args: { token: string }; result: null };
  mark_kot_printed: { args: { token: string; id: string }; result: Kot };
  mark_order_picked_up: { args: { token: string; orderId: string }; result: Order };
  merge_tables: { args: { token: string; input: MergeTablesInput }; result: TableStatusView };
  migrate_local_instructions: { args: { token: string; input: MigrateInstructionsInput }; result: number };
  mock_receive_aggregator_order: { args: { token: string; order: IncomingAggregatorOrder }; result: null };
  open_expo_window: { args: Record<string, never>; result: null };
  open_new_bottle: { args: { token: string; input: OpenNewBottleInput }; result: OpenBottle };
  open_shift: { args: { input: OpenShiftInput; token: string }; result: Shift };
  override_order_charge: { args: { token: string; orderId: string; input: OverrideChargeInput }; result: Order };
  partial_refund_order: { args: { token: string; id: string; input: PartialRefundInput }; result: PartialRefundResult };
  pickup_kot_from_terminal: { args: { token: string; kotId: string }; result: Kot };
  pin_login: { args: { input: PinLoginInput }; result: LoginResult };
  preview_aggregator_report: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_archive: { args: { token: string; cutoffDate: string }; result: ArchivePreview };
  preview_bar_sync_history: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_bill: { args: { token: string; orderId: string }; result: string };
  preview_cash_declaration: { args: { token: string; date: string }; result: string };
  preview_consolidated_z_report: { args: { token: string; date: string; paperWidth?: string | null }; result: string };
  preview_counter_copy: { args: { token: string; orderId: string }; result: string };
  preview_credit_report: { args: { token: string; startDate: string; endDate: string }; result: string };
  preview_day_end_report: { args: { token: string; date: string; paperWidth?: string | null }; result: string };
  preview_excise_register: { args: { token: string; date: string; paperWidth?: string | null }; result: string };
  preview_items_report: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_kot: { args: { token: string; kotId: string }; result: string };
  preview_liquor_stock_report: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_purchase_order: { args: { token: string; poId: string; paperWidth?: string | null }; result: string };
  preview_refund: { args: { token: string; id: string; input: RefundPreviewInput }; result: RefundPreview };
  preview_sales_report: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_shift_close_report: { args: { token: string; shiftId: string; paperWidth?: string | null }; result: string };
  preview_shift_report: { args: { token: string; startDate: string; endDate: string; staffId?: string | null }; result: string };
  preview_stock_overview: { args: { token: string; itemType?: string | null; paperWidth?: string | null }; result: string };
  preview_token_slip: { args: { token: string; orderId: string }; result: string };
  preview_wastage_report: { args: { token: string; startDate: string; endDate: string; paperWidth?: string | null }; result: string };
  preview_z_report: { args: { token: string; date: string; paperWidth?: string | null }; result: string };
  print_aggregator_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_bar_sync_history: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_bill: { args: { token: string; orderId: string }; result: PrintResult };
  print_cash_declaration: { args: { token: string; date: string }; result: PrintResult };
  print_consolidated_z_report: { args: { token: string; date: string }; result: PrintResult };
  print_counter_copy: { args: { token: string; orderId: string }; result: PrintResult };
  print_credit_payment_receipt: { args: { token: string; transactionId: string }; result: PrintResult };
  print_credit_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_credit_statement: { args: { token: string; customerId: string; startDate: string; endDate: string }; result: PrintResult };
  print_day_end_report: { args: { token: string; date: string }; result: PrintResult };
  print_excise_register: { args: { token: string; date: string }; result: PrintResult };
  print_items_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_kot: { args: { token: string; kotId: string }; result: PrintResult };
  print_liquor_stock_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_purchase_order: { args: { token: string; poId: string }; result: PrintResult };
  print_sales_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_shift_close_report: { args: { token: string; shiftId: string }; result: PrintResult };
  print_shift_report: { args: { token: string; startDate: string; endDate: string; staffId?: string | null }; result: PrintResult };
  print_stock_overview: { args: { token: string; itemType?: string | null }; result: PrintResult };
  print_token_slip: { args: { token: string; orderId: string }; result: PrintResult };
  print_wastage_report: { args: { token: string; startDate: string; endDate: string }; result: PrintResult };
  print_z_report: { args: { token: string; date: string }; result: PrintResult };
  queue_order_picked_event: { args: { token: string; posOrderId: string }; result: number };
  queue_order_ready_event: { args: { token: string; posOrderId: string }; result: number };
  queue_order_rejected_event: { args: { token: string; platform: string; platformOrderId: string; reason: string; posOrderId?: string | null }; result: number };
  receive_purchase_order: { args: { token: string; id: string; items: ReceivePOItemInput[]; locationId: string; idempotencyKey: string }; result: PurchaseOrderDetail };
  reconcile_loyalty_reversals: { args: { token: string }; result: LoyaltyReversalReconciliation };
  reconcile_stock_consistency: { args: { token: string; stockItemId: string }; result: null };
  record_bar_wastage: { args: { token: string; input: RecordWastageInput }; result: BarWastageRecord };
  record_credit_payment: { args: { token: string; input: RecordCreditPaymentInput }; result: CreditTransaction };
  record_food_count_item: { args: { token: string; countId: string; stockItemId: string; countedQuantity: number }; result: FoodCountEntry };
  record_food_wastage: { args: { token: string; input: RecordFoodWastageInput }; result: FoodWastageRecord };
  record_offer_usage: { args: { token: string; orderId: string }; result: boolean };
  record_physical_count_item: { args: { token: string; input: RecordPhysicalCountItemInput }; result: PhysicalCountItem };
  record_settlement: { args: { input: RecordSettlementInput; token: string }; result: SettlementSaveResult };
  record_stock_adjustment: { args: { token: string; input: RecordAdjustmentInput }; result: StockMovement };
  record_stock_in: { args: { token: string; input: RecordStockInInput }; result: StockMovement };
  record_stock_out: { args: { token: string; input: RecordStockOutInput }; result: StockMovement };
  record_stock_transfer: { args: { token: string; input: RecordTransferInput }; result: StockMovement };
  recover_with_key: { args: { recoveryKey: string; newPassword: string }; result: string };
  redeem_order_points: { args: { token: string; orderId: string; points: number }; result: Order };
  refresh_session: { args: { token: string }; result: LoginResult };
  refund_order: { args: { token: string; id: string; input: RefundOrderInput }; result: RefundOrderResult };
  regenerate_recovery_key: { args: { token: string; managerPin: string }; result: string };
  reject_bar_wastage: { args: { token: string; id: string; reason: string; managerPin: string }; result: BarWastageRecord };
  reject_food_wastage: { args: { token: string; id: string; reason: string; managerPin: string }; result: FoodWastageRecord };
  rejoin_primary: { args: { token: string; managerPin: string; joinCode?: string | null }; result: null };
  release_table_lock: { args: { token: string; tableId: string }; result: boolean };
  remove_bill_discount: { args: { token: string; orderId: string }; result: Order };
  remove_coupon: { args: { token: string; orderId: string }; result: Order };
  remove_item_discount: { args: { token: string; orderItemId: string }; result: OrderItem };
  remove_offer: { args: { token: string; orderId: string }; result: Order };
  remove_purchase_order_item: { args: { token: string; itemId: string }; result: null };
  reorder_categories: { args: { token: string; ids: string[] }; result: null };
  reorder_special_instructions: { args: { token: string; input: ReorderSpecialInstructionsInput; managerPin: string }; result: SpecialInstruction[] };
  reset_bar_transfer_sync_cursor: { args: { token: string }; result: number };
  reset_manager_pin: { args: { token: string; ownerPassword: string; newPin: string }; result: boolean };
  reset_order_charge: { args: { token: string; orderId: string; chargeType: string }; result: Order };
  reset_special_instructions: { args: { token: string; managerPin: string }; result: SpecialInstruction[] };
  reset_user_password: { args: { token: string; userId: string; newPassword: string; resetBy: string }; result: boolean };
  resolve_alert: { args: { token: string; id: string; resolvedBy?: string | null }; result: null };
  restart_app: { args: Record<string, never>; result: never };
  restore_backup_at_setup: { args: { managerPin: string; backupPath?: string | null }; result: string };
  restore_database_backup: { args: { token: string; managerPin: string; backupFilename: string }; result: string };
  retire_shared_sync_token: { args: { token: string }; result: string[] };
  retire_terminal_credential: { args: { token: string; terminalId: string }; result: number };
  retry_aggregator_event: { args: { token: string; eventId: number }; result: number };
  reverse_po_receipt: { args: { token: string; input: ReversePOReceiptInput }; result: ReversePOReceiptResult };
  revoke_all_kds_sessions: { args: { token: string; managerPin: string }; result: number };
  revoke_kds_session: { args: { token: string; sessionId: string; managerPin: string }; result: boolean };
  run_points_expiry_batch: { args: { token: string }; result: PointsExpiryResult };
  run_reconciliation_matching: { args: { token: string; reconciliationId: string }; result: AggregatorReconciliation };
  save_addon_recipe: { args: { token: string; addonId: string; ingredients: RecipeIngredientInput[] }; result: AddonRecipeCosting };
  save_cash_declaration: { args: { input: SaveCashDeclarationInput; token: string }; result: CashDeclaration };
  save_cloud_sync_config: { args: { token: string; url: string; apiKey: string }; result: null };
  save_drink_recipe: { args: { token: string; input: SaveDrinkRecipeInput }; result: DrinkRecipe };
  save_export_file: { args: { token: string; folderPath: string; filename: string; data: number[] }; result: string };
  save_print_relay_config: { args: { token: string; enabled: boolean; port: number }; result: null };
  save_printer_config: { args: { token: string; printerType: string; address: string; paperWidth?: string | null }; result: null };
  save_recipe: { args: { token: string; menuItemId: string; ingredients: RecipeIngredientInput[] }; result: RecipeCosting };
  save_recovery_key_file: { args: { filePath: string; recoveryKey: string }; result: null };
  save_station_printer: { args: { token: string; station: string; address: string; paperWidth: string; counterAddress?: string | null; counterPaperWidth?: string | null }; result: null };
  save_wastage_photo: { args: { token: string; imageData: string }; result: string };
  scan_for_primary: { args: Record<string, never>; result: PrimaryCandidate[] };
  search_customers: { args: { token: string; query: string }; result: CustomerSummary[] };
  search_menu_items: { args: { token: string; query: string }; result: MenuItem[] };
  seat_from_waitlist: { args: { token: string; id: string; tableId: string }; result: WaitlistEntry };
  seat_reservation: { args: { token: string; id: string; input: SeatReservationInput }; result: Reservation };
  seed_test_users: { args: { users: TestUserInput[] }; result: null };
  send_aggregator_order_to_kitchen: { args: { token: string; posOrderId: string }; result: null };
  send_to_kitchen: { args: { token: string; input: SendToKitchenInput }; result: KitchenSend };
  set_aggregator_outlet_status: { args: { token: string; platform: string; status: string; reason?: string | null }; result: null };
  set_bar_transfer_cursor: { args: { token: string; input: SetBarTransferCursorInput }; result: null };
  set_location_stock: { args: { token: string; input: SetLocationStockInput }; result: LocationStock };
  set_table_lock_order: { args: { token: string; tableId: string; orderId: string }; result: boolean };
  set_user_pin: { args: { token: string; userId: string; input: SetPinInput }; result: boolean };
  split_table: { args: { token: string; input: SplitTableInput }; result: SplitTableResult };
  stage_backup_upload: { args: { offset: number; bytes: string }; result: number };
  start_food_physical_count: { args: { token: string; locationId: string }; result: FoodCountSheet };
  start_physical_count: { args: { token: string; input: StartPhysicalCountInput }; result: PhysicalCount };
  start_post_setup_services: { args: Record<string, never>; result: null };
  start_print_relay: { args: { token: string }; result: null };
  start_sync: { args: { token: string }; result: null };
  stop_print_relay: { args: { token: string }; result: null };
  stop_sync: { args: { token: string }; result: null };
  submit_purchase_order: { args: { token: string; id: string }; result: PurchaseOrder };
  sync_bar_transfers: { args: { token: string; force?: boolean | null }; result: BarTransferSyncResult };
  sync_purchase_data: { args: { token: string }; result: string };
  take_over_table: { args: { token: string; tableId: string; managerPin: string; otherTableIds?: string[] | null; act?: string | null }; result: TableLock };
  test_bar_transfer_connection: { args: { token: string }; result: string };
  test_cloud_connection: { args: { token: string }; result: null };
  test_printer: { args: { token: string; config: PrinterConfig }; result: boolean };
  toggle_addon_availability: { args: { token: string; id: string }; result: boolean };
  toggle_food_waste_category: { args: { token: string; id: string }; result: FoodWasteCategory };
  toggle_item_availability: { args: { token: string; id: string }; result: MenuItem };
  toggle_variant_availability: { args: { token: string; id: string }; result: boolean };
  transfer_table: { args: { token: string; fromTableId: string; toTableId: string }; result: TableStatusView };
  trigger_cloud_backfill: { args: { token: string }; result: CloudSyncResult };
  trigger_cloud_sync: { args: { token: string }; result: CloudSyncResult };
  trigger_event_processing: { args: { token: string }; result: null };
  uncomp_item: { args: { token: string; orderItemId: string }; result: OrderItem };
  unlock_user_account: { args: { token: string; userId: string; managerPin: string }; result: boolean };
  update_addon: { args: { token: string; id: string; input: UpdateAddonInput }; result: ItemAddon };
  update_aggregator_config: { args: { token: string; platform: string; input: UpdateAggregatorConfigInput }; result: AggregatorConfig };
  update_bar_transfer_config: { args: { token: string; input: UpdateBarTransferConfigInput }; result: BarTransferConfig };
  update_category: { args: { token: string; id: string; input: UpdateCategoryInput }; result: Category };
  update_covers: { args: { token: string; id: string; covers?: number | null }; result: TableStatusView };
  update_customer: { args: { token: string; id: string; input: UpdateCustomerInput }; result: Customer };
  update_customer_credit_settings: { args: { token: string; customerId: string; creditLimit?: number | null; creditEnabled?: boolean | null; useDefaultLimit?: boolean | null }; result: null };
  update_discount_limits: { args: { token: string; input: UpdateDiscountLimitsInput }; result: DiscountLimits };
  update_food_waste_category: { args: { token: string; id: string; input: UpdateFoodWasteCategoryInput }; result: FoodWasteCategory };
  update_gateway_rate: { args: { token: string; id: string; input: UpdateGatewayRateInput }; result: GatewayRate };
  update_kds_settings: { args: { token: string; warningThreshold?: number | null; overdueThreshold?: number | null }; result: KdsThresholds };
  update_kitchen_station: { args: { token: string; id: string; input: UpdateKitchenStationInput }; result: KitchenStation };
  update_kot_item_status: { args: { token: string; kotId: string; itemId: string; input: UpdateKotItemStatusInput }; result: KotItem };
  update_kot_priority: { args: { token: string; id: string; input: UpdateKotPriorityInput }; result: Kot };
  update_kot_status: { args: { token: string; id: string; input: UpdateKotStatusInput }; result: Kot };
  update_loyalty_settings: { args: { token: string; input: UpdateLoyaltySettingsInput }; result: LoyaltySettings };
  update_manager_pin: { args: { token: string; currentPin?: string | null; newPin: string }; result: boolean };
  update_menu_item: { args: { token: string; id: string; input: UpdateMenuItemInput }; result: MenuItem };
  update_offer: { args: { token: string; offerId: string; input: UpdateOfferInput }; result: OfferDetail };
  update_order: { args: { id: string; input: UpdateOrderInput; token: string }; result: Order };
  update_own_profile: { args: { token: string; input: UpdateProfileInput }; result: User };
  update_purchase_order: { args: { token: string; id: string; input: UpdatePurchaseOrderInput }; result: PurchaseOrder };
  update_recon_result_status: { args: { token: string; resultId: string; input: UpdateReconResultInput }; result: SyncAggregatorReconResult };
  update_reservation: { args: { token: string; id: string; input: UpdateReservationInput }; result: Reservation };
  update_reservation_status: { args: { token: string; id: string; input: UpdateReservationStatusInput }; result: Reservation };
  update_role: { args: { token: string; roleId: string; input: UpdateRoleInput }; result: Role };
  update_settings: { args: { token: string; input: UpdateSettingsInput }; result: Settings };
  update_settlement_status: { args: { token: string; recordId: string; status: string; notes?: string | null }; result: SettlementRecord };
  update_special_instruction: { args: { token: string; id: string; input: UpdateSpecialInstructionInput; managerPin: string }; result: SpecialInstruction };
  update_station_location_mapping: { args: { token: string; input: UpdateStationLocationMappingInput }; result: StationLocationMapping };
  update_stock_item: { args: { token: string; id: string; input: UpdateStockItemInput }; result: StockItem };
  update_storage_location: { args: { token: string; id: string; input: UpdateStorageLocationInput }; result: StorageLocation };
  update_supplier: { args: { token: string; id: string; input: UpdateSupplierInput }; result: Supplier };
  update_table: { args: { token: string; id: string; input: UpdateTableInput }; result: TableStatusView };
  update_table_notes: { args: { token: string; id: string; notes?: string | null }; result: TableStatusView };
  update_table_status: { args: { token: string; id: string; input: UpdateTableStatusInput }; result: TableStatusView };
  update_terminal_config: { args: { token: string; config: TerminalConfig }; result: null };
  update_user: { args: { token: string; id: string; input: UpdateUserInput; updatedBy: string }; result: User };
  update_variant: { args: { token: string; id: string; input: UpdateVariantInput }; result: ItemVariant };
  update_waitlist_entry: { args: { token: string; id: string; input: UpdateWaitlistInput }; result: WaitlistEntry };
  validate_coupon: { args: { token: string; code: string; orderAmount: number; orderType: string; customerPhone?: string | null }; result: CouponValidation };
  validate_session: { args: { token: string }; result: LoginResult };
  validate_settlement: { args: { input: ValidateSettlementInput; token: string }; result: SettlementValidation };
  verify_audit_log_integrity: { args: { token: string }; result: AuditIntegrityReport };
  verify_manager_pin: { args: { token: string; pin: string }; result: boolean };
  verify_stock_consistency: { args: { token: string }; result: StockDriftRow[] };
  verify_user_pin: { args: { token: string; pin: string }; result: boolean };
  void_credit_note: { args: { token: string; id: string; reason: string; managerPin: string }; result: CreditNote };
  void_credit_transaction: { args: { token: string; transactionId: string; managerPin: string; reason?: string | null; redirectCustomerId?: string | null; idempotencyKey: string }; result: CreditTransaction };
}

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ResultOf<K extends CommandName> = Commands[K]['result'];

export const PERMISSIONS = {
  SCREEN_BILLING: 'screen:billing',
  SCREEN_KDS: 'screen:kds',
  SCREEN_TABLES: 'screen:tables',
  SCREEN_REPORTS: 'screen:reports',
  SCREEN_SETTINGS: 'screen:settings',
  SCREEN_MENU: 'screen:menu',
  SCREEN_INVENTORY: 'screen:inventory',
  SCREEN_USERS: 'screen:users',
  SCREEN_CUSTOMERS: 'screen:customers',
  SCREEN_AGGREGATORS: 'screen:aggregators',
  SCREEN_AUDIT: 'screen:audit',
  SCREEN_DASHBOARD: 'screen:dashboard',
  ORDER_CREATE: 'order:create',
  ORDER_EDIT: 'order:edit',
  ORDER_VOID: 'order:void',
  ORDER_HOLD: 'order:hold',
  ORDER_RECALL: 'order:recall',
  ORDER_TRANSFER: 'order:transfer',
  ORDER_CANCEL: 'order:cancel',
  PAYMENT_PROCESS: 'payment:process',
  PAYMENT_CASH: 'payment:process_cash',
  PAYMENT_CARD: 'payment:process_card',
  PAYMENT_UPI: 'payment:process_upi',
  PAYMENT_CREDIT: 'payment:process_credit',
  PAYMENT_REFUND: 'payment:refund',
  PAYMENT_CASH_DRAWER: 'payment:cash_drawer',
  MANAGE_BILLING: 'manage:billing',
  DISCOUNT_APPLY: 'discount:apply',
  DISCOUNT_ABOVE_LIMIT: 'discount:apply_above_limit',
  DISCOUNT_COMP: 'discount:comp_item',
  DISCOUNT_REMOVE: 'discount:remove',
  KOT_CREATE: 'kot:create',
  KOT_VIEW: 'kot:view',
  KOT_UPDATE_STATUS: 'kot:update_status',
  KOT_CANCEL: 'kot:cancel',
  KOT_REPRINT: 'kot:reprint',
  KOT_PRIORITY: 'kot:change_priority',
  MENU_VIEW: 'menu:view',
  MENU_CREATE: 'menu:create',
  MENU_EDIT: 'menu:edit',
  MENU_DELETE: 'menu:delete',
  MENU_AVAILABILITY: 'menu:set_availability',
  INVENTORY_VIEW: 'inventory:view',
  INVENTORY_CREATE: 'inventory:create',
  INVENTORY_EDIT: 'inventory:edit',
  INVENTORY_DELETE: 'inventory:delete',
  INVENTORY_ADJUST: 'inventory:adjust',
  INVENTORY_TRANSFER: 'inventory:transfer',
  WASTAGE_APPROVE: 'wastage:approve',
  USER_VIEW: 'user:view',
  USER_CREATE: 'user:create',
  USER_EDIT: 'user:edit',
  USER_DELETE: 'user:delete',
  USER_RESET_PASSWORD: 'user:reset_password',
  USER_ASSIGN_ROLE: 'user:assign_role',
  ROLES_MANAGE: 'roles:manage',
  USER_UNLOCK: 'user:unlock_account',
  SETTINGS_VIEW: 'settings:view',
  SETTINGS_RESTAURANT: 'settings:edit_restaurant',
  SETTINGS_BILLING: 'settings:edit_billing',
  SETTINGS_PRINTER: 'settings:edit_printer',
  SETTINGS_KDS: 'settings:edit_kds',
  SETTINGS_SECURITY: 'settings:edit_security',
  SETTINGS_AGGREGATORS: 'settings:edit_aggregators',
  REPORT_OWN_SHIFT: 'report:own_shift',
  REPORT_ALL_SHIFTS: 'report:all_shifts',
  REPORT_SALES: 'report:sales',
  REPORT_TAX: 'report:tax',
  REPORT_INVENTORY: 'report:inventory',
  REPORT_FINANCIAL: 'report:financial',
  REPORT_EXPORT: 'report:export',
  REPORT_STAFF: 'report:staff',
  REPORT_FULL: 'report:full',
  CUSTOMER_VIEW: 'customer:view',
  CUSTOMER_CREATE: 'customer:create',
  CUSTOMER_EDIT: 'customer:edit',
  CUSTOMER_DELETE: 'customer:delete',
  CUSTOMER_HISTORY: 'customer:view_history',
  TABLE_VIEW: 'table:view',
  TABLE_STATUS: 'table:update_status',
  TABLE_MERGE: 'table:merge',
  TABLE_SPLIT: 'table:split',
  TABLE_TRANSFER: 'table:transfer',
  TABLE_MANAGE: 'table:manage',
  AUDIT_VIEW: 'audit:view',
  AUDIT_EXPORT: 'audit:export',
  RESERVATION_MANAGE: 'reservation:manage',
  OFFER_CREATE: 'offer:create',
  OFFER_EDIT: 'offer:edit',
  OFFER_DELETE: 'offer:delete',
  PURCHASE_ORDER_MANAGE: 'purchase_order:manage',
  SUPPLIER_MANAGE: 'supplier:manage',
  REPORT_VIEW: 'report:view',
} as const;

export type PermissionCode = (typeof PERMISSIONS)[keyof typeof PERMISSIONS];

// What each command's row names: `code` is checked before the command runs
// (null: a session at most), `inBody` the codes its body chooses among.
export interface CommandPermission {
  code: PermissionCode | null;
  inBody: readonly PermissionCode[];
}

export const COMMAND_PERMISSIONS = {
  accept_aggregator_order: { code: null, inBody: [] },
  acknowledge_audit_integrity_failure: { code: null, inBody: [] },
  acquire_table_lock: { code: null, inBody: [] },
  add_cash_entry: { code: null, inBody: [] },
  add_order_item: { code: 'order:create', inBody: [] },
  add_purchase_order_item: { code: 'purchase_order:manage', inBody: [] },
  add_special_instruction: { code: null, inBody: [] },
  add_to_waitlist: { code: 'reservation:manage', inBody: [] },
  adjust_credit_balance: { code: 'settings:edit_billing', inBody: [] },
  amend_z_report: { code: 'manage:billing', inBody: [] },
  apply_bill_discount: { code: 'discount:apply', inBody: [] },
  apply_coupon: { code: 'discount:apply', inBody: [] },
  apply_item_discount: { code: 'discount:apply', inBody: [] },
  apply_offer: { code: null, inBody: [] },
  approve_bar_wastage: { code: 'wastage:approve', inBody: [] },
  approve_food_wastage: { code: 'wastage:approve', inBody: [] },
  archive_financial_data: { code: null, inBody: [] },
  archive_operational_data: { code: null, inBody: [] },
  assign_role_to_user: { code: 'user:assign_role', inBody: [] },
  auto_complete_stale_kots: { code: null, inBody: [] },
  auto_expire_reservations: { code: null, inBody: [] },
  auto_seed_gateway_rates: { code: 'manage:billing', inBody: [] },
  bulk_import_opening_stock: { code: 'inventory:create', inBody: [] },
  calculate_food_cost: { code: null, inBody: [] },
  calculate_points_preview: { code: null, inBody: [] },
  cancel_food_physical_count: { code: 'inventory:adjust', inBody: [] },
  cancel_kot: { code: 'kot:cancel', inBody: [] },
  cancel_order: { code: 'order:cancel', inBody: [] },
  cancel_order_item: { code: 'order:cancel', inBody: [] },
  cancel_payment: { code: 'payment:refund', inBody: [] },
  cancel_physical_count: { code: 'inventory:adjust', inBody: [] },
  cancel_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  cancel_reservation: { code: 'reservation:manage', inBody: [] },
  cancel_waitlist_entry: { code: 'reservation:manage', inBody: [] },
  change_password: { code: null, inBody: [] },
  check_credit_eligibility: { code: null, inBody: [] },
  check_discount_approval_required: { code: null, inBody: [] },
  check_expiry_alerts: { code: 'inventory:view', inBody: [] },
  check_ingredient_availability: { code: null, inBody: [] },
  check_low_stock_alerts: { code: 'inventory:adjust', inBody: [] },
  check_permission: { code: null, inBody: [] },
  check_points_expiry: { code: null, inBody: [] },
  check_redemption_eligibility: { code: null, inBody: [] },
  check_setup_status: { code: null, inBody: [] },
  check_z_report_closed: { code: null, inBody: [] },
  cleanup_old_alerts: { code: 'inventory:adjust', inBody: [] },
  cleanup_test_users: { code: null, inBody: [] },
  clone_recipe: { code: 'inventory:edit', inBody: [] },
  close_bottle: { code: 'inventory:adjust', inBody: [] },
  close_expo_window: { code: null, inBody: [] },
  close_purchase_order_with_shortage: { code: 'purchase_order:manage', inBody: [] },
  close_shift: { code: null, inBody: [] },
  close_z_report: { code: 'manage:billing', inBody: [] },
  comp_item: { code: 'discount:comp_item', inBody: [] },
  complete_food_physical_count: { code: 'inventory:adjust', inBody: [] },
  complete_physical_count: { code: 'inventory:adjust', inBody: [] },
  complete_setup_wizard: { code: null, inBody: [] },
  compute_daily_aggregate: { code: 'report:sales', inBody: [] },
  create_addon: { code: 'menu:create', inBody: [] },
  create_aggregator_item_mapping: { code: 'settings:edit_restaurant', inBody: [] },
  create_aggregator_reconciliation: { code: 'manage:billing', inBody: [] },
  create_audit_log: { code: null, inBody: [] },
  create_bar_transfer_item_mapping: { code: 'inventory:adjust', inBody: [] },
  create_category: { code: 'menu:create', inBody: [] },
  create_customer: { code: 'customer:create', inBody: [] },
  create_database_backup: { code: 'settings:edit_security', inBody: [] },
  create_food_waste_category: { code: 'settings:edit_restaurant', inBody: [] },
  create_gateway_rate: { code: 'manage:billing', inBody: [] },
  create_kitchen_station: { code: 'settings:edit_restaurant', inBody: [] },
  create_kot: { code: 'kot:create', inBody: [] },
  create_manual_aggregator_order: { code: 'order:create', inBody: [] },
  create_menu_item: { code: 'menu:create', inBody: [] },
  create_offer: { code: 'offer:create', inBody: [] },
  create_order: { code: 'order:create', inBody: [] },
  create_payment: { code: 'payment:process', inBody: ['payment:process_credit'] },
  create_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  create_reservation: { code: 'reservation:manage', inBody: [] },
  create_role: { code: 'roles:manage', inBody: [] },
  create_stock_item: { code: 'inventory:create', inBody: [] },
  create_stock_items_from_bar_mappings: { code: 'inventory:adjust', inBody: [] },
  create_storage_location: { code: 'inventory:create', inBody: [] },
  create_supplier: { code: 'supplier:manage', inBody: [] },
  create_table: { code: 'table:manage', inBody: [] },
  create_unit: { code: 'inventory:create', inBody: [] },
  create_user: { code: 'user:create', inBody: [] },
  create_variant: { code: 'menu:create', inBody: [] },
  deactivate_user: { code: 'user:delete', inBody: [] },
  deduct_bar_consumption: { code: 'kot:update_status', inBody: [] },
  delete_addon: { code: 'menu:delete', inBody: [] },
  delete_aggregator_item_mapping: { code: 'settings:edit_restaurant', inBody: [] },
  delete_aggregator_reconciliation: { code: 'manage:billing', inBody: [] },
  delete_bar_transfer_item_mapping: { code: 'inventory:adjust', inBody: [] },
  delete_cash_entry: { code: 'manage:billing', inBody: [] },
  delete_category: { code: 'menu:delete', inBody: [] },
  delete_customer: { code: 'customer:delete', inBody: [] },
  delete_drink_recipe: { code: 'inventory:delete', inBody: [] },
  delete_gateway_rate: { code: 'manage:billing', inBody: [] },
  delete_kitchen_station: { code: 'settings:edit_restaurant', inBody: [] },
  delete_menu_item: { code: 'menu:delete', inBody: [] },
  delete_offer: { code: 'offer:delete', inBody: [] },
  delete_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  delete_role: { code: 'roles:manage', inBody: [] },
  delete_settlement_record: { code: 'manage:billing', inBody: [] },
  delete_special_instruction: { code: null, inBody: [] },
  delete_station_printer: { code: 'settings:edit_printer', inBody: [] },
  delete_stock_item: { code: 'inventory:delete', inBody: [] },
  delete_storage_location: { code: 'inventory:delete', inBody: [] },
  delete_supplier: { code: 'supplier:manage', inBody: [] },
  delete_table: { code: 'table:manage', inBody: [] },
  delete_variant: { code: 'menu:delete', inBody: [] },
  discard_backup_upload: { code: null, inBody: [] },
  expire_customer_points: { code: null, inBody: [] },
  expire_old_waitlist_entries: { code: null, inBody: [] },
  find_primary_server: { code: null, inBody: [] },
  freeze_inventory_period: { code: 'inventory:adjust', inBody: [] },
  generate_z_report: { code: 'report:sales', inBody: [] },
  get_active_users_for_login: { code: null, inBody: [] },
  get_addon_recipe: { code: null, inBody: [] },
  get_aggregator_configs: { code: null, inBody: [] },
  get_aggregator_item_mappings: { code: null, inBody: [] },
  get_aggregator_order_alerts: { code: null, inBody: [] },
  get_aggregator_orders: { code: null, inBody: [] },
  get_aggregator_outlet_status: { code: null, inBody: [] },
  get_aggregator_reconciliation: { code: 'manage:billing', inBody: [] },
  get_aggregator_report: { code: 'report:sales', inBody: [] },
  get_all_categories: { code: null, inBody: [] },
  get_all_item_addons: { code: null, inBody: [] },
  get_all_item_variants: { code: null, inBody: [] },
  get_all_kitchen_stations: { code: null, inBody: [] },
  get_all_menu_items: { code: null, inBody: [] },
  get_all_special_instructions: { code: null, inBody: [] },
  get_all_table_locks: { code: null, inBody: [] },
  get_applicable_offers: { code: null, inBody: [] },
  get_archive_logs: { code: null, inBody: [] },
  get_audit_logs: { code: 'audit:view', inBody: [] },
  get_authorization_log: { code: 'report:staff', inBody: [] },
  get_available_printers: { code: null, inBody: [] },
  get_backup_list: { code: null, inBody: [] },
  get_bar_transfer_config: { code: null, inBody: [] },
  get_bar_transfer_cursor_for_date: { code: 'inventory:adjust', inBody: [] },
  get_bar_transfer_item_mappings: { code: null, inBody: [] },
  get_bar_transfer_summary: { code: 'inventory:adjust', inBody: [] },
  get_bar_transfer_sync_log_items: { code: null, inBody: [] },
  get_bar_transfer_sync_logs: { code: null, inBody: [] },
  get_board_kots: { code: null, inBody: [] },
  get_bottle_pours: { code: null, inBody: [] },
  get_cancellation_report: { code: 'report:sales', inBody: [] },
  get_cash_declaration: { code: 'report:sales', inBody: [] },
  get_cash_drawer_report: { code: 'report:sales', inBody: [] },
  get_cash_entries: { code: null, inBody: [] },
  get_cash_summary: { code: 'report:sales', inBody: [] },
  get_categories: { code: null, inBody: [] },
  get_client_connection_state: { code: null, inBody: [] },
  get_cloud_sync_config: { code: null, inBody: [] },
  get_connected_client_count: { code: null, inBody: [] },
  get_consolidated_previous_business_date: { code: null, inBody: [] },
  get_consolidated_unsettled_dates: { code: null, inBody: [] },
  get_consolidated_z_report: { code: 'manage:billing', inBody: [] },
  get_consolidated_z_report_history: { code: null, inBody: [] },
  get_credit_account_summary: { code: null, inBody: [] },
  get_credit_note: { code: null, inBody: [] },
  get_credit_note_report: { code: 'report:tax', inBody: [] },
  get_credit_notes: { code: 'report:tax', inBody: [] },
  get_credit_report: { code: null, inBody: [] },
  get_credit_statement: { code: null, inBody: [] },
  get_credit_transactions: { code: null, inBody: [] },
  get_current_business_date: { code: null, inBody: [] },
  get_current_shift: { code: null, inBody: [] },
  get_current_user_permissions: { code: null, inBody: [] },
  get_customer: { code: null, inBody: [] },
  get_customer_by_phone: { code: null, inBody: [] },
  get_customer_loyalty: { code: null, inBody: [] },
  get_customer_orders: { code: null, inBody: [] },
  get_daily_wastage_summary: { code: null, inBody: [] },
  get_dashboard_summary: { code: 'screen:dashboard', inBody: ['report:sales'] },
  get_day_end_summary: { code: 'report:sales', inBody: [] },
  get_default_login_mode: { code: null, inBody: [] },
  get_discount_limits: { code: null, inBody: [] },
  get_discount_reasons: { code: null, inBody: [] },
  get_discount_report: { code: 'report:sales', inBody: [] },
  get_discovered_services: { code: null, inBody: [] },
  get_distinct_stations: { code: null, inBody: [] },
  get_drink_recipes: { code: null, inBody: [] },
  get_entity_audit_logs: { code: 'audit:view', inBody: [] },
  get_event_processor_stats: { code: null, inBody: [] },
  get_excise_bl_report: { code: 'report:inventory', inBody: [] },
  get_excise_daily_stock_register: { code: 'report:inventory', inBody: [] },
  get_expiry_alerts: { code: 'report:inventory', inBody: [] },
  get_food_cost_by_category_report: { code: 'report:view', inBody: [] },
  get_food_cost_report: { code: 'report:inventory', inBody: [] },
  get_food_physical_count: { code: 'inventory:view', inBody: [] },
  get_food_physical_count_history: { code: 'inventory:view', inBody: [] },
  get_food_wastage_history: { code: null, inBody: [] },
  get_food_wastage_history_full: { code: null, inBody: [] },
  get_food_waste_categories: { code: null, inBody: [] },
  get_gateway_rates: { code: 'manage:billing', inBody: [] },
  get_gstr1_data: { code: 'report:tax', inBody: [] },
  get_hourly_distribution: { code: 'report:sales', inBody: [] },
  get_hourly_sales: { code: 'report:sales', inBody: [] },
  get_hsn_summary: { code: 'report:tax', inBody: [] },
  get_inventory_periods: { code: 'inventory:view', inBody: [] },
  get_item_addons: { code: null, inBody: [] },
  get_item_kot_status: { code: null, inBody: [] },
  get_item_profitability: { code: 'report:sales', inBody: [] },
  get_item_sales_report: { code: 'report:sales', inBody: [] },
  get_item_variants: { code: null, inBody: [] },
  get_kds_access_info: { code: null, inBody: [] },
  get_kds_metrics: { code: null, inBody: [] },
  get_kds_sessions: { code: null, inBody: [] },
  get_kds_settings: { code: null, inBody: [] },
  get_kitchen_stations: { code: null, inBody: [] },
  get_kot_cancellations: { code: 'report:view', inBody: [] },
  get_kot_status_history: { code: null, inBody: [] },
  get_kot_timing_report: { code: 'report:staff', inBody: [] },
  get_kots: { code: null, inBody: [] },
  get_liquor_items_with_complete_recipes: { code: null, inBody: [] },
  get_liquor_stock_items: { code: null, inBody: [] },
  get_liquor_stock_report: { code: 'report:inventory', inBody: [] },
  get_location_stock: { code: null, inBody: [] },
  get_low_stock_alerts: { code: 'report:inventory', inBody: [] },
  get_loyalty_settings: { code: null, inBody: [] },
  get_loyalty_tiers: { code: null, inBody: [] },
  get_loyalty_transactions: { code: null, inBody: [] },
  get_menu_items: { code: null, inBody: [] },
  get_menu_items_with_recipe_status: { code: 'inventory:view', inBody: [] },
  get_offer: { code: null, inBody: [] },
  get_offers: { code: null, inBody: [] },
  get_open_bottles: { code: null, inBody: [] },
  get_open_order_count: { code: null, inBody: [] },
  get_opening_balance_report: { code: 'report:inventory', inBody: [] },
  get_order: { code: null, inBody: [] },
  get_order_items: { code: null, inBody: [] },
  get_outstanding_accounts: { code: null, inBody: [] },
  get_overpaid_orders: { code: null, inBody: [] },
  get_payment_summary: { code: null, inBody: [] },
  get_payments: { code: null, inBody: [] },
  get_pending_aggregator_events: { code: null, inBody: [] },
  get_pending_bar_transfer_mappings: { code: null, inBody: [] },
  get_pending_event_count: { code: null, inBody: [] },
  get_pending_food_wastages: { code: null, inBody: [] },
  get_pending_wastages: { code: null, inBody: [] },
  get_period_closing_stock: { code: 'inventory:view', inBody: [] },
  get_permissions: { code: 'user:view', inBody: [] },
  get_physical_count: { code: null, inBody: [] },
  get_physical_count_history: { code: null, inBody: [] },
  get_previous_business_date: { code: null, inBody: [] },
  get_print_relay_status: { code: null, inBody: [] },
  get_printer_config: { code: null, inBody: [] },
  get_prior_period_adjustments: { code: null, inBody: [] },
  get_purchase_order: { code: null, inBody: [] },
  get_purchase_orders: { code: null, inBody: [] },
  get_recent_orders: { code: 'screen:dashboard', inBody: ['report:sales'] },
  get_recipe: { code: null, inBody: [] },
  get_refund_report: { code: 'report:view', inBody: [] },
  get_reservation: { code: null, inBody: [] },
  get_reservation_report: { code: 'report:sales', inBody: [] },
  get_reservations: { code: null, inBody: [] },
  get_role: { code: 'user:view', inBody: [] },
  get_roles: { code: 'user:view', inBody: [] },
  get_sales_by_order_type: { code: 'report:sales', inBody: [] },
  get_sales_by_payment_method: { code: 'report:sales', inBody: [] },
  get_sales_comparison: { code: 'report:sales', inBody: [] },
  get_sales_heatmap: { code: 'report:sales', inBody: [] },
  get_sales_report: { code: 'report:sales', inBody: [] },
  get_sections: { code: null, inBody: [] },
  get_service_status: { code: null, inBody: [] },
  get_settings: { code: null, inBody: [] },
  get_settlement_report: { code: 'report:sales', inBody: [] },
  get_shared_token_terminals: { code: 'settings:edit_security', inBody: [] },
  get_shift_history: { code: null, inBody: [] },
  get_shift_summary: { code: null, inBody: [] },
  get_special_instructions: { code: null, inBody: [] },
  get_staff_attendance_summary: { code: 'report:staff', inBody: [] },
  get_station_location_mappings: { code: null, inBody: [] },
  get_stock_alerts: { code: null, inBody: [] },
  get_stock_at_location: { code: null, inBody: [] },
  get_stock_item: { code: null, inBody: [] },
  get_stock_item_by_sku: { code: 'inventory:view', inBody: [] },
  get_stock_items: { code: null, inBody: [] },
  get_stock_movement_report: { code: 'report:inventory', inBody: [] },
  get_stock_movements: { code: null, inBody: [] },
  get_storage_locations: { code: null, inBody: [] },
  get_supplier: { code: null, inBody: [] },
  get_supplier_performance_report: { code: 'report:view', inBody: [] },
  get_suppliers: { code: null, inBody: [] },
  get_sync_state: { code: null, inBody: [] },
  get_sync_status: { code: null, inBody: [] },
  get_table: { code: null, inBody: [] },
  get_table_by_number: { code: null, inBody: [] },
  get_table_lock: { code: null, inBody: [] },
  get_table_operations_audit: { code: null, inBody: [] },
  get_table_report: { code: 'report:sales', inBody: [] },
  get_tables: { code: null, inBody: [] },
  get_tax_report_extended: { code: 'report:tax', inBody: [] },
  get_tax_summary: { code: 'report:tax', inBody: [] },
  get_terminal_config: { code: null, inBody: [] },
  get_terminal_credentials: { code: 'settings:edit_security', inBody: [] },
  get_terminal_id: { code: null, inBody: [] },
  get_undelivered_aggregator_events: { code: null, inBody: [] },
  get_units: { code: null, inBody: [] },
  get_unread_alert_count: { code: null, inBody: [] },
  get_unsettled_dates: { code: null, inBody: [] },
  get_unsettled_orders_count: { code: null, inBody: [] },
  get_upcoming_reservations: { code: null, inBody: [] },
  get_user: { code: null, inBody: [] },
  get_user_permissions: { code: null, inBody: ['user:view'] },
  get_users: { code: 'user:view', inBody: [] },
  get_waiter_performance: { code: 'report:staff', inBody: [] },
  get_waiter_sales_report: { code: 'report:staff', inBody: [] },
  get_waitlist: { code: null, inBody: [] },
  get_waitlist_estimate: { code: null, inBody: [] },
  get_waitlist_position: { code: null, inBody: [] },
  get_wastage_history: { code: null, inBody: [] },
  get_wastage_photo: { code: null, inBody: [] },
  get_wastage_report: { code: 'report:inventory', inBody: [] },
  get_z_report: { code: null, inBody: [] },
  get_z_report_amendments: { code: null, inBody: [] },
  get_z_report_history: { code: null, inBody: [] },
  has_manager_pin: { code: null, inBody: [] },
  has_opening_stock_been_used: { code: null, inBody: [] },
  import_payout_rows: { code: 'manage:billing', inBody: [] },
  is_client_connected: { code: null, inBody: [] },
  is_event_processor_running: { code: null, inBody: [] },
  is_primary: { code: null, inBody: [] },
  issue_join_code: { code: 'settings:edit_security', inBody: [] },
  join_existing_setup: { code: null, inBody: [] },
  link_aggregator_order: { code: 'order:create', inBody: [] },
  link_customer_history: { code: null, inBody: [] },
  link_reconciliation_to_settlement: { code: 'manage:billing', inBody: [] },
  link_to_cloud: { code: 'settings:edit_security', inBody: [] },
  list_aggregator_reconciliations: { code: 'manage:billing', inBody: [] },
  list_aging_cod_orders: { code: null, inBody: [] },
  list_customers: { code: null, inBody: [] },
  list_customers_paginated: { code: null, inBody: [] },
  list_needs_repayment_orders: { code: null, inBody: [] },
  list_orders: { code: null, inBody: [] },
  list_pending_cod_orders: { code: null, inBody: [] },
  list_ready_for_pickup_orders: { code: null, inBody: [] },
  login: { code: null, inBody: [] },
  logout: { code: null, inBody: [] },
  mark_aggregator_order_picked: { code: null, inBody: [] },
  mark_alert_read: { code: 'inventory:adjust', inBody: [] },
  mark_all_alerts_read: { code: 'inventory:adjust', inBody: [] },
  mark_kot_printed: { code: 'kot:create', inBody: [] },
  mark_order_picked_up: { code: null, inBody: [] },
  merge_tables: { code: 'table:merge', inBody: [] },
  migrate_local_instructions: { code: null, inBody: [] },
  mock_receive_aggregator_order: { code: null, inBody: [] },
  open_expo_window: { code: null, inBody: [] },
  open_new_bottle: { code: 'inventory:adjust', inBody: [] },
  open_shift: { code: null, inBody: [] },
  override_order_charge: { code: 'manage:billing', inBody: [] },
  partial_refund_order: { code: 'payment:refund', inBody: [] },
  pickup_kot_from_terminal: { code: null, inBody: [] },
  pin_login: { code: null, inBody: [] },
  preview_aggregator_report: { code: 'report:export', inBody: [] },
  preview_archive: { code: null, inBody: [] },
  preview_bar_sync_history: { code: 'report:export', inBody: [] },
  preview_bill: { code: null, inBody: [] },
  preview_cash_declaration: { code: 'report:export', inBody: [] },
  preview_consolidated_z_report: { code: 'manage:billing', inBody: [] },
  preview_counter_copy: { code: null, inBody: [] },
  preview_credit_report: { code: null, inBody: [] },
  preview_day_end_report: { code: 'report:export', inBody: [] },
  preview_excise_register: { code: 'report:export', inBody: [] },
  preview_items_report: { code: 'report:export', inBody: [] },
  preview_kot: { code: null, inBody: [] },
  preview_liquor_stock_report: { code: 'report:export', inBody: [] },
  preview_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  preview_refund: { code: 'payment:refund', inBody: [] },
  preview_sales_report: { code: 'report:export', inBody: [] },
  preview_shift_close_report: { code: null, inBody: [] },
  preview_shift_report: { code: 'report:export', inBody: [] },
  preview_stock_overview: { code: 'report:export', inBody: [] },
  preview_token_slip: { code: null, inBody: [] },
  preview_wastage_report: { code: 'report:export', inBody: [] },
  preview_z_report: { code: 'report:export', inBody: [] },
  print_aggregator_report: { code: 'report:export', inBody: [] },
  print_bar_sync_history: { code: 'report:export', inBody: [] },
  print_bill: { code: null, inBody: [] },
  print_cash_declaration: { code: 'report:export', inBody: [] },
  print_consolidated_z_report: { code: 'manage:billing', inBody: [] },
  print_counter_copy: { code: null, inBody: [] },
  print_credit_payment_receipt: { code: null, inBody: [] },
  print_credit_report: { code: null, inBody: [] },
  print_credit_statement: { code: null, inBody: [] },
  print_day_end_report: { code: 'report:export', inBody: [] },
  print_excise_register: { code: 'report:export', inBody: [] },
  print_items_report: { code: 'report:export', inBody: [] },
  print_kot: { code: null, inBody: [] },
  print_liquor_stock_report: { code: 'report:export', inBody: [] },
  print_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  print_sales_report: { code: 'report:export', inBody: [] },
  print_shift_close_report: { code: null, inBody: [] },
  print_shift_report: { code: 'report:export', inBody: [] },
  print_stock_overview: { code: 'report:export', inBody: [] },
  print_token_slip: { code: null, inBody: [] },
  print_wastage_report: { code: 'report:export', inBody: [] },
  print_z_report: { code: 'report:export', inBody: [] },
  queue_order_picked_event: { code: null, inBody: [] },
  queue_order_ready_event: { code: null, inBody: [] },
  queue_order_rejected_event: { code: null, inBody: [] },
  receive_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  reconcile_loyalty_reversals: { code: null, inBody: [] },
  reconcile_stock_consistency: { code: 'inventory:adjust', inBody: [] },
  record_bar_wastage: { code: 'inventory:adjust', inBody: [] },
  record_credit_payment: { code: 'payment:process', inBody: [] },
  record_food_count_item: { code: 'inventory:adjust', inBody: [] },
  record_food_wastage: { code: 'inventory:adjust', inBody: [] },
  record_offer_usage: { code: null, inBody: [] },
  record_physical_count_item: { code: 'inventory:adjust', inBody: [] },
  record_settlement: { code: 'manage:billing', inBody: [] },
  record_stock_adjustment: { code: 'inventory:adjust', inBody: [] },
  record_stock_in: { code: 'inventory:adjust', inBody: [] },
  record_stock_out: { code: 'inventory:adjust', inBody: [] },
  record_stock_transfer: { code: 'inventory:transfer', inBody: [] },
  recover_with_key: { code: null, inBody: [] },
  redeem_order_points: { code: 'order:edit', inBody: [] },
  refresh_session: { code: null, inBody: [] },
  refund_order: { code: 'payment:refund', inBody: [] },
  regenerate_recovery_key: { code: 'settings:edit_security', inBody: [] },
  reject_bar_wastage: { code: 'wastage:approve', inBody: [] },
  reject_food_wastage: { code: 'wastage:approve', inBody: [] },
  rejoin_primary: { code: 'settings:edit_security', inBody: [] },
  release_table_lock: { code: null, inBody: [] },
  remove_bill_discount: { code: 'discount:remove', inBody: [] },
  remove_coupon: { code: 'discount:remove', inBody: [] },
  remove_item_discount: { code: 'discount:remove', inBody: [] },
  remove_offer: { code: null, inBody: [] },
  remove_purchase_order_item: { code: 'purchase_order:manage', inBody: [] },
  reorder_categories: { code: 'menu:edit', inBody: [] },
  reorder_special_instructions: { code: null, inBody: [] },
  reset_bar_transfer_sync_cursor: { code: 'inventory:adjust', inBody: [] },
  reset_manager_pin: { code: 'settings:edit_security', inBody: [] },
  reset_order_charge: { code: 'manage:billing', inBody: [] },
  reset_special_instructions: { code: null, inBody: [] },
  reset_user_password: { code: 'user:reset_password', inBody: [] },
  resolve_alert: { code: 'inventory:adjust', inBody: [] },
  restart_app: { code: null, inBody: [] },
  restore_backup_at_setup: { code: null, inBody: [] },
  restore_database_backup: { code: null, inBody: [] },
  retire_shared_sync_token: { code: 'settings:edit_security', inBody: [] },
  retire_terminal_credential: { code: 'settings:edit_security', inBody: [] },
  retry_aggregator_event: { code: null, inBody: [] },
  reverse_po_receipt: { code: 'purchase_order:manage', inBody: [] },
  revoke_all_kds_sessions: { code: 'settings:edit_kds', inBody: [] },
  revoke_kds_session: { code: 'settings:edit_kds', inBody: [] },
  run_points_expiry_batch: { code: null, inBody: [] },
  run_reconciliation_matching: { code: 'manage:billing', inBody: [] },
  save_addon_recipe: { code: 'inventory:edit', inBody: [] },
  save_cash_declaration: { code: 'report:sales', inBody: [] },
  save_cloud_sync_config: { code: 'settings:edit_security', inBody: [] },
  save_drink_recipe: { code: 'inventory:create', inBody: [] },
  save_export_file: { code: 'report:export', inBody: [] },
  save_print_relay_config: { code: 'settings:edit_printer', inBody: [] },
  save_printer_config: { code: 'settings:edit_printer', inBody: [] },
  save_recipe: { code: 'inventory:edit', inBody: [] },
  save_recovery_key_file: { code: null, inBody: [] },
  save_station_printer: { code: 'settings:edit_printer', inBody: [] },
  save_wastage_photo: { code: null, inBody: [] },
  scan_for_primary: { code: null, inBody: [] },
  search_customers: { code: null, inBody: [] },
  search_menu_items: { code: null, inBody: [] },
  seat_from_waitlist: { code: 'reservation:manage', inBody: [] },
  seat_reservation: { code: 'reservation:manage', inBody: [] },
  seed_test_users: { code: null, inBody: [] },
  send_aggregator_order_to_kitchen: { code: null, inBody: [] },
  send_to_kitchen: { code: 'kot:create', inBody: [] },
  set_aggregator_outlet_status: { code: 'settings:edit_restaurant', inBody: [] },
  set_bar_transfer_cursor: { code: 'inventory:adjust', inBody: [] },
  set_location_stock: { code: 'inventory:adjust', inBody: [] },
  set_table_lock_order: { code: null, inBody: [] },
  set_user_pin: { code: null, inBody: [] },
  split_table: { code: 'table:split', inBody: [] },
  stage_backup_upload: { code: null, inBody: [] },
  start_food_physical_count: { code: 'inventory:adjust', inBody: [] },
  start_physical_count: { code: 'inventory:adjust', inBody: [] },
  start_post_setup_services: { code: null, inBody: [] },
  start_print_relay: { code: 'settings:edit_printer', inBody: [] },
  start_sync: { code: null, inBody: [] },
  stop_print_relay: { code: 'settings:edit_printer', inBody: [] },
  stop_sync: { code: null, inBody: [] },
  submit_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  sync_bar_transfers: { code: 'inventory:adjust', inBody: [] },
  sync_purchase_data: { code: null, inBody: [] },
  take_over_table: { code: null, inBody: [] },
  test_bar_transfer_connection: { code: 'inventory:adjust', inBody: [] },
  test_cloud_connection: { code: null, inBody: [] },
  test_printer: { code: null, inBody: [] },
  toggle_addon_availability: { code: 'menu:set_availability', inBody: [] },
  toggle_food_waste_category: { code: 'settings:edit_restaurant', inBody: [] },
  toggle_item_availability: { code: 'menu:set_availability', inBody: [] },
  toggle_variant_availability: { code: 'menu:set_availability', inBody: [] },
  transfer_table: { code: 'table:transfer', inBody: [] },
  trigger_cloud_backfill: { code: null, inBody: [] },
  trigger_cloud_sync: { code: null, inBody: [] },
  trigger_event_processing: { code: null, inBody: [] },
  uncomp_item: { code: 'discount:comp_item', inBody: [] },
  unlock_user_account: { code: 'user:unlock_account', inBody: [] },
  update_addon: { code: 'menu:edit', inBody: [] },
  update_aggregator_config: { code: 'settings:edit_restaurant', inBody: [] },
  update_bar_transfer_config: { code: 'inventory:adjust', inBody: [] },
  update_category: { code: 'menu:edit', inBody: [] },
  update_covers: { code: 'table:update_status', inBody: [] },
  update_customer: { code: 'customer:edit', inBody: [] },
  update_customer_credit_settings: { code: 'settings:edit_billing', inBody: [] },
  update_discount_limits: { code: 'settings:edit_billing', inBody: [] },
  update_food_waste_category: { code: 'settings:edit_restaurant', inBody: [] },
  update_gateway_rate: { code: 'manage:billing', inBody: [] },
  update_kds_settings: { code: 'settings:edit_kds', inBody: [] },
  update_kitchen_station: { code: 'settings:edit_restaurant', inBody: [] },
  update_kot_item_status: { code: 'kot:update_status', inBody: [] },
  update_kot_priority: { code: 'kot:change_priority', inBody: [] },
  update_kot_status: { code: 'kot:update_status', inBody: [] },
  update_loyalty_settings: { code: 'settings:edit_billing', inBody: [] },
  update_manager_pin: { code: 'settings:edit_security', inBody: [] },
  update_menu_item: { code: 'menu:edit', inBody: [] },
  update_offer: { code: 'offer:edit', inBody: [] },
  update_order: { code: 'order:edit', inBody: [] },
  update_own_profile: { code: null, inBody: [] },
  update_purchase_order: { code: 'purchase_order:manage', inBody: [] },
  update_recon_result_status: { code: 'manage:billing', inBody: [] },
  update_reservation: { code: 'reservation:manage', inBody: [] },
  update_reservation_status: { code: 'reservation:manage', inBody: [] },
  update_role: { code: 'roles:manage', inBody: [] },
  update_settings: { code: null, inBody: ['settings:edit_billing', 'settings:edit_restaurant', 'settings:edit_printer', 'settings:edit_kds', 'settings:edit_security'] },
  update_settlement_status: { code: 'manage:billing', inBody: [] },
  update_special_instruction: { code: null, inBody: [] },
  update_station_location_mapping: { code: 'inventory:edit', inBody: [] },
  update_stock_item: { code: 'inventory:edit', inBody: [] },
  update_storage_location: { code: 'inventory:edit', inBody: [] },
  update_supplier: { code: 'supplier:manage', inBody: [] },
  update_table: { code: 'table:manage', inBody: [] },
  update_table_notes: { code: 'table:update_status', inBody: [] },
  update_table_status: { code: 'table:update_status', inBody: [] },
  update_terminal_config: { code: 'settings:edit_security', inBody: [] },
  update_user: { code: 'user:edit', inBody: [] },
  update_variant: { code: 'menu:edit', inBody: [] },
  update_waitlist_entry: { code: 'reservation:manage', inBody: [] },
  validate_coupon: { code: null, inBody: [] },
  validate_session: { code: null, inBody: [] },
  validate_settlement: { code: 'manage:billing', inBody: [] },
  verify_audit_log_integrity: { code: 'audit:view', inBody: [] },
  verify_manager_pin: { code: null, inBody: [] },
  verify_stock_consistency: { code: 'inventory:view', inBody: [] },
  verify_user_pin: { code: null, inBody: [] },
  void_credit_note: { code: 'payment:refund', inBody: [] },
  void_credit_transaction: { code: 'settings:edit_billing', inBody: [] },
} as const satisfies Record<CommandName, CommandPermission>;
