// The fields every cancel and refund dialog shares beside the manager PIN (the one field of
// components/ui/manager-pin-field): a reason from a list (with a text of its own for "Other")
// and the refund method.
import { useRef, useState } from 'react';
import { REFUND_METHODS, cancelRefusal, chosenReason, mentionsPin } from './order-dialog-rules';
import { messageOf } from './payment-dialog';
import { heldTableOf } from '@/lib/table-holds';

const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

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

/**
 * The state every cancel dialog keeps (PIN, reason, error, busy) and its one way to send:
 * the PIN and reason are checked first, and a refusal that names the PIN clears the field
 * and puts the cursor back in it.
 */
export function useApprovalForm(reasons: string[]) {
  const [pin, setPin] = useState('');
  const [choice, setChoice] = useState(reasons[0]);
  const [other, setOther] = useState('');
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  const pinRef = useRef<HTMLInputElement>(null);

  const reset = () => {
    setPin('');
    setChoice(reasons[0]);
    setOther('');
    setError(undefined);
  };

  const submit = async (needsPin: boolean, send: (reason: string) => Promise<void>, fallback: string, extraRefusal: string | null = null) => {
    const reason = chosenReason(choice, other);
    const refusal = cancelRefusal(needsPin, pin, reason) ?? extraRefusal;
    if (refusal) {
      setError(refusal);
      return;
    }
    setBusy(true);
    setError(undefined);
    try {
      await send(reason);
    } catch (e) {
      const text = messageOf(e) || fallback;
      setError(text);
      // A table held elsewhere is taken over with the PIN already entered: it stays.
      if (mentionsPin(text) && !heldTableOf(text, undefined)) {
        setPin('');
        pinRef.current?.focus();
      }
    } finally {
      setBusy(false);
    }
  };

  const reasonProps = { reasons, choice, other, onChoice: setChoice, onOther: setOther };
  return { pin, setPin, pinRef, error, busy, reset, submit, reasonProps };
}
