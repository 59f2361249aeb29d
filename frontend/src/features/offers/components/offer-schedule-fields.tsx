// The schedule and limit fields that the wizard and the edit dialog share.
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { mergeClasses } from '@/lib/utils';
import { WEEKDAYS, type WizardForm } from '../discount-rules';

export type ScheduleForm = Pick<WizardForm, 'startDate' | 'endDate' | 'days' | 'startTime' | 'endTime' | 'usageLimit'>;

export function Field({ id, label, children, note }: { id: string; label: string; children: React.ReactNode; note?: string }) {
  return (
    <div className="space-y-1">
      <Label htmlFor={id}>{label}</Label>
      {children}
      {note && <p className="text-xs text-muted-foreground">{note}</p>}
    </div>
  );
}

export function ScheduleFields({ form, onChange, usageLabel, usageNote }: { form: ScheduleForm; onChange: (f: Partial<ScheduleForm>) => void; usageLabel: string; usageNote?: React.ReactNode }) {
  const toggleDay = (n: number) => onChange({ days: form.days.includes(n) ? form.days.filter((d) => d !== n) : [...form.days, n].sort() });
  return (
    <div className="space-y-3">
      <div className="grid grid-cols-2 gap-3">
        <Field id="offer-start-date" label="Start Date">
          <Input id="offer-start-date" type="date" className="h-11" value={form.startDate} onChange={(e) => onChange({ startDate: e.target.value })} />
        </Field>
        <Field id="offer-end-date" label="End Date">
          <Input id="offer-end-date" type="date" className="h-11" value={form.endDate} onChange={(e) => onChange({ endDate: e.target.value })} />
        </Field>
      </div>
      <div className="space-y-1">
        <span className="text-sm font-medium">Applicable Days</span>
        <div className="flex flex-wrap gap-1" role="group" aria-label="Applicable Days">
          {WEEKDAYS.map((d) => (
            <button
              key={d.n}
              type="button"
              aria-pressed={form.days.includes(d.n)}
              className={mergeClasses('min-h-11 min-w-11 rounded-md border px-2 text-sm', form.days.includes(d.n) ? 'bg-primary text-primary-foreground' : 'bg-background')}
              onClick={() => toggleDay(d.n)}
            >
              {d.short}
            </button>
          ))}
        </div>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <Field id="offer-start-time" label="Start Time">
          <Input id="offer-start-time" type="time" className="h-11" value={form.startTime} onChange={(e) => onChange({ startTime: e.target.value })} />
        </Field>
        <Field id="offer-end-time" label="End Time">
          <Input id="offer-end-time" type="time" className="h-11" value={form.endTime} onChange={(e) => onChange({ endTime: e.target.value })} />
        </Field>
      </div>
      <Field id="offer-usage-limit" label={usageLabel}>
        <Input id="offer-usage-limit" type="number" min={0} className="h-11" placeholder="Unlimited" value={form.usageLimit} onChange={(e) => onChange({ usageLimit: e.target.value })} />
        {usageNote && <p className="text-xs text-muted-foreground">{usageNote}</p>}
      </Field>
    </div>
  );
}
