import { useState } from 'react';
import { formatDate, localDateKey } from '@/lib/format';
import { PERIOD_PRESETS, presetRange, SINGLE_DATE_PRESETS, type DateRange, type PeriodPreset } from '@/lib/date-periods';
import { Input } from './input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from './select';

function shown(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  return formatDate(new Date(y, m - 1, d));
}

/**
 * A period chosen by preset ("Today", "Last 7 Days", ...) or entered by hand. Presets count
 * from `businessDate`, or today when there is none; the first range is the caller's.
 */
export function DatePeriodPicker({
  dateRange,
  onChange,
  singleDateOnly = false,
  defaultPreset = 'today',
  businessDate,
}: {
  dateRange: DateRange;
  onChange: (range: DateRange) => void;
  singleDateOnly?: boolean;
  defaultPreset?: PeriodPreset;
  businessDate?: string;
}) {
  const [preset, setPreset] = useState<PeriodPreset>(defaultPreset);
  const base = businessDate ?? localDateKey();
  const offered = PERIOD_PRESETS.filter((p) => !singleDateOnly || SINGLE_DATE_PRESETS.includes(p.key));

  const pick = (key: PeriodPreset) => {
    setPreset(key);
    if (key !== 'custom') onChange(presetRange(key, base, dateRange));
  };
  const enter = (range: DateRange) => {
    setPreset('custom');
    onChange(range);
  };

  return (
    <div className="flex flex-wrap items-center gap-2" data-testid="date-period-picker">
      <Select value={preset} onValueChange={(v) => pick(v as PeriodPreset)}>
        <SelectTrigger className="h-11 w-44" aria-label="Period">
          <SelectValue placeholder="Select period" />
        </SelectTrigger>
        <SelectContent>
          {offered.map((p) => (
            <SelectItem key={p.key} value={p.key}>
              {p.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      {preset === 'custom' ? (
        singleDateOnly ? (
          <Input
            type="date"
            aria-label="Date"
            className="h-11 w-44"
            max={base}
            value={dateRange.startDate}
            onChange={(e) => e.target.value && enter({ startDate: e.target.value, endDate: e.target.value })}
          />
        ) : (
          <>
            <Input
              type="date"
              aria-label="Start date"
              className="h-11 w-44"
              max={dateRange.endDate}
              value={dateRange.startDate}
              onChange={(e) => e.target.value && enter({ startDate: e.target.value, endDate: dateRange.endDate })}
            />
            <span className="text-sm text-muted-foreground">to</span>
            <Input
              type="date"
              aria-label="End date"
              className="h-11 w-44"
              min={dateRange.startDate}
              max={base}
              value={dateRange.endDate}
              onChange={(e) => e.target.value && enter({ startDate: dateRange.startDate, endDate: e.target.value })}
            />
          </>
        )
      ) : (
        <span className="text-sm text-muted-foreground" data-testid="date-period-range">
          {dateRange.startDate === dateRange.endDate ? shown(dateRange.startDate) : `${shown(dateRange.startDate)} - ${shown(dateRange.endDate)}`}
        </span>
      )}
    </div>
  );
}
