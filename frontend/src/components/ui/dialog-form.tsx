import type { ReactNode } from 'react';
import { Button } from './button';
import { DialogFooter } from './dialog';

/** A dialog's form: Enter submits, and the footer holds "Cancel" and the submit button. */
export function DialogForm({
  onSubmit,
  onCancel,
  submitLabel,
  submitDisabled,
  submitVariant = 'default',
  children,
}: {
  onSubmit: () => void;
  onCancel: () => void;
  submitLabel: ReactNode;
  submitDisabled: boolean;
  /** "destructive" where submitting replaces or removes data. */
  submitVariant?: 'default' | 'destructive';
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
        <Button type="submit" size="lg" variant={submitVariant} disabled={submitDisabled}>
          {submitLabel}
        </Button>
      </DialogFooter>
    </form>
  );
}
