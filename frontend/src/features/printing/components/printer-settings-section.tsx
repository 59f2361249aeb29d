// The "Printer" section of the settings dialog: this terminal's bill, KOT and counter
// printers, the station printers, the print server (relay) and the print preview switch.
// Settings and kitchen stations belong to other features; the app hands them in.
import { useEffect, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/form-controls';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { SettingsSection, SettingsSwitchRow } from '@/components/ui/settings-section';
import type { KitchenStation, PrinterConfig, PrinterInfo, StationPrinter } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { printerApi } from '@/lib/printer-api';
import { useAvailablePrinters, usePrinterConfig, usePrinterMutation, useRelayStatus } from '../hooks/use-printer-settings';
import {
  capitalized,
  cardAddress,
  initialRoleCard,
  loadCard,
  relayPort,
  widthLabel,
  type PrinterMode,
  type RoleCardForm,
  type Width,
} from '../printer-form';

export interface PrinterSettingsSectionProps {
  /** Holders of "screen:settings" also see the preview switch and the station printers. */
  canEditSettings: boolean;
  terminalIp?: string | null;
  activeStations: readonly KitchenStation[];
  printPreview?: { enabled: boolean; saving: boolean; onChange: (enabled: boolean) => void };
}

type Role = 'bill' | 'kot' | 'counter';
const ROLE_TITLES: Record<Role, string> = { bill: 'Bill Printer', kot: 'KOT Printer', counter: 'Counter Printer' };
const ROLE_SAVED: Record<Role, string> = { bill: 'Bill printer saved!', kot: 'KOT printer saved!', counter: 'Counter printer saved!' };

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  return e instanceof Error ? e.message : String(e);
}

function Toggle<T extends string>({ value, options, onChange, label }: { value: T; options: readonly (readonly [T, string])[]; onChange: (v: T) => void; label: string }) {
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label={label}>
      {options.map(([v, text]) => (
        <Button key={v} type="button" size="sm" variant={value === v ? 'default' : 'outline'} aria-pressed={value === v} onClick={() => onChange(v)}>
          {text}
        </Button>
      ))}
    </div>
  );
}

const MODES = [
  ['usb', 'USB'],
  ['network', 'Network'],
] as const;
const WIDTHS = [
  ['width58mm', '58mm (2")'],
  ['width80mm', '80mm (3")'],
] as const;

function PrinterChoice({ id, label, value, onChange, printers, first }: { id: string; label: string; value: string; onChange: (v: string) => void; printers: readonly PrinterInfo[]; first: string }) {
  return (
    <div className="space-y-1">
      <Label htmlFor={id}>{label}</Label>
      <select id={id} className="h-10 w-full rounded-md border bg-background px-3 text-sm" value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{first}</option>
        {printers.map((p) => (
          <option key={p.name} value={p.name}>
            {p.name} {p.isOnline ? '(Online)' : '(Offline)'}
          </option>
        ))}
      </select>
    </div>
  );
}

function Field({ id, label, children }: { id: string; label: string; children: (id: string) => ReactNode }) {
  return (
    <div className="space-y-1">
      <Label htmlFor={id}>{label}</Label>
      {children(id)}
    </div>
  );
}

