// The red strip over the main screen while this terminal's audit chain is reported broken.
// Only a manager's PIN takes it away: the acknowledgement is itself recorded in the chain.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { TriangleAlert } from '@/components/ui/icons';
import { ManagerPinField, MIN_PIN, pinRefusal } from '@/components/ui/manager-pin-field';
import { errorMessage } from '@/lib/utils';
import { counted } from '@/lib/format';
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

export function AuditIntegrityBanner() {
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
      data-testid="audit-integrity-banner"
      className="flex flex-wrap items-center gap-3 bg-red-600 px-4 py-2 text-sm text-white"
    >
      <TriangleAlert className="h-5 w-5" aria-hidden />
      <span className="min-w-0 flex-1">{auditIntegrityText(failure)}</span>
      {entering ? (
        <div className="flex items-center gap-2 [&_p]:text-white/90">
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
