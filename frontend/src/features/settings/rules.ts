// The sections' own checks and the inputs they send, kept apart from the screens so that the
// rules read (and are tested) as rules. Each check gives the message of the first failure,
// or null. The back end checks again; these only spare a round trip and say it sooner.
import type { Settings, UpdateSettingsInput } from '@/lib/bindings';
import { fssaiProblem, gstNumberProblem, phoneProblem } from '@/lib/business-ids';

/** A decimal typed into a field; NaN for an empty or unparsable one. */
export function decimal(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text);
}

/** A base-10 integer typed into a field, as parseInt reads it; NaN for an empty or unparsable one. */
export function integer(text: string): number {
  return Number.parseInt(text, 10);
}

const within = (n: number, lo: number, hi: number) => Number.isFinite(n) && n >= lo && n <= hi;
const atLeastZero = (n: number) => Number.isFinite(n) && n >= 0;

/** The text trimmed, or undefined (not sent) when it is empty. */
export function sentText(text: string): string | undefined {
  const trimmed = text.trim();
  return trimmed === '' ? undefined : trimmed;
}

// ---- Restaurant Profile ----

export interface ProfileForm {
  appName: string;
  restaurantName: string;
  address: string;
  phone: string;
  locale: string;
  currency: string;
  gstNumber: string;
  fssaiNumber: string;
  stateCode: string;
  sacCode: string;
  taxIdentificationNumber: string;
  taxRegion: string;
  billFooterText: string;
}

export function profileForm(s: Settings | undefined): ProfileForm {
  return {
    appName: s?.appName || 'Tavolyn',
    restaurantName: s?.restaurantName ?? '',
    address: s?.address ?? '',
    phone: s?.phone ?? '',
    locale: s?.locale || 'en-IN',
    currency: s?.currency || 'INR',
    gstNumber: s?.gstNumber ?? '',
    fssaiNumber: s?.fssaiNumber ?? '',
    stateCode: s?.stateCode ?? '',
    sacCode: s?.sacCode || '996331',
    taxIdentificationNumber: s?.taxIdentificationNumber ?? '',
    taxRegion: s?.taxRegion ?? '',
    billFooterText: s?.billFooterText || 'Authorized Signatory',
  };
}

export function profileError(f: ProfileForm): string | null {
  if (!f.appName.trim()) return 'App name is required';
  if (!f.restaurantName.trim()) return 'Restaurant name is required';
  return gstNumberProblem(f.gstNumber) ?? fssaiProblem(f.fssaiNumber) ?? phoneProblem(f.phone);
}

export function profileInput(f: ProfileForm): UpdateSettingsInput {
  return {
    appName: f.appName.trim(),
    restaurantName: f.restaurantName.trim(),
    address: sentText(f.address),
    phone: sentText(f.phone),
    gstNumber: sentText(f.gstNumber)?.toUpperCase(),
    fssaiNumber: sentText(f.fssaiNumber),
    stateCode: sentText(f.stateCode),
    sacCode: sentText(f.sacCode),
    billFooterText: sentText(f.billFooterText),
    taxIdentificationNumber: sentText(f.taxIdentificationNumber),
    taxRegion: sentText(f.taxRegion),
    locale: f.locale,
    currency: f.currency,
  };
}

// ---- Billing & Tax ----

export type TaxRegime = 'india_gst' | 'simple_vat' | 'us_sales_tax';

export interface BillingForm {
  taxRegime: TaxRegime;
  taxInclusive: boolean;
  liquorVatRate: string;
  defaultGstRate: string;
  vatRate: string;
  vatReducedRate: string;
  stateTaxRate: string;
  cityTaxRate: string;
  countyTaxRate: string;
  alcoholAdditionalTaxRate: string;
  taxIdentificationNumber: string;
  taxRegion: string;
  requireGstinForPayment: boolean;
  requireReceiptPrint: boolean;
  serviceChargeType: 'percent' | 'fixed';
  serviceChargePercent: string;
  serviceChargeAmount: string;
  applyServiceChargeDineIn: boolean;
  applyServiceChargeTakeaway: boolean;
  applyServiceChargeDelivery: boolean;
  packagingCharge: string;
  applyPackagingChargeDineIn: boolean;
  applyPackagingChargeTakeaway: boolean;
  applyPackagingChargeDelivery: boolean;
  roundOffTo: string;
  billPrefix: string;
  kotPrefix: string;
  upiId: string;
  upiQrOnBill: boolean;
}

