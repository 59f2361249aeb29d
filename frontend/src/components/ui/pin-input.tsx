import { forwardRef, type InputHTMLAttributes } from 'react';
import { mergeClasses } from '@/lib/utils';
import { Input } from './input';
import { Label } from './label';

/** Keeps digits only, at most six of them: what a PIN field keeps of what is typed. */
export function pinDigits(text: string): string {
  return text.replace(/\D/g, '').slice(0, 6);
}

/** A masked numeric PIN field that keeps only digits, six at most. */
export const PinInput = forwardRef<
  HTMLInputElement,
  Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> & { value: string; onChange: (digits: string) => void }
>(({ value, onChange, className, ...rest }, ref) => (
  <Input
    ref={ref}
    className={mergeClasses('tracking-widest', className)}
    type="password"
    inputMode="numeric"
    autoComplete="off"
    value={value}
    onChange={(e) => onChange(pinDigits(e.target.value))}
    {...rest}
  />
));
PinInput.displayName = 'PinInput';

/** A labelled PIN field. */
export function PinField({ id, label, value, onChange }: { id: string; label: string; value: string; onChange: (digits: string) => void }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <PinInput id={id} className="h-11" value={value} onChange={onChange} />
    </div>
  );
}
