// A platform's payout report, from the file's text to the rows the import stores. The back
// end stores what it is sent, so every decision about which rows count and with which
// values is made here. Pure functions: none touches the back end.

export type PayoutPlatform = 'zomato' | 'swiggy';
export type DetectedPlatform = PayoutPlatform | 'generic';

export interface ParsedPayoutCsv {
  headers: string[];
  rows: Record<string, string>[];
}

export interface MappedPayoutRow {
  platformOrderId: string;
  orderDate: string;
  orderAmount: number;
  commissionAmount: number;
  payoutAmount: number;
  otherDeductions: number;
  rawData: Record<string, string>;
  /** 1-based place among the parsed data rows; dropped rows keep their number. */
  rowNumber: number;
}

/** What `import_payout_rows` takes for one row. */
export interface PayoutRowInput {
  platformOrderId: string;
  orderDate: string | null;
  orderAmount: number;
  commissionAmount: number;
  payoutAmount: number;
  otherDeductions: number;
  rawData: string | null;
  rowNumber: number | null;
}

export const UNSET_COLUMN = '__unset__';

export interface ManualMapping {
  orderId: string;
  orderAmount: string;
  payoutAmount: string;
  commission: string;
  orderDate: string;
  otherDeductions: string;
}

export const MAPPING_SLOTS: { slot: keyof ManualMapping; label: string; required: boolean }[] = [
  { slot: 'orderId', label: 'Order ID (required)', required: true },
  { slot: 'orderAmount', label: 'Order Amount (required)', required: true },
  { slot: 'payoutAmount', label: 'Payout Amount (required)', required: true },
  { slot: 'commission', label: 'Commission (optional)', required: false },
  { slot: 'orderDate', label: 'Order Date (optional)', required: false },
  { slot: 'otherDeductions', label: 'Other Deductions (optional)', required: false },
];

export function emptyMapping(): ManualMapping {
  return {
    orderId: UNSET_COLUMN,
    orderAmount: UNSET_COLUMN,
    payoutAmount: UNSET_COLUMN,
    commission: UNSET_COLUMN,
    orderDate: UNSET_COLUMN,
    otherDeductions: UNSET_COLUMN,
  };
}

const ZOMATO_DEDUCTIONS = ['tcs', 'tds', 'platform fee', 'gateway fee', 'other deductions'];

// Lower-case names, tried in order: the first header present wins. Deductions are summed.
const COLUMN_NAMES: Record<PayoutPlatform, {
  orderId: string[];
  orderDate: string[];
  orderAmount: string[];
  commission: string[];
  payout: string[];
  deductions: string[];
}> = {
  zomato: {
    orderId: ['order id', 'order_id'],
    orderDate: ['order date', 'order_date'],
    orderAmount: ['order value', 'order amount'],
    commission: ['commission'],
    payout: ['net payout', 'net payable'],
    deductions: ZOMATO_DEDUCTIONS,
  },
  swiggy: {
    orderId: ['order no', 'order number', 'order_no'],
    orderDate: ['order date', 'order_date'],
    orderAmount: ['delivered amount', 'order value'],
    commission: ['commission fee'],
    payout: ['net amount', 'net payable'],
    deductions: [...ZOMATO_DEDUCTIONS, 'packaging fee'],
  },
};

/** One line's fields: commas split outside double quotes; a doubled quote inside them is one quote. */
export function splitCsvLine(line: string): string[] {
  const fields: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (ch === '"') {
      if (quoted && line[i + 1] === '"') {
        field += '"';
        i++;
      } else {
        quoted = !quoted;
      }
    } else if (ch === ',' && !quoted) {
      fields.push(field.trim());
      field = '';
    } else {
      field += ch;
    }
  }
  fields.push(field.trim());
  return fields;
}

/**
 * The header line and one map per non-blank data line. Every line break ends a record, even
 * inside quotes: the platforms' reports hold no multi-line cells.
 */
export function parsePayoutCsv(text: string): ParsedPayoutCsv {
  const body = text.startsWith('\uFEFF') ? text.slice(1) : text;
  const lines = body.split(/\r?\n/);
  const headers = splitCsvLine(lines[0] ?? '');
  const rows: Record<string, string>[] = [];
  for (const line of lines.slice(1)) {
    if (line.trim() === '') continue;
    const fields = splitCsvLine(line);
    const row: Record<string, string> = {};
    headers.forEach((header, i) => {
      row[header] = (fields[i] ?? '').trim();
    });
    rows.push(row);
  }
  return { headers, rows };
}

