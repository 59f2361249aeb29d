// The main screen's notice while this terminal's audit chain is reported broken: its face in the
// top bar's notice cell, its text and the acknowledgement a tap away. Only a manager's PIN takes
// it away: the acknowledgement is itself recorded in the chain.
import { useMemo, useState } from 'react';
import { Button } from '@/components/ui/button';
import { TriangleAlert } from '@/components/ui/icons';
import { ManagerPinField, MIN_PIN, pinRefusal } from '@/components/ui/manager-pin-field';
import { errorMessage } from '@/lib/utils';
import { counted } from '@/lib/format';
import type { ScreenNotice } from '@/lib/screen-notices';
import { auditIntegrityApi } from '../api';
import { useTerminalSyncStore, type AuditIntegrityFailure } from '../stores/terminal-sync-store';

export function auditIntegrityText(failure: AuditIntegrityFailure): string {
  const legacy = failure.legacyEntries > 0 ? `, ${failure.legacyEntries} legacy unchecked` : '';
  return (
    `Audit log integrity failure detected: ${failure.firstInvalidReason || 'unknown reason'}. ` +
    `(${failure.verifiedEntries} of ${counted(failure.totalEntries, 'entry', 'entries')} verified${legacy}). ` +
    'Contact your administrator or auditor to investigate.'
  );
}

/** What the notice cell shows of a broken chain; null while none is reported. */
export function useAuditIntegrityNotice(): ScreenNotice | null {
  const failure = useTerminalSyncStore((s) => s.auditIntegrityFailure);
  return useMemo(
    () =>
      !failure || failure.isValid
        ? null
        : { key: 'audit-integrity', label: 'Audit alert', title: 'Audit log integrity failure detected', tone: 'danger', details: <AuditIntegrityDetails /> },
    [failure],
  );
}

/** The failure in full, with the acknowledgement by a manager's PIN. */
export function AuditIntegrityDetails() {
  const failure = useTerminalSyncStore((s) => s.auditIntegrityFailure);
  const setFailure = useTerminalSyncStore((s) => s.setAuditIntegrityFailure);
  const [entering, setEntering] = useState(false);
  const [pin, setPin] = useState('');
  const [pending, setPending] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (!failure || failure.isValid) return null;

  const cancel = () => {
    setEntering(false);
    setPin('');
    setError(null);
  };

  const confirm = async () => {
    if (pending) return;
    const refusal = pinRefusal(pin);
    if (refusal) {
      setError(refusal);
      return;
    }
    setPending(true);
    setError(null);
    try {
      await auditIntegrityApi.acknowledgeAuditIntegrityFailure(
        pin,
        failure.firstInvalidReason || 'Unknown integrity failure',
        failure.firstInvalidId || '',
      );
      cancel();
      setFailure(undefined);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setPending(false);
    }
  };

  return (
    <div
      role="alert"
      data-testid="audit-integrity-details"
      className="flex flex-wrap items-center gap-3 rounded-md bg-red-600 p-3 text-sm text-white"
    >
      <p className="flex w-full gap-2">
        <TriangleAlert className="h-5 w-5 shrink-0" aria-hidden />
        <span className="min-w-0 flex-1">{auditIntegrityText(failure)}</span>
      </p>
      {entering ? (
        <div className="flex flex-wrap items-center gap-2 [&_p]:text-white/90">
          <ManagerPinField
            id="audit-integrity-pin"
            label="Manager PIN"
            autoFocus
            className="w-44 text-foreground"
            value={pin}
            onChange={(digits) => {
              setPin(digits);
              setError(null);
            }}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void confirm();
            }}
          />
          <Button variant="secondary" size="lg" disabled={pin.length < MIN_PIN || pending} onClick={() => void confirm()}>
            {pending ? '...' : 'Confirm'}
          </Button>
          <Button variant="outline" size="lg" className="text-foreground" disabled={pending} onClick={cancel}>
            Cancel
          </Button>
        </div>
      ) : (
        <Button variant="secondary" size="lg" onClick={() => setEntering(true)}>
          Acknowledge
        </Button>
      )}
      {error && (
        <span className="w-full font-medium" data-testid="audit-integrity-error">
          {error}
        </span>
      )}
    </div>
  );
}
