// The confirmation before a record is retired (marked inactive, never removed): its name in
// the question, the confirm button busy while the call runs, and a failure told in a notice.
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { ConfirmDialog } from './confirm-dialog';

export function DeactivateDialog({
  target,
  title,
  consequence,
  failure,
  pending,
  onClose,
  deactivate,
}: {
  target: { id: string; name: string } | null;
  title: string;
  /** What follows the question: "This will mark the supplier as inactive." */
  consequence: string;
  /** The notice's title when the call fails; its text is the refusal, or "Unknown error". */
  failure: string;
  pending: boolean;
  onClose: () => void;
  deactivate: (id: string, callbacks: { onSuccess: () => void; onError: (e: unknown) => void }) => void;
}) {
  return (
    <ConfirmDialog
      open={target !== null}
      onOpenChange={(o) => !o && onClose()}
      title={title}
      description={`Are you sure you want to delete "${target?.name ?? ''}"? ${consequence}`}
      confirmText="Delete"
      variant="destructive"
      loading={pending}
      onConfirm={() => {
        if (!target) return;
        deactivate(target.id, { onSuccess: onClose, onError: (e) => notify.error(failure, { description: errorMessage(e) || 'Unknown error' }) });
      }}
    />
  );
}
