// A business date typed or picked, shown as dd-mm-yyyy like every other date on the screens
// (a browser's own date field shows the order of the machine's language instead). The value
// in and out is "YYYY-MM-DD"; a typed date counts once it is whole and within min and max.
import { useEffect, useRef, useState } from 'react';
import { Calendar } from '@/components/ui/icons';
import { mergeClasses } from '@/lib/utils';

/** "2027-01-02" as "02-01-2027"; anything else as it is. */
export function dayMonthYear(iso: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : iso;
}

/** A stored time "2027-01-02 00:49:10" (or "2027-01-02T00:49:10+05:30") as "02-01-2027 00:49"; anything else as it is. */
export function dayMonthYearTime(stamp: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2})/.exec(stamp);
  return m ? `${m[3]}-${m[2]}-${m[1]} ${m[4]}:${m[5]}` : dayMonthYear(stamp);
}

/** A typed "02-01-2027" (or "2/1/2027", or "2027-01-02") as "2027-01-02"; null when it names no real day. */
export function typedDate(text: string): string | null {
  const t = text.trim();
  let m = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})$/.exec(t);
  let [d, mo, y] = m ? [Number(m[1]), Number(m[2]), Number(m[3])] : [0, 0, 0];
  if (!m) {
    m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
    if (!m) return null;
    [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  }
  const day = new Date(Date.UTC(y, mo - 1, d));
  if (day.getUTCFullYear() !== y || day.getUTCMonth() !== mo - 1 || day.getUTCDate() !== d) return null;
  return `${String(y).padStart(4, '0')}-${String(mo).padStart(2, '0')}-${String(d).padStart(2, '0')}`;
}

export function DateField({
  value,
  onChange,
  label,
  min,
  max,
  className,
}: {
  value: string;
  onChange: (iso: string) => void;
  /** The field's name for those who cannot see what stands beside it. */
  label: string;
  min?: string;
  max?: string;
  className?: string;
}) {
  const [text, setText] = useState(dayMonthYear(value));
  const picker = useRef<HTMLInputElement>(null);
  useEffect(() => setText(dayMonthYear(value)), [value]);
  const within = (iso: string) => (!min || iso >= min) && (!max || iso <= max);
  // A whole date beyond the range is refused out loud: the box would show it while what it rules stays put.
  const refusal = (() => {
    const iso = typedDate(text);
    if (!iso || within(iso)) return null;
    return outOfRangeText(label, iso, value, min, max);
  })();
  const type = (next: string) => {
    setText(next);
    const iso = typedDate(next);
    if (iso && within(iso) && iso !== value) onChange(iso);
  };
  return (
    <span className={mergeClasses('relative inline-flex items-center rounded-md border bg-background', refusal && 'border-destructive', className)}>
      <input
        type="text"
        inputMode="numeric"
        aria-label={label}
        placeholder="dd-mm-yyyy"
        value={text}
        onChange={(e) => type(e.target.value)}
        // What was left half typed goes back to the date the field holds.
        onBlur={() => setText(dayMonthYear(value))}
        className="h-11 w-[7.5rem] rounded-md bg-transparent px-2 tabular-nums outline-none"
      />
      <button
        type="button"
        // Named apart from the field, so that the field alone answers to its label.
        aria-label="Calendar"
        title={`Pick the ${label.toLowerCase()} on a calendar`}
        onClick={() => {
          const input = picker.current;
          if (!input) return;
          if (typeof input.showPicker === 'function') input.showPicker();
          else input.focus();
        }}
        className="flex h-11 w-11 items-center justify-center text-muted-foreground hover:text-foreground"
      >
        <Calendar className="h-4 w-4" />
      </button>
      <input
        ref={picker}
        type="date"
        tabIndex={-1}
        aria-hidden="true"
        value={value}
        min={min}
        max={max}
        onChange={(e) => e.target.value && within(e.target.value) && onChange(e.target.value)}
        className="pointer-events-none absolute bottom-0 right-0 h-0 w-0 opacity-0"
      />
      {refusal && (
        <span role="alert" className="absolute left-0 top-full z-20 mt-1 whitespace-nowrap rounded-md bg-destructive px-2 py-1 text-xs text-destructive-foreground shadow">
          {refusal}
        </span>
      )}
    </span>
  );
}

/** Why a typed date is not taken, and which date stays: "From can't be after 01-01-2027 (To): it stays 01-01-2027". */
export function outOfRangeText(label: string, typed: string, held: string, min?: string, max?: string): string {
  const bound = max && typed > max ? `after ${dayMonthYear(max)}` : `before ${dayMonthYear(min ?? typed)}`;
  return `${label} can't be ${bound}: it stays ${dayMonthYear(held)}.`;
}
