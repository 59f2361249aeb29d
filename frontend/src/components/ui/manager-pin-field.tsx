// The manager's PIN as approvals take it: digits only, four to six of them, and a line that says
// which PIN is meant (people type their own sign-in PIN otherwise).
import { forwardRef } from 'react';
import { PinInput } from './pin-input';

export const MIN_PIN = 4;

/** What stops a PIN from being sent, or null. */
export function pinRefusal(pin: string): string | null {
  if (!pin.trim()) return 'Manager PIN is required';
  if (pin.trim().length < MIN_PIN) return 'Please enter manager PIN (4-6 digits)';
  return null;
}

/** Which PIN the field asks for: the restaurant's one approval PIN, never a person's sign-in PIN. */
export const MANAGER_PIN_HINT = "The restaurant's manager PIN, set in Settings → Security: not a sign-in PIN";

export const ManagerPinField = forwardRef<HTMLInputElement, { id: string; value: string; onChange: (pin: string) => void; autoFocus?: boolean }>(({ id, value, onChange, autoFocus }, ref) => (
  <div className="space-y-1">
    <label htmlFor={id} className="text-sm font-medium">
      Manager PIN *
    </label>
    <PinInput ref={ref} id={id} className="h-11" placeholder="Enter manager PIN" value={value} onChange={onChange} autoFocus={autoFocus} aria-describedby={`${id}-hint`} />
    <p id={`${id}-hint`} className="text-xs text-muted-foreground">
      {MANAGER_PIN_HINT}
    </p>
  </div>
));
ManagerPinField.displayName = 'ManagerPinField';
