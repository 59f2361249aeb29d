import type { ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Switch } from '@/components/ui/form-controls';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';

/** A section's heading and text, its content, and its save button when it has one. */
export function SectionFrame({
  title,
  description,
  loading,
  children,
  save,
}: {
  title: string;
  description: string;
  loading?: boolean;
  children: ReactNode;
  save?: { onClick: () => void; disabled: boolean; saving: boolean };
}) {
  return (
    <section className="space-y-6" aria-label={title}>
      <header className="space-y-1">
        <h2 className="text-2xl font-semibold tracking-tight">{title}</h2>
        <p className="text-sm text-muted-foreground">{description}</p>
      </header>
      {loading ? (
        <p className="text-sm text-muted-foreground">Loading settings...</p>
      ) : (
        <>
          {children}
          {save && (
            <div className="flex justify-end">
              <Button size="lg" className="min-w-36" disabled={save.disabled} onClick={save.onClick}>
                {save.saving ? 'Saving...' : 'Save Changes'}
              </Button>
            </div>
          )}
        </>
      )}
    </section>
  );
}

/** A labelled text or number field of a settings form. */
export function SettingsField({
  id,
  label,
  hint,
  value,
  onChange,
  type = 'text',
  unit,
  className,
  ...rest
}: {
  id: string;
  label: ReactNode;
  hint?: ReactNode;
  value: string;
  onChange: (value: string) => void;
  type?: 'text' | 'number';
  unit?: ReactNode;
  className?: string;
  placeholder?: string;
  maxLength?: number;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
}) {
  return (
    <div className={className ?? 'space-y-2'}>
      <Label htmlFor={id}>{label}</Label>
      <div className="flex items-center gap-2">
        <Input id={id} className="h-11" type={type} value={value} onChange={(e) => onChange(e.target.value)} {...rest} />
        {unit && <span className="shrink-0 text-sm text-muted-foreground">{unit}</span>}
      </div>
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}

/** A switch with its label and hint; the label names the switch. */
export function SwitchRow({
  id,
  label,
  description,
  checked,
  onCheckedChange,
  disabled,
}: {
  id: string;
  label: ReactNode;
  description?: ReactNode;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  disabled?: boolean;
}) {
  return (
    <div className="flex min-h-11 items-center justify-between gap-4">
      <div className="space-y-0.5">
        <Label htmlFor={id} className="text-sm font-medium">
          {label}
        </Label>
        {description && (
          <p id={`${id}-hint`} className="text-sm text-muted-foreground">
            {description}
          </p>
        )}
      </div>
      <Switch id={id} checked={checked} onCheckedChange={onCheckedChange} disabled={disabled} aria-describedby={description ? `${id}-hint` : undefined} />
    </div>
  );
}

export type ChoiceOption = readonly [value: string, label: ReactNode];

/** A choice of a few values, named by `label` for whoever cannot see the label beside it. */
export function ChoiceSelect({
  id,
  label,
  value,
  onChange,
  options,
  disabled,
  className,
}: {
  id: string;
  label: string;
  value: string;
  onChange: (value: string) => void;
  options: readonly ChoiceOption[];
  disabled?: boolean;
  className?: string;
}) {
  return (
    <Select value={value} onValueChange={onChange} disabled={disabled}>
      <SelectTrigger id={id} className={className ?? 'h-11'} aria-label={label}>
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {options.map(([v, text]) => (
          <SelectItem key={v} value={v} className="min-h-11">
            {text}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

/** A labelled choice of a settings form, with an optional hint under it. */
export function ChoiceField({ hint, ...choice }: Parameters<typeof ChoiceSelect>[0] & { hint?: ReactNode }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={choice.id}>{choice.label}</Label>
      <ChoiceSelect {...choice} />
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}
