// The period presets that the date-period picker offers, as pure functions of a base date
// (the business date, or today). Dates are local calendar dates written "YYYY-MM-DD".

export interface DateRange {
  startDate: string;
  endDate: string;
}

export type PeriodPreset =
  | 'today'
  | 'yesterday'
  | 'thisWeek'
  | 'last7days'
  | 'last30days'
  | 'thisMonth'
  | 'lastMonth'
  | 'lastQuarter'
  | 'ytd'
  | 'custom';

export const PERIOD_PRESETS: readonly { key: PeriodPreset; label: string }[] = [
  { key: 'today', label: 'Today' },
  { key: 'yesterday', label: 'Yesterday' },
  { key: 'thisWeek', label: 'This Week' },
  { key: 'last7days', label: 'Last 7 Days' },
  { key: 'last30days', label: 'Last 30 Days' },
  { key: 'thisMonth', label: 'This Month' },
  { key: 'lastMonth', label: 'Last Month' },
  { key: 'lastQuarter', label: 'Last Quarter' },
  { key: 'ytd', label: 'Year to Date' },
  { key: 'custom', label: 'Custom Range' },
];

export const SINGLE_DATE_PRESETS: readonly PeriodPreset[] = ['today', 'yesterday', 'custom'];

// Calendar arithmetic on plain (year, month, day) numbers through UTC, so that no clock
// change of the local zone moves a date.
function parts(date: string): [number, number, number] {
  const [y, m, d] = date.split('-').map(Number);
  return [y, m, d];
}

function write(y: number, m: number, d: number): string {
  const t = new Date(Date.UTC(y, m - 1, d));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${String(t.getUTCFullYear()).padStart(4, '0')}-${pad(t.getUTCMonth() + 1)}-${pad(t.getUTCDate())}`;
}

export function addDays(date: string, days: number): string {
  const [y, m, d] = parts(date);
  return write(y, m, d + days);
}

/** The range a preset stands for; `custom` keeps `current`. */
export function presetRange(preset: PeriodPreset, base: string, current: DateRange): DateRange {
  const [y, m, d] = parts(base);
  switch (preset) {
    case 'today':
      return { startDate: base, endDate: base };
    case 'yesterday': {
      const day = addDays(base, -1);
      return { startDate: day, endDate: day };
    }
    case 'thisWeek': {
      const weekday = new Date(Date.UTC(y, m - 1, d)).getUTCDay(); // 0 Sunday
      const sinceMonday = weekday === 0 ? 6 : weekday - 1;
      return { startDate: addDays(base, -sinceMonday), endDate: base };
    }
    case 'last7days':
      return { startDate: addDays(base, -7), endDate: base };
    case 'last30days':
      return { startDate: addDays(base, -30), endDate: base };
    case 'thisMonth':
      return { startDate: write(y, m, 1), endDate: base };
    case 'lastMonth':
      return { startDate: write(y, m - 1, 1), endDate: write(y, m, 0) };
    case 'lastQuarter': {
      const quarterStart = Math.floor((m - 1) / 3) * 3 + 1; // first month of base's quarter
      return { startDate: write(y, quarterStart - 3, 1), endDate: write(y, quarterStart, 0) };
    }
    case 'ytd':
      return { startDate: write(y, 1, 1), endDate: base };
    case 'custom':
      return current;
  }
}
