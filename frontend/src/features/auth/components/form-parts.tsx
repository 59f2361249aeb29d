import { forwardRef, useRef, type InputHTMLAttributes, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { DialogFooter } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { mergeClasses } from '@/lib/utils';
import { pinDigits } from '../hooks/use-auth';

/** The refusal box at the top of a form. */
export function ErrorBox({ children }: { children: ReactNode }) {
  if (!children) return null;
  return (
    <div role="alert" className="rounded-md border border-destructive/50 bg-destructive/10 p-3 text-sm text-destructive dark:text-red-300">
      {children}
    </div>
  );
}

/** A dialog's form: Enter submits, and the footer holds "Cancel" and the submit button. */
export function DialogForm({
  onSubmit,
  onCancel,
  submitLabel,
  submitDisabled,
  children,
}: {
  onSubmit: () => void;
  onCancel: () => void;
  submitLabel: ReactNode;
  submitDisabled: boolean;
  children: ReactNode;
}) {
  return (
    <form
      className="space-y-4"
      onSubmit={(event) => {
        event.preventDefault();
        if (!submitDisabled) onSubmit();
      }}
    >
      {children}
      <DialogFooter className="gap-2">
        <Button type="button" variant="outline" size="lg" onClick={onCancel}>
          Cancel
        </Button>
        <Button type="submit" size="lg" disabled={submitDisabled}>
          {submitLabel}
        </Button>
      </DialogFooter>
    </form>
  );
}

/**
 * Choosing a user in a PIN sign-in list moves the focus on to the PIN field instead of
 * back to the list. Spread `select` on the Select, `content` on its SelectContent, and
 * give `pinField` to the PIN input.
 */
export function usePinAfterChoice(choose: (id: string) => void) {
  const pinField = useRef<HTMLInputElement>(null);
  const picked = useRef(false);
  return {
    pinField,
    select: {
      onValueChange: (id: string) => {
        picked.current = true;
        choose(id);
      },
    },
    content: {
      onCloseAutoFocus: (event: Event) => {
        if (!picked.current) return;
        picked.current = false;
        event.preventDefault();
        pinField.current?.focus();
      },
    },
  };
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