const rate = (v: number | undefined, fallback = 0) => String(v ?? fallback);

export function billingForm(s: Settings | undefined): BillingForm {
  const regime = s?.taxRegime;
  return {
    taxRegime: regime === 'simple_vat' || regime === 'us_sales_tax' ? regime : 'india_gst',
    taxInclusive: s?.taxInclusive ?? false,
    liquorVatRate: rate(s?.liquorVatRate),
    defaultGstRate: rate(s?.defaultGstRate, 5),
    vatRate: rate(s?.vatRate),
    vatReducedRate: rate(s?.vatReducedRate),
    stateTaxRate: rate(s?.stateTaxRate),
    cityTaxRate: rate(s?.cityTaxRate),
    countyTaxRate: rate(s?.countyTaxRate),
    alcoholAdditionalTaxRate: rate(s?.alcoholAdditionalTaxRate),
    taxIdentificationNumber: s?.taxIdentificationNumber ?? '',
    taxRegion: s?.taxRegion ?? '',
    requireGstinForPayment: s?.requireGstinForPayment ?? false,
    requireReceiptPrint: s?.requireReceiptPrint ?? false,
    serviceChargeType: s?.serviceChargeType === 'fixed' ? 'fixed' : 'percent',
    serviceChargePercent: rate(s?.serviceChargePercent),
    serviceChargeAmount: rate(s?.serviceChargeAmount),
    applyServiceChargeDineIn: s?.applyServiceChargeDineIn ?? true,
    applyServiceChargeTakeaway: s?.applyServiceChargeTakeaway ?? false,
    applyServiceChargeDelivery: s?.applyServiceChargeDelivery ?? false,
    packagingCharge: rate(s?.packagingCharge),
    applyPackagingChargeDineIn: s?.applyPackagingChargeDineIn ?? false,
    applyPackagingChargeTakeaway: s?.applyPackagingChargeTakeaway ?? true,
    applyPackagingChargeDelivery: s?.applyPackagingChargeDelivery ?? true,
    roundOffTo: rate(s?.roundOffTo, 1),
    billPrefix: s?.billPrefix ?? '',
    kotPrefix: s?.kotPrefix ?? '',
    upiId: s?.upiId ?? '',
    upiQrOnBill: s?.upiQrOnBill ?? false,
  };
}

export function billingError(f: BillingForm): string | null {
  if (f.serviceChargeType === 'percent' && !within(decimal(f.serviceChargePercent), 0, 30)) {
    return 'Service charge must be between 0% and 30%';
  }
  if (f.serviceChargeType === 'fixed' && !atLeastZero(decimal(f.serviceChargeAmount))) {
    return 'Service charge amount must be 0 or greater';
  }
  if (!atLeastZero(decimal(f.packagingCharge))) return 'Packaging charge must be 0 or greater';
  const ranges: [string, number, string][] =
    f.taxRegime === 'india_gst'
      ? [
          [f.liquorVatRate, 100, 'Liquor VAT rate must be between 0% and 100%'],
          [f.defaultGstRate, 100, 'Default GST rate must be between 0% and 100%'],
        ]
      : f.taxRegime === 'simple_vat'
        ? [
            [f.vatRate, 100, 'Standard VAT rate must be between 0% and 100%'],
            [f.vatReducedRate, 100, 'Reduced VAT rate must be between 0% and 100%'],
          ]
        : [
            [f.stateTaxRate, 20, 'State tax rate must be between 0% and 20%'],
            [f.cityTaxRate, 10, 'City tax rate must be between 0% and 10%'],
            [f.countyTaxRate, 10, 'County tax rate must be between 0% and 10%'],
            [f.alcoholAdditionalTaxRate, 30, 'Alcohol additional tax rate must be between 0% and 30%'],
          ];
  for (const [text, hi, message] of ranges) if (!within(decimal(text), 0, hi)) return message;
  if (f.billPrefix.trim().length > 3) return 'Bill prefix must be 3 characters or less';
  if (f.kotPrefix.trim().length > 3) return 'KOT prefix must be 3 characters or less';
  return null;
}

