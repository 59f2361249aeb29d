import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Copy } from '@/components/ui/icons';
import { SettingsSection } from '@/components/ui/settings-section';
import { notify } from '@/lib/notify';
import { useSectionForm } from '../hooks/use-section-form';
import { useHasManagerPin, useKdsAccessInfo } from '../hooks/use-settings';
import { integer, kdsError, kdsForm, kdsInput, type KdsForm } from '../rules';
import { ManagerAuthDialog } from './manager-auth-dialog';
import { ChoiceField, SectionFrame, SettingsField } from './section-frame';

function AccessAddress() {
  const access = useKdsAccessInfo();
  const url = access.data?.fullUrl;
  const copy = async () => {
    try {
      if (!url || !navigator.clipboard) throw new Error('no clipboard');
      await navigator.clipboard.writeText(url);
      notify.success('Copied to clipboard');
    } catch {
      notify.error('Failed to copy');
    }
  };
  return (
    <SettingsSection title="Browser KDS Access" description="URL for accessing KDS from browser on other devices">
      {url ? (
        <div className="flex items-center gap-2">
          <code className="flex-1 rounded-md border bg-muted/40 px-3 py-2.5 font-mono text-sm" data-testid="kds-url">
            {url}
          </code>
          <Button variant="outline" size="lg" aria-label="Copy KDS address" onClick={() => void copy()}>
            <Copy className="h-4 w-4" aria-hidden />
          </Button>
        </div>
      ) : (
        <p className="text-sm text-muted-foreground">Loading access information...</p>
      )}
      <p className="text-sm text-muted-foreground">Open this URL on tablets or phones on the same network to access the KDS display.</p>
    </SettingsSection>
  );
}

function Timeline({ warning, overdue }: { warning: number; overdue: number }) {
  return (
    <SettingsSection title="Preview">
      <div className="flex flex-wrap items-center gap-2 text-sm" data-testid="kds-timeline">
        <span className="font-medium">Timeline:</span>
        <span className="rounded bg-green-500/20 px-2 py-1 text-green-800 dark:text-green-300">0-{warning} min</span>
        <span className="rounded bg-yellow-500/20 px-2 py-1 text-yellow-800 dark:text-yellow-300">
          {warning}-{overdue} min
        </span>
        <span className="rounded bg-red-500/20 px-2 py-1 text-red-800 dark:text-red-300">{overdue}+ min</span>
      </div>
    </SettingsSection>
  );
}

export function KdsSection() {
  const s = useSectionForm(kdsForm);
  const f = s.form;
  const hasPin = useHasManagerPin();
  const [authorizing, setAuthorizing] = useState(false);
  const number = (key: keyof KdsForm, min: number, max: number) => ({
    id: `kds-${key}`,
    type: 'number' as const,
    value: f[key],
    onChange: (v: string) => s.edit({ [key]: v } as Partial<KdsForm>),
    min,
    max,
    step: 1,
  });
  const shown = (text: string) => {
    const n = integer(text);
    return Number.isNaN(n) ? 0 : n;
  };

  const save = () => {
    const problem = kdsError(f);
    if (problem) return notify.error(problem);
    if (!hasPin.data) return notify.error('Manager PIN required. Please set up a PIN in Settings → Security first.');
    setAuthorizing(true);
  };

  return (
    <SectionFrame
      title="Kitchen Display System"
      description="Configure KDS display, connection, and security settings."
      loading={s.loading}
      save={{ onClick: save, disabled: !s.canSave, saving: s.saving }}
    >
      <AccessAddress />
      <SettingsSection title="Timing Thresholds" description="Set when KOT cards change color based on wait time">
        <div className="grid gap-4 sm:grid-cols-2">
          <SettingsField {...number('warning', 1, 60)} label="Warning Threshold" hint="Card turns yellow after this many minutes" unit="min" />
          <SettingsField {...number('overdue', 1, 120)} label="Overdue Threshold" hint="Card turns red after this many minutes" unit="min" />
        </div>
      </SettingsSection>
      <Timeline warning={shown(f.warning)} overdue={shown(f.overdue)} />
      <SettingsSection title="Connection Settings" description="Configure WebSocket connection parameters for browser KDS clients">
        <div className="grid gap-4 sm:grid-cols-3">
          <SettingsField {...number('heartbeat', 10, 300)} label="Heartbeat Interval" hint="How often to check if connection is alive" unit="sec" />
          <SettingsField {...number('inactivityHours', 1, 24)} label="Inactivity Timeout" hint="Close idle connections after this duration" unit="hrs" />
          <ChoiceField
            id="kds-maxConnections"
            label="Max Connections per Device"
            hint="Allow multiple browser tabs from same device"
            value={f.maxConnections}
            onChange={(v) => s.edit({ maxConnections: v })}
            options={['1', '2', '3', '4', '5'].map((n) => [n, n] as const)}
          />
        </div>
      </SettingsSection>
      <ManagerAuthDialog
        open={authorizing}
        onOpenChange={setAuthorizing}
        title="Authorize KDS Settings Change"
        description="Enter manager PIN to save KDS configuration changes"
        onAuthorized={() => s.send(kdsInput(f), 'KDS settings saved')}
      />
    </SectionFrame>
  );
}
