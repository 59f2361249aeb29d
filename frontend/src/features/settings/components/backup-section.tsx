import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorBox } from '@/components/ui/error-box';
import { CircleCheck, FolderOpen, Info, Lock, TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { SettingsSection } from '@/components/ui/settings-section';
import { Spinner } from '@/components/ui/spinner';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { BackupInfo, Settings } from '@/lib/bindings';
import { formatDateTime } from '@/lib/format';
import { notify } from '@/lib/notify';
import { openDialog } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';
import { settingsKeys } from '@/lib/settings';
import { backupApi } from '../api';
import { useSectionForm } from '../hooks/use-section-form';
import { backupError, backupForm, backupInput, formatBackupSize, leadingWholeNumber, managerPinReady, timeAgo } from '../rules';
import { SectionFrame, SettingsField, SwitchRow } from './section-frame';

function backupDate(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : formatDateTime(date);
}

/** The list of the saved folder's backups; a failed load keeps the last list. */
function useBackupList(savedFolder: string | null | undefined) {
  const token = useAuthStore((s) => s.token);
  return useQuery({
    queryKey: [...settingsKeys.backups, savedFolder ?? ''],
    queryFn: () => backupApi.getBackupList(),
    enabled: Boolean(token) && Boolean(savedFolder),
    retry: false,
    placeholderData: (previous) => previous,
  });
}

function BackupHealth({ record }: { record: Settings }) {
  const failures = record.backupConsecutiveFailures ?? 0;
  if (!record.backupEnabled || (!record.lastBackupAt && failures <= 0)) return null;
  return (
    <SettingsSection title="Backup Health">
      {failures > 0 ? (
        <div className="flex items-start gap-3 rounded-md border border-amber-300 bg-amber-50 p-3 text-amber-900 dark:bg-amber-950 dark:text-amber-100" data-testid="backup-health">
          <TriangleAlert className="mt-0.5 h-5 w-5 shrink-0" aria-hidden />
          <div>
            <p className="font-medium">Last backup failed</p>
            {record.lastBackupError && <p className="text-xs">{record.lastBackupError}</p>}
          </div>
        </div>
      ) : (
        <p className="flex items-center gap-2 text-sm text-green-700 dark:text-green-400" data-testid="backup-health">
          <CircleCheck className="h-4 w-4" aria-hidden />
          Last backup: {record.lastBackupAt ? timeAgo(new Date(record.lastBackupAt)) : ''}
        </p>
      )}
    </SettingsSection>
  );
}

/**
 * Automatic and manual database backups and the restore of one of them. The manager PIN of a
 * restore takes every length the PIN rules allow, not only four digits.
 */
export function BackupSection() {
  const s = useSectionForm(backupForm);
  const f = s.form;
  const client = useQueryClient();
  const list = useBackupList(s.record?.backupFolderPath);
  const backups: BackupInfo[] = list.data ?? [];
  const [backingUp, setBackingUp] = useState(false);
  const [selected, setSelected] = useState<BackupInfo | null>(null);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [pinOpen, setPinOpen] = useState(false);
  const [pin, setPin] = useState('');
  const [pinError, setPinError] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const pinField = useRef<HTMLInputElement>(null);

  const pickFolder = async () => {
    try {
      const chosen = await openDialog({ directory: true, multiple: false, title: 'Select backup folder' });
      if (typeof chosen === 'string') s.edit({ folder: chosen });
    } catch {
      notify.error('Failed to open folder picker');
    }
  };

  const backUpNow = async () => {
    setBackingUp(true);
    try {
      const made = await backupApi.createDatabaseBackup(null);
      notify.success(`Backup created: ${made.filename}`);
      await client.invalidateQueries({ queryKey: settingsKeys.backups });
    } catch (e) {
      notify.error(`Backup failed: ${errorMessage(e)}`);
    } finally {
      setBackingUp(false);
      // Either way the settings record now holds the backups' health (the failures in a row,
      // the last error), which this section and the till's notices show.
      void client.invalidateQueries({ queryKey: settingsKeys.current });
    }
  };

  const closeAll = () => {
    setConfirmOpen(false);
    setPinOpen(false);
    setSelected(null);
    setPin('');
    setPinError(null);
  };

  const proceed = () => {
    setConfirmOpen(false);
    setPin('');
    setPinError(null);
    setPinOpen(true);
    setTimeout(() => pinField.current?.focus(), 100);
  };

  const restore = async () => {
    if (!selected || !managerPinReady(pin) || restoring) return;
    setPinError(null);
    setRestoring(true);
    try {
      const safety = await backupApi.restoreDatabaseBackup(pin, selected.filename);
      const name = selected.filename;
      setPinOpen(false);
      setSelected(null);
      notify.success(`Database restored from ${name}. Safety backup: ${safety}. Restarting...`);
      setTimeout(() => void backupApi.restartApp().catch(() => undefined), 1500);
    } catch (e) {
      const text = errorMessage(e);
      if (/pin/i.test(text)) {
        setPinError(text);
        setPin('');
        pinField.current?.focus();
      } else {
        setPinOpen(false);
        setSelected(null);
        notify.error(`Restore failed: ${text}`);
      }
    } finally {
      setRestoring(false);
    }
  };

  const noFolder = f.folder === '';

  return (
    <SectionFrame
      title="Database Backup"
      description="Protect your data with automatic backups at day close and on-demand manual backups."
      loading={s.loading}
    >
      <SettingsSection title="Auto-Backup">
        <SwitchRow
          id="backup-enabled"
          label="Enable automatic backups"
          description="Creates backups on day-end settlement and on a scheduled interval"
          checked={f.enabled}
          onCheckedChange={(v) => s.edit({ enabled: v })}
        />
        {f.enabled && (
          <SettingsField
            id="backup-interval"
            label="Backup every"
            type="number"
            min={1}
            max={24}
            unit="hours"
            className="w-48 space-y-2"
            value={String(f.interval)}
            onChange={(v) => s.edit({ interval: leadingWholeNumber(v, f.interval) })}
          />
        )}
      </SettingsSection>

      <SettingsSection title="Backup Folder">
        <div className="flex items-center gap-2">
          <Input
            id="backup-folder"
            aria-label="Backup folder"
            className="h-11 flex-1"
            placeholder="/path/to/backup/folder"
            value={f.folder}
            onChange={(e) => s.edit({ folder: e.target.value })}
          />
          <Button variant="outline" size="lg" aria-label="Browse for backup folder" onClick={() => void pickFolder()}>
            <FolderOpen className="h-4 w-4" aria-hidden />
          </Button>
        </div>
        {f.folder !== '' && <p className="text-sm text-muted-foreground">Backups will be saved to: {f.folder}</p>}
        <div className="flex items-start gap-2 rounded-md border border-blue-200 bg-blue-50 p-3 text-sm text-blue-900 dark:bg-blue-950 dark:text-blue-100">
          <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
          <p>
            <strong>Cloud backup tip:</strong> Point this folder to a Google Drive, Dropbox, or OneDrive synced folder and your backups will be automatically uploaded to the cloud.
          </p>
        </div>
      </SettingsSection>

      <SettingsSection title="Retention">
        <SettingsField
          id="backup-retention"
          label="Keep last"
          type="number"
          min={1}
          max={30}
          unit="backups (older ones are auto-deleted)"
          className="space-y-2"
          value={String(f.retention)}
          onChange={(v) => s.edit({ retention: leadingWholeNumber(v, f.retention) })}
        />
        <p className="text-sm text-muted-foreground" data-testid="backup-retention-note">
          Month-end and year-end backups are kept as well: the last backup of each of the past 12 months, and of every
          financial year (April to March).
        </p>
      </SettingsSection>

      <div className="flex justify-end">
        <Button size="lg" className="min-w-36" disabled={!s.canSave} onClick={() => s.save(() => backupError(f), () => backupInput(f), 'Backup settings saved')}>
          {s.saving ? 'Saving...' : 'Save Changes'}
        </Button>
      </div>

      {s.record && <BackupHealth record={s.record} />}

      <SettingsSection title="Manual Backup">
        <div className="flex items-center gap-3">
          <Button size="lg" disabled={backingUp || noFolder} onClick={() => void backUpNow()}>
            {backingUp && <Spinner />}
            {backingUp ? 'Creating Backup...' : 'Create Backup Now'}
          </Button>
          {noFolder && <span className="text-sm text-muted-foreground">Configure a backup folder first</span>}
        </div>
      </SettingsSection>

      {backups.length > 0 && (
        <SettingsSection title="Backup History">
          <ul className="divide-y rounded-md border" data-testid="backup-history">
            {backups.map((b) => (
              <li key={b.filename} className="flex items-center gap-3 px-3 py-2 text-sm">
                <span className="min-w-0 flex-1 truncate font-mono">{b.filename}</span>
                <span className="shrink-0 text-muted-foreground">{formatBackupSize(b.sizeBytes)}</span>
                <span className="shrink-0 text-muted-foreground">{backupDate(b.createdAt)}</span>
                <Button
                  variant="outline"
                  size="sm"
                  className="h-11"
                  aria-label={`Restore ${b.filename}`}
                  onClick={() => {
                    setSelected(b);
                    setConfirmOpen(true);
                  }}
                >
                  Restore
                </Button>
              </li>
            ))}
          </ul>
        </SettingsSection>
      )}
      {list.isFetching && backups.length === 0 && Boolean(s.record?.backupFolderPath) && (
        <p className="text-sm text-muted-foreground">Loading backups...</p>
      )}

      <Dialog open={confirmOpen} onOpenChange={(open) => (open ? setConfirmOpen(true) : closeAll())}>
        <DialogContent className="sm:max-w-md">
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <TriangleAlert className="h-5 w-5 text-amber-600" aria-hidden />
              Restore Database
            </DialogTitle>
            <DialogDescription>This will replace your current database with the selected backup.</DialogDescription>
          </DialogHeader>
          {selected && (
            <div className="rounded-md border p-3 text-sm">
              <p className="break-all font-mono">{selected.filename}</p>
              <p className="text-muted-foreground">
                {formatBackupSize(selected.sizeBytes)} · {backupDate(selected.createdAt)}
              </p>
            </div>
          )}
          <p className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-100">
            A safety backup of your current database will be created automatically before restoring. The app will restart after restore.
          </p>
          <DialogFooter className="gap-2">
            <Button variant="outline" size="lg" onClick={closeAll}>
              Cancel
            </Button>
            <Button variant="destructive" size="lg" onClick={proceed}>
              Continue
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>

      <Dialog open={pinOpen} onOpenChange={(open) => (open ? setPinOpen(true) : closeAll())}>
        <DialogContent className="sm:max-w-sm">
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <Lock className="h-5 w-5" aria-hidden />
              Manager Authorization
            </DialogTitle>
            <DialogDescription>Enter manager PIN to restore from backup</DialogDescription>
          </DialogHeader>
          <DialogForm
            onSubmit={() => void restore()}
            onCancel={closeAll}
            submitLabel={
              restoring ? (
                <>
                  <Spinner /> Restoring...
                </>
              ) : (
                'Restore'
              )
            }
            submitDisabled={restoring || !managerPinReady(pin)}
            submitVariant="destructive"
          >
            <ManagerPinField
              id="backup-restore-pin"
              ref={pinField}
              label="Manager PIN"
              value={pin}
              onChange={(digits) => {
                setPin(digits);
                setPinError(null);
              }}
            />
            <ErrorBox>{pinError}</ErrorBox>
          </DialogForm>
        </DialogContent>
      </Dialog>
    </SectionFrame>
  );
}