export function detectPayoutPlatform(headers: readonly string[]): DetectedPlatform {
  const names = new Set(headers.map((h) => h.trim().toLowerCase()));
  const any = (...candidates: string[]) => candidates.some((c) => names.has(c));
  if (any('order id', 'order_id') && names.has('commission') && any('net payable', 'net payout', 'order value')) {
    return 'zomato';
  }
  if (any('order no', 'order_no') && names.has('commission fee') && any('net amount', 'net payable', 'delivered amount')) {
    return 'swiggy';
  }
  return 'generic';
}

const LEADING_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

/**
 * A cell as an amount: currency signs, thousands separators and blanks removed, then the
 * leading decimal number; 0 when there is none. "(45.00)" is 0, not a negative amount.
 */
export function parsePayoutAmount(cell: string | null | undefined): number {
  if (cell == null || cell.trim() === '') return 0;
  const cleaned = cell.replace(/[₹$,\s]/g, '');
  const match = LEADING_NUMBER.exec(cleaned);
  return match ? Number(match[0]) : 0;
}

export function mapPlatformPayoutRows(rows: readonly Record<string, string>[], platform: PayoutPlatform): MappedPayoutRow[] {
  const names = COLUMN_NAMES[platform];
  const mapped: MappedPayoutRow[] = [];
  rows.forEach((raw, index) => {
    const lower: Record<string, string> = {};
    for (const [key, value] of Object.entries(raw)) lower[key.trim().toLowerCase()] = value;
    const first = (candidates: string[]) => {
      const name = candidates.find((c) => c in lower);
      return name === undefined ? undefined : lower[name];
    };
    const orderId = (first(names.orderId) ?? '').trim();
    if (orderId === '') return;
    mapped.push({
      platformOrderId: orderId,
      orderDate: first(names.orderDate) ?? '',
      orderAmount: parsePayoutAmount(first(names.orderAmount)),
      commissionAmount: parsePayoutAmount(first(names.commission)),
      payoutAmount: parsePayoutAmount(first(names.payout)),
      otherDeductions: names.deductions.reduce((sum, name) => (name in lower ? sum + parsePayoutAmount(lower[name]) : sum), 0),
      rawData: raw,
      rowNumber: index + 1,
    });
  });
  return mapped;
}

export function mapManualPayoutRows(rows: readonly Record<string, string>[], mapping: ManualMapping): MappedPayoutRow[] {
  const cell = (raw: Record<string, string>, column: string) => (column === UNSET_COLUMN ? undefined : raw[column]);
  const mapped: MappedPayoutRow[] = [];
  rows.forEach((raw, index) => {
    const orderId = (cell(raw, mapping.orderId) ?? '').trim();
    if (orderId === '') return;
    mapped.push({
      platformOrderId: orderId,
      orderDate: cell(raw, mapping.orderDate) ?? '',
      orderAmount: parsePayoutAmount(cell(raw, mapping.orderAmount)),
      commissionAmount: parsePayoutAmount(cell(raw, mapping.commission)),
      payoutAmount: parsePayoutAmount(cell(raw, mapping.payoutAmount)),
      otherDeductions: parsePayoutAmount(cell(raw, mapping.otherDeductions)),
      rawData: raw,
      rowNumber: index + 1,
    });
  });
  return mapped;
}

/** Rows with an order id and no negative amount or payout; negative commissions and deductions pass. */
export function filterValidPayoutRows(rows: readonly MappedPayoutRow[]): { valid: MappedPayoutRow[]; skipped: number } {
  const valid = rows.filter((r) => r.platformOrderId.trim() !== '' && r.orderAmount >= 0 && r.payoutAmount >= 0);
  return { valid, skipped: rows.length - valid.length };
}

export function toPayoutRowInput(row: MappedPayoutRow): PayoutRowInput {
  return {
    platformOrderId: row.platformOrderId,
    orderDate: row.orderDate === '' ? null : row.orderDate,
    orderAmount: row.orderAmount,
    commissionAmount: row.commissionAmount,
    payoutAmount: row.payoutAmount,
    otherDeductions: row.otherDeductions,
    rawData: JSON.stringify(row.rawData),
    rowNumber: row.rowNumber,
  };
}
