// The fields every cancel and refund dialog shares: the manager PIN, a reason from a list
// (with a text of its own for "Other") and the refund method.
import { forwardRef } from 'react';
import { PinInput } from '@/components/ui/pin-input';
import { REFUND_METHODS } from '@/features/orders/order-dialog-rules';

const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

export const ManagerPinField = forwardRef<HTMLInputElement, { id: string; value: string; onChange: (v: string) => void }>(({ id, value, onChange }, ref) => (
  <div className="space-y-1">
    <label htmlFor={id} className="text-sm font-medium">
      Manager PIN
    </label>
    <PinInput ref={ref} id={id} className="h-11" placeholder="Enter PIN" value={value} onChange={onChange} />
  </div>
));
ManagerPinField.displayName = 'ManagerPinField';

export function ReasonField({
  id,
  label,
  reasons,
  choice,
  other,
  onChoice,
  onOther,
}: {
  id: string;
  label: string;
  reasons: string[];
  choice: string;
  other: string;
  onChoice: (v: string) => void;
  onOther: (v: string) => void;
}) {
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <select id={id} value={choice} onChange={(e) => onChoice(e.target.value)} className={fieldClass}>
        {reasons.map((r) => (
          <option key={r} value={r}>
            {r}
          </option>
        ))}
      </select>
      {choice === 'Other' && (
        <div className="space-y-1 pt-1">
          <label htmlFor={`${id}-other`} className="text-sm font-medium">
            Specify Reason
          </label>
          <input id={`${id}-other`} value={other} placeholder="Enter reason..." onChange={(e) => onOther(e.target.value)} className={fieldClass} />
        </div>
      )}
    </div>
  );
}

export function RefundMethodField({ id, value, onChange }: { id: string; value: string; onChange: (v: string) => void }) {
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="text-sm font-medium">
        Refund Method
      </label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)} className={fieldClass}>
        {REFUND_METHODS.map((m) => (
          <option key={m.label} value={m.value}>
            {m.label}
          </option>
        ))}
      </select>
    </div>
  );
}
