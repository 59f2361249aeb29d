// Pieces both discount dialogs share: the type switch, quick values, the reason list and
// the manager's PIN step.
import type { RefObject } from 'react';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import type { DiscountReason } from '@/lib/bindings';
import { mergeClasses } from '@/lib/utils';

export function Toggle({ options, value, onChange, label }: { options: { value: string; label: string }[]; value: string; onChange: (v: string) => void; label: string }) {
  return (
    <div role="group" aria-label={label} className="grid grid-cols-2 gap-2">
      {options.map((o) => (
        <Button key={o.value} type="button" variant={value === o.value ? 'default' : 'outline'} className="h-11" aria-pressed={value === o.value} onClick={() => onChange(o.value)}>
          {o.label}
        </Button>
      ))}
    </div>
  );
}

export function QuickValues({ values, format, onPick }: { values: number[]; format: (v: number) => string; onPick: (v: number) => void }) {
  return (
    <div className="grid grid-cols-4 gap-2">
      {values.map((v) => (
        <Button key={v} type="button" variant="outline" className="h-11" onClick={() => onPick(v)}>
          {format(v)}
        </Button>
      ))}
    </div>
  );
}

export function ReasonPicker({
  id,
  reasons,
  reasonId,
  onChange,
  otherText,
  onOtherText,
  suffix,
}: {
  id: string;
  reasons: DiscountReason[];
  reasonId: string | undefined;
  onChange: (id: string) => void;
  otherText: string;
  onOtherText: (t: string) => void;
  suffix: string;
}) {
  const chosen = reasons.find((r) => r.id === reasonId);
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>Reason</Label>
      <select id={id} className="h-11 w-full rounded-md border bg-background px-3 text-sm" value={reasonId ?? ''} onChange={(e) => onChange(e.target.value)}>
        {reasons.map((r) => (
          <option key={r.id} value={r.id}>
            {r.name}
            {r.requiresApproval ? suffix : ''}
          </option>
        ))}
      </select>
      {chosen?.name === 'Other' && <Input className="h-11" placeholder="Specify reason..." aria-label="Specify reason" value={otherText} onChange={(e) => onOtherText(e.target.value)} />}
    </div>
  );
}

export function PinStep({
  title,
  line,
  pin,
  onPin,
  pinRef,
  backText,
  onBack,
}: {
  title: string;
  line: string;
  pin: string;
  onPin: (p: string) => void;
  pinRef: RefObject<HTMLInputElement | null>;
  backText: string;
  onBack: () => void;
}) {
  return (
    <div className="space-y-3 rounded-md border border-orange-300 bg-orange-50 p-4 dark:bg-orange-950/40" data-testid="pin-step">
      <div className="font-semibold">{title}</div>
      <p className="text-sm">{line}</p>
      <ManagerPinField id="discount-manager-pin" ref={pinRef} label="Manager PIN" autoFocus className="text-center text-lg" value={pin} onChange={onPin} />
      <button type="button" className={mergeClasses('min-h-11 text-sm text-primary underline-offset-2 hover:underline')} onClick={onBack}>
        {backText}
      </button>
    </div>
  );
}
