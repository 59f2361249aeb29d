// The manager's PIN as approvals take it: digits only, four to six of them, and a line that says
// which PIN is meant (people type their own sign-in PIN otherwise). Every field that asks for the
// manager PIN is this one, whatever the dialog around it.
import { forwardRef, type KeyboardEventHandler, type ReactNode } from 'react';
import { mergeClasses } from '@/lib/utils';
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

export interface ManagerPinFieldProps {
  id: string;
  value: string;
  onChange: (pin: string) => void;
  autoFocus?: boolean;
  /** The dialog's own words for the field (its form's mark of a required field with them); "Manager PIN *" unless it has others. */
  label?: ReactNode;
  onKeyDown?: KeyboardEventHandler<HTMLInputElement>;
  /** Extra classes of the input, where a dialog sets its PIN larger. */
  className?: string;
}

export const ManagerPinField = forwardRef<HTMLInputElement, ManagerPinFieldProps>(({ id, value, onChange, autoFocus, label = 'Manager PIN *', onKeyDown, className }, ref) => (
  <div className="space-y-1">
    <label htmlFor={id} className="text-sm font-medium">
      {label}
    </label>
    <PinInput
      ref={ref}
      id={id}
      className={mergeClasses('h-11', className)}
      placeholder="Enter manager PIN"
      value={value}
      onChange={onChange}
      onKeyDown={onKeyDown}
      autoFocus={autoFocus}
      aria-describedby={`${id}-hint`}
    />
    <p id={`${id}-hint`} className="text-xs text-muted-foreground">
      {MANAGER_PIN_HINT}
    </p>
  </div>
));
ManagerPinField.displayName = 'ManagerPinField';
