// The settings dialog's "Aggregators" section: whether the till always shows its aggregator
// button, and one card per platform with its switch, credentials, auto-accept and outlet status.
// Credentials are only ever written from here: the configuration never carries them back, so
// their fields start empty and are emptied again after every save.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Card, CardContent, CardHeader } from '@/components/ui/card';
import { Field, SwitchField } from '@/components/ui/field';
import { Check, ChevronDown, ChevronUp, Info, TriangleAlert } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { PasswordField } from '@/components/ui/password-field';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { UnreadableKeyNotice } from '@/components/ui/unreadable-key-notice';
import { notify } from '@/lib/notify';
import { useSettings, useUpdateSettings } from '@/lib/settings';
import { errorMessage, mergeClasses } from '@/lib/utils';
import type { AggregatorConfig, UpdateAggregatorConfigInput } from '../api';
import { useAggregatorConfigs, useSetOutletStatus, useUpdateAggregatorConfig } from '../hooks/aggregator-queries';
import { UndeliveredNotices } from './undelivered-notices';
import { outletStatusColors, outletStatusLabels, PLATFORMS, platformColors, platformLabel, type Platform } from '../order-rules';

interface CardForm {
  enabled: boolean;
  apiKey: string;
  apiSecret: string;
  webhookSecret: string;
  restaurantId: string;
  autoAccept: boolean;
  delay: string;
  outletStatus: string;
}

const NEW_PLATFORM: CardForm = { enabled: false, apiKey: '', apiSecret: '', webhookSecret: '', restaurantId: '', autoAccept: false, delay: '30', outletStatus: 'open' };

/** The save's input: an empty credential or restaurant id leaves the stored one as it is. */
export function configInput(form: CardForm): UpdateAggregatorConfigInput {
  const text = (value: string) => (value ? value : undefined);
  const delay = Number.parseInt(form.delay, 10);
  return {
    enabled: form.enabled,
    apiKey: text(form.apiKey),
    apiSecret: text(form.apiSecret),
    webhookSecret: text(form.webhookSecret),
    restaurantId: text(form.restaurantId),
    autoAccept: form.autoAccept,
    autoAcceptDelaySeconds: Number.isFinite(delay) ? delay : null,
  };
}