function RoleCard({ role, card, onChange, printers, onRefresh }: { role: Role; card: RoleCardForm; onChange: (c: RoleCardForm) => void; printers: readonly PrinterInfo[]; onRefresh?: () => void }) {
  const [message, setMessage] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [saving, setSaving] = useState(false);
  const edit = (p: Partial<RoleCardForm>) => onChange({ ...card, ...p });
  const address = cardAddress(card);

  const test = async () => {
    setMessage(null);
    if (!address) return setMessage('Please enter printer address');
    const config: PrinterConfig = {
      name: ROLE_TITLES[role],
      connectionType: card.mode,
      address,
      paperWidth: role === 'counter' ? card.width : 'width80mm',
      station: role === 'kot' ? 'kitchen' : null,
      isActive: true,
    };
    setTesting(true);
    try {
      setMessage((await printerApi.testPrinter(config)) ? 'Connection successful!' : 'Connection failed');
    } catch (e) {
      setMessage(`Test failed: ${errorText(e)}`);
    } finally {
      setTesting(false);
    }
  };

  const save = async () => {
    if (!address) return notify.warning('Please enter printer address');
    setSaving(true);
    try {
      await saveConfig.mutateAsync([role, address, card.width]);
      notify.success(ROLE_SAVED[role]);
    } catch (e) {
      notify.error('Failed to save', { description: errorText(e) });
    } finally {
      setSaving(false);
    }
  };
  const saveConfig = usePrinterMutation(printerApi.savePrinterConfig);

  return (
    <section className="space-y-3 rounded-lg border p-4" aria-label={ROLE_TITLES[role]} data-testid={`printer-card-${role}`}>
      <h4 className="font-semibold">{ROLE_TITLES[role]}</h4>
      {role === 'counter' && <p className="text-xs text-muted-foreground">Dedicated printer for counter/pickup copies. Falls back to bill printer if not set.</p>}
      <Toggle label="Connection type" value={card.mode} options={MODES} onChange={(mode: PrinterMode) => edit({ mode })} />
      {card.mode === 'usb' ? (
        <div className="space-y-2">
          <PrinterChoice id={`${role}-printer`} label="Select Printer" value={card.printerName} onChange={(printerName) => edit({ printerName })} printers={printers} first="Select printer..." />
          {onRefresh && (
            <Button type="button" size="sm" variant="outline" onClick={onRefresh}>
              Refresh List
            </Button>
          )}
        </div>
      ) : (
        <div className="grid gap-2 xl:grid-cols-3">
          <div className="xl:col-span-2">
            <Field id={`${role}-ip`} label="IP Address">
              {(id) => <Input id={id} placeholder="192.168.1.100" value={card.ip} onChange={(e) => edit({ ip: e.target.value })} />}
            </Field>
          </div>
          <Field id={`${role}-port`} label="Port">
            {(id) => <Input id={id} placeholder="9100" value={card.port} onChange={(e) => edit({ port: e.target.value })} />}
          </Field>
        </div>
      )}
      <div className="space-y-1">
        <span className="text-sm font-medium">Paper Width</span>
        <Toggle label="Paper width" value={card.width} options={WIDTHS} onChange={(width: Width) => edit({ width })} />
      </div>
      {message && (
        <p role="status" className={mergeClasses('text-sm', message.includes('successful') ? 'text-green-600' : 'text-red-600')}>
          {message}
        </p>
      )}
      <div className="flex gap-2">
        <Button type="button" variant="outline" disabled={testing} onClick={() => void test()}>
          {testing ? 'Testing...' : 'Test'}
        </Button>
        <Button type="button" onClick={() => void save()}>
          {saving ? 'Saving...' : 'Save'}
        </Button>
      </div>
    </section>
  );
}

interface StationForm {
  station: string;
  mode: PrinterMode;
  printerName: string;
  ip: string;
  port: string;
  width: Width;
  counterMode: PrinterMode;
  counterName: string;
  counterIp: string;
  counterPort: string;
  counterWidth: Width;
}
const initialStationForm: StationForm = {
  station: '',
  mode: 'network',
  printerName: '',
  ip: '',
  port: '9100',
  width: 'width80mm',
  counterMode: 'network',
  counterName: '',
  counterIp: '',
  counterPort: '9100',
  counterWidth: 'width80mm',
};