export function billingInput(f: BillingForm): UpdateSettingsInput {
  return {
    taxRegime: f.taxRegime,
    taxInclusive: f.taxInclusive,
    liquorVatRate: decimal(f.liquorVatRate),
    defaultGstRate: decimal(f.defaultGstRate),
    vatRate: decimal(f.vatRate),
    vatReducedRate: decimal(f.vatReducedRate),
    stateTaxRate: decimal(f.stateTaxRate),
    cityTaxRate: decimal(f.cityTaxRate),
    countyTaxRate: decimal(f.countyTaxRate),
    alcoholAdditionalTaxRate: decimal(f.alcoholAdditionalTaxRate),
    taxIdentificationNumber: sentText(f.taxIdentificationNumber),
    taxRegion: sentText(f.taxRegion),
    requireGstinForPayment: f.requireGstinForPayment,
    requireReceiptPrint: f.requireReceiptPrint,
    serviceChargeType: f.serviceChargeType,
    serviceChargePercent: decimal(f.serviceChargePercent),
    serviceChargeAmount: decimal(f.serviceChargeAmount),
    applyServiceChargeDineIn: f.applyServiceChargeDineIn,
    applyServiceChargeTakeaway: f.applyServiceChargeTakeaway,
    applyServiceChargeDelivery: f.applyServiceChargeDelivery,
    packagingCharge: decimal(f.packagingCharge),
    applyPackagingChargeDineIn: f.applyPackagingChargeDineIn,
    applyPackagingChargeTakeaway: f.applyPackagingChargeTakeaway,
    applyPackagingChargeDelivery: f.applyPackagingChargeDelivery,
    roundOffTo: decimal(f.roundOffTo),
    billPrefix: sentText(f.billPrefix)?.toUpperCase(),
    kotPrefix: sentText(f.kotPrefix)?.toUpperCase(),
    upiId: sentText(f.upiId),
    upiQrOnBill: f.upiQrOnBill,
  };
}

// The settings whose change reaches open orders' totals when they are next modified.
const ORDER_AFFECTING = [
  'taxInclusive',
  'liquorVatRate',
  'defaultGstRate',
  'serviceChargeType',
  'serviceChargePercent',
  'serviceChargeAmount',
  'packagingCharge',
  'applyServiceChargeDineIn',
  'applyServiceChargeTakeaway',
  'applyServiceChargeDelivery',
  'applyPackagingChargeDineIn',
  'applyPackagingChargeTakeaway',
  'applyPackagingChargeDelivery',
  'taxRegime',
  'vatRate',
  'stateTaxRate',
  'cityTaxRate',
  'countyTaxRate',
  'alcoholAdditionalTaxRate',
] as const;

/** Whether the save changes a setting that open orders' totals depend on. */
export function changesOrderTotals(input: UpdateSettingsInput, record: Settings | undefined): boolean {
  if (!record) return false;
  return ORDER_AFFECTING.some((key) => input[key] !== undefined && input[key] !== record[key]);
}

export function openOrdersQuestion(count: number): string {
  return `There are ${count} open order${count === 1 ? '' : 's'}. Changing tax or billing settings will affect their totals when they are next modified. Continue?`;
}

// ---- Order Types ----

export interface OrderTypesForm {
  enableDineIn: boolean;
  enableTakeaway: boolean;
  enableDelivery: boolean;
}

export const ONE_ORDER_TYPE = 'At least one order type must be enabled';

export function enabledOrderTypes(f: OrderTypesForm): number {
  return [f.enableDineIn, f.enableTakeaway, f.enableDelivery].filter(Boolean).length;
}

// ---- Inventory ----

export interface InventoryForm {
  autoDeductionEnabled: boolean;
  lowStockAlertEnabled: boolean;
  autoReorderEnabled: boolean;
  reorderQuantityMultiplier: string;
  wastageThresholdSpillage: string;
  wastageThresholdBreakage: string;
  wastageThresholdComp: string;
  wastageThresholdTasting: string;
  wastageThresholdExpired: string;
  wastageThresholdOther: string;
  foodWastageDailyThreshold: string;
}