export function AggregatorPlatformCard({ platform, config, onSave }: { platform: Platform; config?: AggregatorConfig; onSave?: () => void }) {
  const name = platformLabel(platform);
  const [open, setOpen] = useState(false);
  const [form, setForm] = useState<CardForm>(NEW_PLATFORM);
  const [dirty, setDirty] = useState(false);
  const save = useUpdateAggregatorConfig();
  const setStatus = useSetOutletStatus();

  // A reloaded configuration replaces the unsaved edits, but never the typed credentials.
  useEffect(() => {
    if (!config) return;
    setForm((f) => ({
      ...f,
      enabled: config.enabled,
      restaurantId: config.restaurantId ?? '',
      autoAccept: config.autoAccept,
      delay: String(config.autoAcceptDelaySeconds),
      outletStatus: config.outletStatus,
    }));
    setDirty(false);
  }, [config]);

  const edit = (patch: Partial<CardForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setDirty(true);
  };

  const submit = () =>
    save.mutate(
      { platform, input: configInput(form) },
      {
        onSuccess: () => {
          notify.success(`${name} settings saved`);
          setForm((f) => ({ ...f, apiKey: '', apiSecret: '', webhookSecret: '' }));
          setDirty(false);
          onSave?.();
        },
        onError: (e) => notify.error(`Failed to save: ${errorMessage(e)}`),
      },
    );

  const changeStatus = (status: string) =>
    setStatus.mutate(
      { platform, status },
      {
        onSuccess: () => {
          setForm((f) => ({ ...f, outletStatus: status }));
          notify.success(`${name} outlet status changed to ${outletStatusLabels[status] ?? status}`);
        },
        onError: (e) => notify.error(`Failed to update status: ${errorMessage(e)}`),
      },
    );

  const secretLabel = platform === 'urbanpiper' ? 'Username' : 'API Secret';
  const bodyId = `aggregator-card-${platform}`;
  return (
    <Card data-testid={`aggregator-card-${platform}`}>
      <CardHeader className="p-0">
        <button
          type="button"
          className="flex min-h-16 w-full items-center justify-between gap-3 rounded-lg px-6 py-4 text-left hover:bg-muted/50"
          aria-expanded={open}
          aria-controls={bodyId}
          onClick={() => setOpen((o) => !o)}
        >
          <span className="space-y-1">
            <span className="flex items-center gap-2 font-semibold">
              <span aria-hidden className={mergeClasses('h-3 w-3 rounded-full', platformColors[platform])} />
              {name}
              {config?.keysUnreadable ? (
                <span className="flex items-center gap-1 text-sm font-medium text-amber-700 dark:text-amber-300">
                  <TriangleAlert className="h-4 w-4" aria-hidden />
                  Keys cannot be read here
                </span>
              ) : (
                config?.enabled && (
                  <span className="flex items-center gap-1 text-sm font-medium text-green-600 dark:text-green-400">
                    <Check className="h-4 w-4" aria-hidden />
                    Active
                  </span>
                )
              )}
            </span>
            <span className="block text-sm text-muted-foreground">Configure {name} integration settings</span>
          </span>
          {open ? <ChevronUp className="h-5 w-5" aria-hidden /> : <ChevronDown className="h-5 w-5" aria-hidden />}
        </button>
      </CardHeader>
      {open && (
        <CardContent id={bodyId} className="space-y-6 pt-2">
          {config?.keysUnreadable && <UnreadableKeyNotice what={`${name} keys`} plural />}
          <SwitchField label="Enable Integration" hint={`Receive and process orders from ${name}`} checked={form.enabled} onChange={(enabled) => edit({ enabled })} />
          <div className="space-y-4">
            <h4 className="text-sm font-semibold">API Credentials</h4>
            <div className="grid gap-4 md:grid-cols-2">
              <PasswordField id={`${platform}-api-key`} label="API Key" toggle placeholder="Enter API key" autoComplete="off" value={form.apiKey} onChange={(apiKey) => edit({ apiKey })} />
              <PasswordField
                id={`${platform}-api-secret`}
                label={secretLabel}
                toggle
                placeholder={`Enter ${platform === 'urbanpiper' ? 'username' : 'API secret'}`}
                autoComplete="off"
                value={form.apiSecret}
                onChange={(apiSecret) => edit({ apiSecret })}
              />
              <PasswordField
                id={`${platform}-webhook-secret`}
                label="Webhook Secret"
                toggle
                placeholder="Enter webhook secret"
                autoComplete="off"
                value={form.webhookSecret}
                onChange={(webhookSecret) => edit({ webhookSecret })}
              />
              <Field id={`${platform}-restaurant-id`} label="Restaurant ID">
                <Input
                  id={`${platform}-restaurant-id`}
                  className="h-11"
                  placeholder="Your restaurant ID on the platform"
                  value={form.restaurantId}
                  onChange={(e) => edit({ restaurantId: e.target.value })}
                />
              </Field>
            </div>
          </div>
          <SwitchField label="Auto-Accept Orders" hint="Automatically accept incoming orders after a delay" checked={form.autoAccept} onChange={(autoAccept) => edit({ autoAccept })} />
          {form.autoAccept && (
            <Field id={`${platform}-delay`} label="Delay (seconds)" hint="Time before auto-accepting" className="max-w-xs">
              <Input id={`${platform}-delay`} className="h-11" type="number" min={10} max={120} step={5} value={form.delay} onChange={(e) => edit({ delay: e.target.value })} />
            </Field>
          )}
          <div className="flex flex-wrap items-center justify-between gap-4">
            <div className="space-y-0.5">
              <div className="text-sm font-medium" id={`${platform}-outlet-label`}>
                Outlet Status
              </div>
              <div className="text-sm text-muted-foreground">Control whether you appear online on {name}</div>
            </div>
            <Select value={form.outletStatus} onValueChange={changeStatus} disabled={!form.enabled || setStatus.isPending}>
              <SelectTrigger className="h-11 w-40" aria-labelledby={`${platform}-outlet-label`}>
                <SelectValue />
              </SelectTrigger>
              <SelectContent>
                {Object.entries(outletStatusLabels).map(([value, label]) => (
                  <SelectItem key={value} value={value} className="min-h-11">
                    <span className="flex items-center gap-2">
                      <span aria-hidden className={mergeClasses('h-2.5 w-2.5 rounded-full', outletStatusColors[value])} />
                      {label}
                    </span>
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
          <div className="flex justify-end">
            <Button className="h-11 min-w-24" disabled={!dirty || save.isPending} onClick={submit}>
              {save.isPending ? 'Saving...' : 'Save'}
            </Button>
          </div>
        </CardContent>
      )}
    </Card>
  );
}

export function AggregatorSettings() {
  const settings = useSettings();
  const updateSettings = useUpdateSettings();
  const configs = useAggregatorConfigs();

  if (configs.isLoading) return <p className="text-sm text-muted-foreground">Loading settings...</p>;
  const byPlatform = new Map((configs.data ?? []).map((c) => [c.platform, c]));
  const showButton = settings.data?.showAggregatorButton !== false;

  const switchButton = (on: boolean) =>
    updateSettings.mutate(
      { showAggregatorButton: on },
      {
        onSuccess: () => notify.success(on ? 'Aggregator button will always be visible' : 'Aggregator button will only show with pending orders'),
        onError: (e) => notify.error(`Failed to update setting: ${errorMessage(e)}`),
      },
    );

  return (
    <section className="space-y-6" aria-label="Aggregators">
      <div className="space-y-1">
        <h2 className="text-2xl font-semibold tracking-tight">Aggregator Integration</h2>
        <p className="text-sm text-muted-foreground">Connect to food delivery platforms like Zomato, Swiggy, and UrbanPiper to receive and manage orders.</p>
      </div>
      <Card>
        <CardContent className="p-6">
          <SwitchField
            label="Show Aggregator Button"
            hint="Always show the Aggregator Orders button on the billing screen. When off, the button only appears when there are pending orders from the backend."
            checked={showButton}
            onChange={switchButton}
          />
        </CardContent>
      </Card>
      <div className="flex gap-3 rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm text-blue-900 dark:border-blue-900 dark:bg-blue-950/40 dark:text-blue-100">
        <Info className="mt-0.5 h-4 w-4 shrink-0" aria-hidden />
        <div className="space-y-1">
          <div className="font-semibold">Webhook Configuration</div>
          <p>
            After enabling an integration, configure the platform&apos;s webhook URL to point to your POS server. Contact your platform representative for webhook setup
            assistance.
          </p>
        </div>
      </div>
      <div className="space-y-4">
        {PLATFORMS.map((p) => (
          <AggregatorPlatformCard key={p} platform={p} config={byPlatform.get(p)} onSave={() => void configs.refetch()} />
        ))}
      </div>
      <UndeliveredNotices />
    </section>
  );
}
