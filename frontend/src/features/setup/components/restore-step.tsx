import { useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ErrorBox } from '@/components/ui/error-box';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Spinner } from '@/components/ui/spinner';
import { notify } from '@/lib/notify';
import { rememberRestaurantName } from '@/lib/restaurant-name';
import { hasFileDialogs, openDialog } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';
import { setupApi } from '../api';
import { fileNameOf, restoreChosenBackup, type ChosenBackup, type StagedUpload } from '../backup-restore';
import { restorePinReady } from '../wizard-rules';

const wide = 'min-h-12 min-w-[120px]';

/** Until the program answers again after its restart (or has not restarted at all). */
async function untilAnswering(): Promise<void> {
  for (let tries = 0; tries < 120; tries += 1) {
    try {
      await setupApi.checkSetupStatus();
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
  }
}

/**
 * The till of a restaurant brought back from its backup: a file of any folder and the manager PIN
 * that the backup holds. The program then restarts as that restaurant's till, its set-up done.
 */
export function RestoreStep({ onBack }: { onBack: () => void }) {
  const dialogs = hasFileDialogs();
  const [chosen, setChosen] = useState<ChosenBackup | null>(null);
  const [pin, setPin] = useState('');
  const [refusal, setRefusal] = useState<string | null>(null);
  const [busy, setBusy] = useState<'no' | 'uploading' | 'restoring' | 'restarting'>('no');
  const [share, setShare] = useState(0);
  const pinField = useRef<HTMLInputElement>(null);
  // What the back end keeps staged across a refused attempt: the file is not sent again.
  const staged = useRef<StagedUpload>({ file: null });

  const chooseWithDialog = async () => {
    try {
      const path = await openDialog({ multiple: false, title: 'Choose a backup', filters: [{ name: 'Database backup', extensions: ['db'] }] });
      if (typeof path === 'string') {
        setChosen({ kind: 'path', path, name: fileNameOf(path) });
        setRefusal(null);
      }
    } catch {
      notify.error('Failed to open file picker');
    }
  };

  const ready = chosen !== null && restorePinReady(pin) && busy === 'no';

  // Leaving the restore lets the staged upload go.
  const leave = () => {
    void setupApi.discardBackupUpload().catch(() => undefined);
    staged.current.file = null;
    onBack();
  };

  const restore = async () => {
    if (!chosen || !ready) return;
    setRefusal(null);
    setShare(0);
    setBusy(chosen.kind === 'file' && staged.current.file !== chosen.file ? 'uploading' : 'restoring');
    try {
      const restaurant = await restoreChosenBackup(
        chosen,
        pin,
        (sent) => {
          setShare(sent);
          if (sent >= 1) setBusy('restoring');
        },
        staged.current,
      );
      if (restaurant) rememberRestaurantName(restaurant);
    } catch (e) {
      const text = errorMessage(e);
      setBusy('no');
      setRefusal(text);
      if (/pin/i.test(text)) {
        setPin('');
        pinField.current?.focus();
      }
      return;
    }
    setBusy('restarting');
    // The restored till starts as a whole program (keys, audit, its services), as after a restore in Settings.
    await setupApi.restartApp().catch(() => undefined);
    await untilAnswering();
    window.location.reload();
  };

  return (
    <div className="space-y-4">
      <h2 className="text-xl font-semibold">Restore from a backup</h2>
      <p className="text-sm text-muted-foreground">
        Bring back a till whose disk died, or move it to a new machine: choose one of its backup files (named
        pos_backup_ and a date, from any folder or a USB stick) and enter the manager PIN of the restaurant it belongs
        to. This terminal then starts as that restaurant's till, with its set-up done.
      </p>
      <p className="text-sm text-muted-foreground">
        It backs up into the old till's backup folder from then on and deletes there only the backups it makes itself:
        check the folder under Settings › Backup.
      </p>
      {dialogs ? (
        <div className="space-y-1.5">
          <Button variant="outline" className="min-h-12" disabled={busy !== 'no'} onClick={() => void chooseWithDialog()}>
            Choose Backup File
          </Button>
          {chosen && <p className="break-all text-sm">Chosen: {chosen.name}</p>}
        </div>
      ) : (
        <div className="space-y-1.5">
          <Label htmlFor="restore-file">Backup file</Label>
          <Input
            id="restore-file"
            type="file"
            accept=".db"
            className="h-12"
            disabled={busy !== 'no'}
            onChange={(e) => {
              const file = e.target.files?.[0];
              setChosen(file ? { kind: 'file', file, name: file.name } : null);
              setRefusal(null);
            }}
          />
        </div>
      )}
      <ManagerPinField
        id="restore-manager-pin"
        ref={pinField}
        value={pin}
        onChange={(digits) => {
          setPin(digits);
          setRefusal(null);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void restore();
        }}
      />
      <ErrorBox>{refusal && `Restore failed: ${refusal}`}</ErrorBox>
      {busy !== 'no' && (
        <p className="flex items-center gap-2 text-sm" role="status">
          <Spinner className="h-4 w-4" />
          {busy === 'uploading' && `Uploading the backup... ${Math.floor(share * 100)}%`}
          {busy === 'restoring' && 'Restoring...'}
          {busy === 'restarting' && `Restored from ${chosen?.name ?? 'the backup'}. Restarting...`}
        </p>
      )}
      <div className="flex items-center justify-between pt-2">
        <Button variant="outline" className={wide} disabled={busy !== 'no'} onClick={leave}>
          Back
        </Button>
        <Button className={wide} disabled={!ready} onClick={() => void restore()}>
          Restore
        </Button>
      </div>
    </div>
  );
}