export const WASTAGE_TYPES = [
  { key: 'wastageThresholdSpillage', label: 'Spillage', hint: 'Accidental spills during service' },
  { key: 'wastageThresholdBreakage', label: 'Breakage', hint: 'Broken bottle (full or partial)' },
  { key: 'wastageThresholdComp', label: 'Complimentary', hint: 'Given away to guests' },
  { key: 'wastageThresholdTasting', label: 'Tasting', hint: 'Staff training or quality check' },
  { key: 'wastageThresholdExpired', label: 'Expired', hint: 'Product past expiry date' },
  { key: 'wastageThresholdOther', label: 'Other', hint: 'Miscellaneous wastage' },
] as const;

export function inventoryForm(s: Settings | undefined): InventoryForm {
  return {
    autoDeductionEnabled: s?.autoDeductionEnabled ?? false,
    lowStockAlertEnabled: s?.lowStockAlertEnabled ?? true,
    autoReorderEnabled: s?.autoReorderEnabled ?? false,
    reorderQuantityMultiplier: rate(s?.reorderQuantityMultiplier, 2),
    wastageThresholdSpillage: rate(s?.wastageThresholdSpillage, 8),
    wastageThresholdBreakage: rate(s?.wastageThresholdBreakage, 100),
    wastageThresholdComp: rate(s?.wastageThresholdComp, 100),
    wastageThresholdTasting: rate(s?.wastageThresholdTasting, 5),
    wastageThresholdExpired: rate(s?.wastageThresholdExpired, 100),
    wastageThresholdOther: rate(s?.wastageThresholdOther, 15),
    foodWastageDailyThreshold: rate(s?.foodWastageDailyThreshold, 5000),
  };
}

export function inventoryError(f: InventoryForm): string | null {
  for (const w of WASTAGE_TYPES) {
    if (!within(decimal(f[w.key]), 0, 100)) return `${w.label} threshold must be between 0% and 100%`;
  }
  if (!atLeastZero(decimal(f.foodWastageDailyThreshold))) return 'Food wastage threshold must be 0 or greater';
  if (f.autoReorderEnabled && !within(decimal(f.reorderQuantityMultiplier), 1, 10)) {
    return 'Reorder quantity multiplier must be between 1.0 and 10.0';
  }
  return null;
}

export function inventoryInput(f: InventoryForm): UpdateSettingsInput {
  const multiplier = decimal(f.reorderQuantityMultiplier);
  return {
    autoDeductionEnabled: f.autoDeductionEnabled,
    lowStockAlertEnabled: f.lowStockAlertEnabled,
    autoReorderEnabled: f.autoReorderEnabled,
    reorderQuantityMultiplier: Number.isFinite(multiplier) ? multiplier : 2,
    wastageThresholdSpillage: decimal(f.wastageThresholdSpillage),
    wastageThresholdBreakage: decimal(f.wastageThresholdBreakage),
    wastageThresholdComp: decimal(f.wastageThresholdComp),
    wastageThresholdTasting: decimal(f.wastageThresholdTasting),
    wastageThresholdExpired: decimal(f.wastageThresholdExpired),
    wastageThresholdOther: decimal(f.wastageThresholdOther),
    foodWastageDailyThreshold: decimal(f.foodWastageDailyThreshold),
  };
}

// ---- Day Close ----

