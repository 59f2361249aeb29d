// The small labelled controls that forms are made of: a labelled field, a native select's
// look and the error line under a form.
import type { ReactNode } from 'react';
import { Button } from './button';
import { Switch } from './form-controls';
import { mergeClasses } from '@/lib/utils';

export const selectClass =
  'flex h-11 w-full rounded-md border border-input bg-background px-3 text-sm ring-offset-background focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50';

export function Field({ id, label, hint, children, className }: { id: string; label: string; hint?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <div className={mergeClasses('space-y-1', className)}>
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

export function SwitchField({ label, hint, checked, onChange }: { label: string; hint?: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex min-h-11 items-center justify-between gap-3">
      <div>
        <div className="text-sm font-medium">{label}</div>
        {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
      </div>
      <Switch checked={checked} aria-label={label} onCheckedChange={onChange} />
    </div>
  );
}

export function ErrorLine({ children }: { children: ReactNode }) {
  if (!children) return null;
  return (
    <p role="alert" className="text-sm text-red-600 dark:text-red-400">
      {children}
    </p>
  );
}

/** A native select's options for named records, after a placeholder that cannot be chosen again. */
export function NamedOptions({ items, placeholder }: { items: readonly { id: string; name: string }[]; placeholder?: string }) {
  return (
    <>
      {placeholder && (
        <option value="" disabled>
          {placeholder}
        </option>
      )}
      {items.map((i) => (
        <option key={i.id} value={i.id}>
          {i.name}
        </option>
      ))}
    </>
  );
}

/** A small form opened inside another one (a missing unit or item made on the spot), with its own "Cancel". */
export function InlineForm({ title, onCancel, children, className }: { title: string; onCancel: () => void; children: ReactNode; className?: string }) {
  return (
    <div className={mergeClasses('space-y-2 rounded-md border p-3', className)} role="group" aria-label={title}>
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">{title}</span>
        <Button variant="ghost" className="h-9" onClick={onCancel}>
          Cancel
        </Button>
      </div>
      {children}
    </div>
  );
}