function StationPrinters({ stored, activeStations, printers }: { stored: readonly StationPrinter[]; activeStations: readonly KitchenStation[]; printers: readonly PrinterInfo[] }) {
  const [shown, setShown] = useState(false);
  const [form, setForm] = useState<StationForm>(initialStationForm);
  const [testing, setTesting] = useState<string | null>(null);
  const save = usePrinterMutation(printerApi.saveStationPrinter);
  const remove = usePrinterMutation(printerApi.deleteStationPrinter);
  const edit = (p: Partial<StationForm>) => setForm((f) => ({ ...f, ...p }));
  const offered = activeStations.filter((s) => !stored.some((p) => p.station === s.name));

  const test = async (p: StationPrinter) => {
    setTesting(p.station);
    try {
      const ok = await printerApi.testPrinter({
        name: `${p.station} Printer`,
        connectionType: p.address.includes(':') ? 'network' : 'usb',
        address: p.address,
        paperWidth: p.paperWidth === 'width58mm' ? 'width58mm' : 'width80mm',
        station: p.station,
        isActive: true,
      });
      if (ok) notify.success(`${p.station} printer: connection OK`);
      else notify.error(`${p.station} printer test failed`, { description: 'Connection failed' });
    } catch (e) {
      notify.error(`${p.station} printer test failed`, { description: errorText(e) });
    } finally {
      setTesting(null);
    }
  };

  const removeLine = async (station: string) => {
    try {
      await remove.mutateAsync([station]);
      notify.success(`Removed ${station} printer`);
    } catch (e) {
      notify.error('Failed to remove', { description: errorText(e) });
    }
  };

  const submit = async () => {
    if (!form.station) return notify.warning('Please select a station');
    const address = form.mode === 'usb' ? form.printerName : `${form.ip}:${form.port}`;
    if (!address || address === ':') return notify.warning('Please enter printer address');
    const counter = form.counterMode === 'usb' ? form.counterName : form.counterIp ? `${form.counterIp}:${form.counterPort}` : '';
    try {
      await save.mutateAsync([form.station, address, form.width, counter || undefined, counter ? form.counterWidth : undefined]);
      notify.success(`Saved ${form.station} printer`);
      setShown(false);
      setForm(initialStationForm);
    } catch (e) {
      notify.error('Failed to save', { description: errorText(e) });
    }
  };

  return (
    <SettingsSection title="Station Printers" description="Route KOTs and counter copies to station-specific printers. Stations without a printer use the defaults above.">
      <ul className="space-y-2" aria-label="Station printers">
        {stored.map((p) => (
          <li key={p.station} className="flex flex-wrap items-center gap-2 rounded-md border px-3 py-2 text-sm">
            <span className="font-medium">{capitalized(p.station)}</span>
            <span aria-hidden>→</span>
            <span>
              KOT: {p.address} ({widthLabel(p.paperWidth)})
              {p.counterAddress ? ` \u00a0|\u00a0 Counter: ${p.counterAddress} (${widthLabel(p.counterPaperWidth)})` : ''}
            </span>
            <span className="ml-auto flex gap-2">
              <Button type="button" size="sm" variant="outline" onClick={() => void test(p)}>
                {testing === p.station ? '...' : 'Test'}
              </Button>
              <Button type="button" size="sm" variant="outline" disabled={remove.isPending} onClick={() => void removeLine(p.station)}>
                Remove
              </Button>
            </span>
          </li>
        ))}
      </ul>
      {!shown ? (
        <Button type="button" variant="outline" onClick={() => setShown(true)}>
          + Add Station Printer
        </Button>
      ) : (
        <div className="space-y-3 rounded-lg border p-4" data-testid="station-printer-form">
          <Field id="station-key" label="Station">
            {(id) => (
              <select id={id} className="h-10 w-full rounded-md border bg-background px-3 text-sm" value={form.station} onChange={(e) => edit({ station: e.target.value })}>
                <option value="">Select station...</option>
                {offered.map((s) => (
                  <option key={s.id} value={s.name}>
                    {s.displayName}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <div className="space-y-1">
            <span className="text-sm font-medium">Printer</span>
            <Toggle label="Station printer connection" value={form.mode} options={MODES} onChange={(mode: PrinterMode) => edit({ mode })} />
          </div>
          {form.mode === 'usb' ? (
            <PrinterChoice id="station-printer" label="Station printer" value={form.printerName} onChange={(printerName) => edit({ printerName })} printers={printers} first="Select printer..." />
          ) : (
            <div className="grid grid-cols-3 gap-2">
              <div className="col-span-2">
                <Field id="station-ip" label="Station IP">
                  {(id) => <Input id={id} placeholder="192.168.1.100" value={form.ip} onChange={(e) => edit({ ip: e.target.value })} />}
                </Field>
              </div>
              <Field id="station-port" label="Station port">
                {(id) => <Input id={id} placeholder="9100" value={form.port} onChange={(e) => edit({ port: e.target.value })} />}
              </Field>
            </div>
          )}
          <div className="space-y-1">
            <span className="text-sm font-medium">KOT Paper Width</span>
            <Toggle label="KOT paper width" value={form.width} options={WIDTHS} onChange={(width: Width) => edit({ width })} />
          </div>
          <div className="space-y-3 border-t pt-3">
            <span className="text-sm font-medium">
              Counter Printer <span className="text-muted-foreground">(optional)</span>
            </span>
            <Toggle label="Counter printer connection" value={form.counterMode} options={MODES} onChange={(counterMode: PrinterMode) => edit({ counterMode })} />
            {form.counterMode === 'usb' ? (
              <PrinterChoice id="station-counter-printer" label="Counter printer" value={form.counterName} onChange={(counterName) => edit({ counterName })} printers={printers} first="None (use global counter printer)" />
            ) : (
              <div className="grid grid-cols-3 gap-2">
                <div className="col-span-2">
                  <Field id="station-counter-ip" label="Counter IP">
                    {(id) => <Input id={id} placeholder="IP (leave empty for global)" value={form.counterIp} onChange={(e) => edit({ counterIp: e.target.value })} />}
                  </Field>
                </div>
                <Field id="station-counter-port" label="Counter port">
                  {(id) => <Input id={id} placeholder="9100" value={form.counterPort} onChange={(e) => edit({ counterPort: e.target.value })} />}
                </Field>
              </div>
            )}
            <div className="space-y-1">
              <span className="text-sm font-medium">Counter Paper Width</span>
              <Toggle
                label="Counter paper width"
                value={form.counterWidth}
                options={[
                  ['width58mm', '58mm'],
                  ['width80mm', '80mm'],
                ]}
                onChange={(counterWidth: Width) => edit({ counterWidth })}
              />
            </div>
          </div>
          <div className="flex gap-2">
            <Button type="button" onClick={() => void submit()}>
              {save.isPending ? 'Saving...' : 'Save'}
            </Button>
            <Button type="button" variant="outline" onClick={() => setShown(false)}>
              Cancel
            </Button>
          </div>
        </div>
      )}
    </SettingsSection>
  );
}

function PrintServer({ ip, enabled, port, onEnabled, onPort }: { ip?: string | null; enabled: boolean; port: string; onEnabled: (v: boolean) => void; onPort: (v: string) => void }) {
  const status = useRelayStatus();
  const save = usePrinterMutation(printerApi.savePrintRelayConfig);
  const start = usePrinterMutation(printerApi.startPrintRelay, 'relay');
  const stop = usePrinterMutation(printerApi.stopPrintRelay, 'relay');
  const running = status.data?.running ?? false;

  const saveConfig = async () => {
    const n = relayPort(port);
    if (n === null) return notify.warning('Port must be between 1024 and 65535');
    try {
      await save.mutateAsync([enabled, n]);
      notify.success('Print server config saved');
    } catch (e) {
      notify.error('Save failed', { description: errorText(e) });
    }
  };
  const toggleServer = async () => {
    try {
      if (running) {
        await stop.mutateAsync([]);
        notify.success('Print server stopped');
      } else {
        await start.mutateAsync([]);
        notify.success('Print server started');
      }
    } catch (e) {
      notify.error(running ? 'Stop failed' : 'Start failed', { description: errorText(e) });
    }
  };
  const shownPort = status.data?.port ?? port;

  return (
    <SettingsSection
      title="Print Server"
      description={
        <span className="flex items-center gap-2">
          Share this machine's USB bill printer with other terminals on the network.
          {running && <span className="animate-pulse rounded bg-green-500/20 px-2 text-green-700">Running</span>}
        </span>
      }
    >
      <div className="grid gap-4 md:grid-cols-2">
        <div className="space-y-3">
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked={enabled} onCheckedChange={(v) => onEnabled(v === true)} aria-label="Enable print server" />
            Enable print server
          </label>
          <Field id="relay-port" label="Port">
            {(id) => <Input id={id} type="number" min={1024} max={65535} value={port} onChange={(e) => onPort(e.target.value)} />}
          </Field>
          <div className="flex gap-2">
            <Button type="button" onClick={() => void saveConfig()}>
              {save.isPending ? 'Saving...' : 'Save'}
            </Button>
            <Button type="button" variant="outline" onClick={() => void toggleServer()}>
              {running ? (stop.isPending ? 'Stopping...' : 'Stop Server') : start.isPending ? 'Starting...' : 'Start Server'}
            </Button>
          </div>
        </div>
        <dl className="grid grid-cols-2 gap-1 rounded-lg border bg-muted/30 p-3 text-sm" aria-label="Print server status">
          <dt>Status</dt>
          <dd>{running ? 'Running' : 'Stopped'}</dd>
          {ip && (
            <>
              <dt>IP Address</dt>
              <dd>{ip}</dd>
            </>
          )}
          <dt>Port</dt>
          <dd>{shownPort}</dd>
          <dt>Active Connections</dt>
          <dd>{status.data?.activeConnections ?? 0}</dd>
          <dt>Total Jobs</dt>
          <dd>{status.data?.totalJobs ?? 0}</dd>
          {status.data?.lastError && <dd className="col-span-2 text-red-600">Last error: {status.data.lastError}</dd>}
          <dd className="col-span-2 text-xs text-muted-foreground">
            Other terminals connect using Network mode with {ip || 'this IP'}:{shownPort}
          </dd>
        </dl>
      </div>
    </SettingsSection>
  );
}

export function PrinterSettingsSection({ canEditSettings, terminalIp, activeStations, printPreview }: PrinterSettingsSectionProps) {
  const available = useAvailablePrinters();
  const config = usePrinterConfig();
  const [cards, setCards] = useState<Record<Role, RoleCardForm>>({ bill: initialRoleCard, kot: initialRoleCard, counter: initialRoleCard });
  const [relayEnabled, setRelayEnabled] = useState(false);
  const [relayPortText, setRelayPortText] = useState('9100');
  const printers = available.data ?? [];

  useEffect(() => {
    const c = config.data;
    if (!c) return;
    setCards((old) => ({
      bill: loadCard(old.bill, c.billPrinter, c.billPaperWidth),
      kot: loadCard(old.kot, c.kotPrinter, c.kotPaperWidth),
      counter: loadCard(old.counter, c.counterPrinter, c.counterPaperWidth),
    }));
    setRelayEnabled(c.printRelayEnabled ?? false);
    setRelayPortText(String(c.printRelayPort ?? 9100));
  }, [config.data]);

  const setCard = (role: Role) => (card: RoleCardForm) => setCards((old) => ({ ...old, [role]: card }));

  return (
    <div className="space-y-6" data-testid="printer-settings">
      <header className="space-y-1">
        <h3 className="text-lg font-semibold">Printer Configuration</h3>
        <p className="text-sm text-muted-foreground">Configure your bill, KOT, and counter printers for the POS terminal.</p>
        {terminalIp && <p className="text-sm">This terminal's IP: {terminalIp}</p>}
      </header>
      {canEditSettings && printPreview && (
        <SettingsSwitchRow
          label="Print Preview"
          description="Show a preview before printing. When off, prints go directly to the printer."
          checked={printPreview.enabled}
          onCheckedChange={printPreview.onChange}
          disabled={printPreview.saving}
        />
      )}
      <div className="grid gap-4 lg:grid-cols-3">
        {(['bill', 'kot', 'counter'] as const).map((role) => (
          <RoleCard key={role} role={role} card={cards[role]} onChange={setCard(role)} printers={printers} onRefresh={role === 'bill' ? () => void available.refetch() : undefined} />
        ))}
      </div>
      {canEditSettings && <StationPrinters stored={config.data?.stationPrinters ?? []} activeStations={activeStations} printers={printers} />}
      <div data-testid="print-server">
        <PrintServer ip={terminalIp} enabled={relayEnabled} port={relayPortText} onEnabled={setRelayEnabled} onPort={setRelayPortText} />
      </div>
    </div>
  );
}
