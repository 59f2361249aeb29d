import { useEffect, useState } from 'react';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Label } from '@/components/ui/label';
import { SettingsSection } from '@/components/ui/settings-section';
import { notify } from '@/lib/notify';
import { autostart } from '@/lib/platform';
import { errorMessage } from '@/lib/utils';
import { useSettings, useUpdateSettings } from '@/lib/settings';
import { hourLabel } from '../rules';
import { ChoiceSelect, SectionFrame, SwitchRow } from './section-frame';

const HOURS = Array.from({ length: 24 }, (_, h) => [String(h), hourLabel(h)] as const);

function LaunchOnStartup() {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    autostart
      .isEnabled()
      .then((on) => live && setEnabled(on))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  const change = async (on: boolean) => {
    try {
      await (on ? autostart.enable() : autostart.disable());
      setEnabled(on);
    } catch (error) {
      notify.error('Failed to update autostart setting', { description: errorMessage(error) });
    }
  };
  return (
    <SwitchRow
      id="system-autostart"
      label="Launch on startup"
      description="Automatically launch this app when the computer starts. Recommended for Primary terminals so client terminals can connect immediately."
      checked={enabled ?? false}
      disabled={enabled === null}
      onCheckedChange={(on) => void change(on)}
    />
  );
}

export function SystemSection() {
  const settings = useSettings();
  const update = useUpdateSettings();
  const stored = settings.data?.businessDayStartHour ?? 0;
  const [pending, setPending] = useState<number | null>(null);

  const confirm = () => {
    if (pending === null) return;
    update.mutate(
      { businessDayStartHour: pending },
      {
        onSuccess: () => notify.success('Business day start hour updated'),
        onError: (e) => notify.error('Failed to update', { description: errorMessage(e) }),
        onSettled: () => setPending(null),
      },
    );
  };

  return (
    <SectionFrame title="System" description="System-level settings for this terminal.">
      <SettingsSection title="Startup">
        <LaunchOnStartup />
      </SettingsSection>
      <SettingsSection title="Business Day">
        <div className="space-y-2">
          <Label htmlFor="system-businessDayStartHour">Business Day Starts At</Label>
          {/* The choice shows the stored hour: it moves only once the change is saved. */}
          <ChoiceSelect
            id="system-businessDayStartHour"
            label="Business Day Starts At"
            className="h-11 sm:w-72"
            value={String(stored)}
            onChange={(v) => Number(v) !== stored && setPending(Number(v))}
            options={HOURS}
          />
        </div>
        <p className="text-sm text-muted-foreground">
          Orders placed before this hour count toward the previous day&apos;s reports and Z-Report. Useful for restaurants that operate past midnight.
        </p>
        <p className="text-sm text-muted-foreground">Changes apply to new orders only. Already-created orders retain their original business date.</p>
      </SettingsSection>
      <ConfirmDialog
        open={pending !== null}
        onOpenChange={(open) => !open && setPending(null)}
        title="Change Business Day Boundary?"
        description="Changing the business day start hour will affect how new orders, reports, and settlements are grouped by date. Orders already created today will keep their current business date — this may cause a split in today's reports."
        confirmText="Change"
        loading={update.isPending}
        loadingText="Change"
        onConfirm={confirm}
      />
    </SectionFrame>
  );
}
