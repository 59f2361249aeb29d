// The breakdowns a Z report carries as JSON text, read back for screens and files.

export interface ShiftLine {
  staffName: string;
  startTime: string;
  endTime: string;
  totalOrders: number;
  totalSales: number;
  cashVariance: number;
  paymentBreakdown: Record<string, number>;
}

/** Method → amount in the stored order; nothing when the text is missing or not an object. */
export function paymentLines(text: string | null | undefined): [string, number][] {
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return [];
    return Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, Number(v) || 0]);
  } catch {
    return [];
  }
}

export function shiftLines(text: string | null | undefined): ShiftLine[] {
  if (!text) return [];
  try {
    const value = JSON.parse(text) as unknown;
    return Array.isArray(value) ? (value as ShiftLine[]) : [];
  } catch {
    return [];
  }
}
