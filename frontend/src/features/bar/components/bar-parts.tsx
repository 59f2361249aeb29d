// Small pieces the bar's screens share: field styling, a time as the screens show it, and
// the labelled field.
import type { ReactNode } from 'react';
import { Spinner } from '@/components/ui/spinner';
import { formatDateTime } from '@/lib/format';
import { mergeClasses } from '@/lib/utils';

export const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

/** The field's look at a width of its own. */
export const sizedField = (width: string) => mergeClasses(fieldClass, width);

/** A stored time in the shell's form; the stored text when it is not a time. */
export function shownTime(text: string): string {
  return Number.isNaN(new Date(text).getTime()) ? text : formatDateTime(text);
}

export function Field({ label, htmlFor, children, hint }: { label: ReactNode; htmlFor: string; children: ReactNode; hint?: string }) {
  return (
    <div className="space-y-1">
      <label htmlFor={htmlFor} className="text-sm font-medium">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

export function ErrorLine({ text }: { text: string }) {
  return text ? (
    <p role="alert" className="text-sm text-destructive">
      {text}
    </p>
  ) : null;
}

/** A list's header row: the first column padded, a column named '' read only by screen readers. */
export function HeadRow({ columns, sticky }: { columns: string[]; sticky?: boolean }) {
  return (
    <thead className={sticky ? 'sticky top-0 bg-card' : undefined}>
      <tr className="border-b text-left text-muted-foreground">
        {columns.map((c, i) => (
          <th key={c || i} className={i === 0 ? 'py-2' : undefined}>
            {c}
          </th>
        ))}
      </tr>
    </thead>
  );
}

export function Loading({ label }: { label: string }) {
  return (
    <div className="flex justify-center p-6">
      <Spinner className="h-6 w-6" label={label} />
    </div>
  );
}

export function NotesField({ id, label, placeholder, value, onChange, rows = 3 }: { id: string; label: ReactNode; placeholder: string; value: string; onChange: (text: string) => void; rows?: number }) {
  return (
    <Field label={label} htmlFor={id}>
      <textarea id={id} rows={rows} className="w-full rounded-md border bg-background px-3 py-2 text-sm" placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </Field>
  );
}

/** A choice with a placeholder that cannot be chosen back once something is. */
export function Choice({ id, value, onChange, placeholder, options, disabled }: { id: string; value: string; onChange: (value: string) => void; placeholder: string; options: { value: string; label: string }[]; disabled?: boolean }) {
  return (
    <select id={id} className={fieldClass} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      <option value="" disabled>
        {placeholder}
      </option>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export const asOptions = (rows: readonly { id: string; name: string }[]) => rows.map((r) => ({ value: r.id, label: r.name }));