/** A stored comma-separated list: split, trimmed, empty parts dropped. */
export function listOf(text: string | null | undefined): string[] {
  return (text ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter(Boolean);
}

/** Ticking appends at the end; unticking removes. */
export function toggled(list: readonly string[], value: string, on: boolean): string[] {
  const without = list.filter((v) => v !== value);
  return on ? [...without, value] : without;
}

export interface ExportForm {
  autoExportEnabled: boolean;
  autoExportPath: string;
  reports: string[];
  formats: string[];
}

export function exportError(f: ExportForm): string | null {
  if (!f.autoExportEnabled) return null;
  if (!f.autoExportPath.trim()) return 'Please select an export folder';
  if (f.reports.length === 0) return 'Select at least one report to export';
  if (f.formats.length === 0) return 'Select at least one export format';
  return null;
}

export function exportInput(f: ExportForm): UpdateSettingsInput {
  return {
    autoExportEnabled: f.autoExportEnabled,
    autoExportPath: sentText(f.autoExportPath),
    autoExportReports: f.reports.join(','),
    autoExportFormats: f.formats.join(','),
  };
}

// ---- Reservations ----

export interface ReservationsForm {
  reservationDurationMinutes: string;
  reservationBufferMinutes: string;
  maxReservationsPerSlot: string;
  autoNoShowEnabled: boolean;
  noShowGraceMinutes: string;
  avgTableTurnoverMinutes: string;
}

export function reservationsError(f: ReservationsForm): string | null {
  if (!within(integer(f.reservationDurationMinutes), 15, 480)) return 'Dining duration must be between 15 and 480 minutes';
  if (!within(integer(f.reservationBufferMinutes), 0, 120)) return 'Buffer time must be between 0 and 120 minutes';
  if (f.autoNoShowEnabled && !within(integer(f.noShowGraceMinutes), 5, 120)) {
    return 'Grace period must be between 5 and 120 minutes';
  }
  if (!within(integer(f.maxReservationsPerSlot), 0, 500)) return 'Max reservations per slot must be between 0 and 500';
  if (!within(integer(f.avgTableTurnoverMinutes), 5, 300)) return 'Average table turnover must be between 5 and 300 minutes';
  return null;
}

export function reservationsInput(f: ReservationsForm): UpdateSettingsInput {
  return {
    reservationDurationMinutes: integer(f.reservationDurationMinutes),
    reservationBufferMinutes: integer(f.reservationBufferMinutes),
    maxReservationsPerSlot: integer(f.maxReservationsPerSlot),
    autoNoShowEnabled: f.autoNoShowEnabled,
    noShowGraceMinutes: integer(f.noShowGraceMinutes),
    avgTableTurnoverMinutes: integer(f.avgTableTurnoverMinutes),
  };
}

/** Minutes after midnight as "7:00 PM"; hour 0 reads 12, and the day wraps. */
export function clockTime(minutes: number): string {
  const m = ((minutes % 1440) + 1440) % 1440;
  const hour = Math.floor(m / 60);
  const shown = hour % 12 === 0 ? 12 : hour % 12;
  return `${shown}:${String(m % 60).padStart(2, '0')} ${hour < 12 ? 'AM' : 'PM'}`;
}

/** How a 7:00 PM reservation blocks its table; an empty field counts 0. */
export function slotPreview(durationText: string, bufferText: string) {
  const start = 19 * 60;
  const duration = integer(durationText) || 0;
  const buffer = integer(bufferText) || 0;
  return {
    diningFrom: clockTime(start),
    diningTo: clockTime(start + duration),
    bufferTo: buffer > 0 ? clockTime(start + duration + buffer) : null,
    nextFrom: clockTime(start + duration + buffer),
    total: duration + buffer,
  };
}

/** The business day's start hours as the choice shows them. */
export function hourLabel(hour: number): string {
  if (hour === 0) return '12:00 AM (Midnight)';
  return `${hour % 12 === 0 ? 12 : hour % 12}:00 ${hour < 12 ? 'AM' : 'PM'}`;
}

// ---- Credit / Khata ----

export function creditLimitError(text: string): string | null {
  const limit = decimal(text);
  if (!atLeastZero(limit)) return 'Default credit limit must be a positive number';
  if (limit > 1_000_000) return 'Default credit limit cannot exceed 10,00,000';
  return null;
}

// ---- Kitchen displays ----

export interface KdsForm {
  warning: string;
  overdue: string;
  heartbeat: string;
  inactivityHours: string;
  maxConnections: string;
}

export function kdsForm(s: Settings | undefined): KdsForm {
  return {
    warning: String(s?.kdsWarningThreshold ?? 10),
    overdue: String(s?.kdsOverdueThreshold ?? 15),
    heartbeat: String(s?.kdsHeartbeatInterval ?? 60),
    inactivityHours: s?.kdsInactivityTimeout !== undefined ? String(Math.round(s.kdsInactivityTimeout / 60)) : '8',
    maxConnections: String(s?.kdsMaxConnections ?? 1),
  };
}

export function kdsError(f: KdsForm): string | null {
  const warning = integer(f.warning);
  const overdue = integer(f.overdue);
  if (!within(warning, 1, 60)) return 'Warning threshold must be between 1 and 60 minutes';
  if (!within(overdue, 1, 120)) return 'Overdue threshold must be between 1 and 120 minutes';
  if (overdue <= warning) return 'Overdue threshold must be greater than warning threshold';
  if (!within(integer(f.heartbeat), 10, 300)) return 'Heartbeat interval must be between 10 and 300 seconds';
  if (!within(integer(f.inactivityHours), 1, 24)) return 'Inactivity timeout must be between 1 and 24 hours';
  if (!within(integer(f.maxConnections), 1, 5)) return 'Max connections must be between 1 and 5';
  return null;
}

export function kdsInput(f: KdsForm): UpdateSettingsInput {
  return {
    kdsWarningThreshold: integer(f.warning),
    kdsOverdueThreshold: integer(f.overdue),
    kdsHeartbeatInterval: integer(f.heartbeat),
    kdsInactivityTimeout: integer(f.inactivityHours) * 60,
    kdsMaxConnections: integer(f.maxConnections),
  };
}

// ---- Manager PIN ----

/** A manager PIN as the fields take it: 4 to 6 digits. */
export const MANAGER_PIN_MIN = 4;
export const MANAGER_PIN_MAX = 6;

export function managerPinReady(pin: string): boolean {
  return /^[0-9]+$/.test(pin) && pin.length >= MANAGER_PIN_MIN && pin.length <= MANAGER_PIN_MAX;
}

/** The checks of the set, change and reset dialogs, in their order. */
export function newManagerPinError(
  mode: 'set' | 'change' | 'reset',
  fields: { current?: string; ownerPassword?: string; pin: string; confirm: string },
): string | null {
  if (mode === 'change' && !fields.current) return 'Current PIN is required';
  if (mode === 'reset' && !fields.ownerPassword) return 'Owner password is required';
  if (fields.pin.length < MANAGER_PIN_MIN) return 'PIN must be at least 4 digits';
  if (fields.pin.length > MANAGER_PIN_MAX) return 'PIN must be 4-6 digits';
  if (fields.pin !== fields.confirm) return 'PINs do not match';
  return null;
}

// ---- Backup ----

export interface BackupForm {
  enabled: boolean;
  folder: string;
  retention: number;
  interval: number;
}

export function backupForm(s: Settings | undefined): BackupForm {
  return {
    enabled: s?.backupEnabled ?? false,
    folder: s?.backupFolderPath ?? '',
    retention: s?.backupRetentionCount ?? 7,
    interval: s?.backupIntervalHours ?? 4,
  };
}

export function backupError(f: BackupForm): string | null {
  return f.enabled && f.folder === '' ? 'Please select a backup folder' : null;
}

/** An emptied folder field is left out, so that the stored folder stays. */
export function backupInput(f: BackupForm): UpdateSettingsInput {
  return {
    backupEnabled: f.enabled,
    ...(f.folder === '' ? {} : { backupFolderPath: f.folder }),
    backupRetentionCount: f.retention,
    backupIntervalHours: f.interval,
  };
}

/** A number field's whole number from its leading digits (3.5 reads 3); `last` when the text begins with none. */
export function leadingWholeNumber(text: string, last: number): number {
  const n = Number.parseInt(text, 10);
  return Number.isNaN(n) ? last : n;
}

export function formatBackupSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** How long ago `then` was, in words: "less than a minute ago", "about 2 hours ago", "3 days ago". */
export function timeAgo(then: Date, now: Date = new Date()): string {
  const minutes = Math.max(0, Math.round((now.getTime() - then.getTime()) / 60_000));
  if (minutes < 1) return 'less than a minute ago';
  if (minutes < 45) return `${minutes} minute${minutes === 1 ? '' : 's'} ago`;
  const hours = Math.round(minutes / 60);
  if (minutes < 1440) return hours === 1 ? 'about 1 hour ago' : `about ${hours} hours ago`;
  const days = Math.round(minutes / 1440);
  if (days < 30) return `${days} day${days === 1 ? '' : 's'} ago`;
  const months = Math.round(days / 30);
  return months < 12 ? `${months} month${months === 1 ? '' : 's'} ago` : `about ${Math.round(months / 12)} year${months < 18 ? '' : 's'} ago`;
}
