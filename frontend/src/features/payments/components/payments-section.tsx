// Settlement warning thresholds, the card networks and the gateway fee rates.
import { useEffect, useRef, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { X } from '@/components/ui/icons';
import { SettingsSection } from '@/components/ui/settings-section';
import {
  useAutoSeedGatewayRates,
  useCreateGatewayRate,
  useDeleteGatewayRate,
  useGatewayRates,
  useUpdateGatewayRate,
} from '../hooks/settlement-queries';
import {
  SETTLEMENT_METHODS,
  THRESHOLD_KEYS,
  addCardNetwork,
  capitalise,
  cardNetworkList,
  parseThresholds,
  rateRefusal,
  removeCardNetwork,
  seededText,
  type ThresholdKey,
} from '../money-rules';
import { usePermissions } from '@/lib/auth/permissions';
import type { GatewayRate, Settings } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { useSettings, useUpdateSettings } from '@/lib/settings';

const messageOf = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : '');
const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm disabled:opacity-60';
const DEFAULTS: Record<ThresholdKey, number> = { settlementFeeWarnPctDirect: 5, settlementDiffWarnPctDirect: 2, settlementFeeWarnPctAggregator: 35, settlementDiffWarnPctAggregator: 5 };

const GROUPS: { title: string; description: string; fields: { key: ThresholdKey; label: string; hint: string }[] }[] = [
  {
    title: 'Direct Payments (Card / UPI / Wallet)',
    description: 'Thresholds applied to card, UPI, and wallet settlements.',
    fields: [
      { key: 'settlementFeeWarnPctDirect', label: 'Fee Warning Threshold (%)', hint: 'Warn if gateway fees exceed this % of the POS amount.' },
      { key: 'settlementDiffWarnPctDirect', label: 'Difference Warning Threshold (%)', hint: 'Warn if the settlement shortfall exceeds this % of the POS amount.' },
    ],
  },
  {
    title: 'Aggregator Payments',
    description: 'Thresholds applied to aggregator-sourced settlements (e.g. Zomato, Swiggy).',
    fields: [
      { key: 'settlementFeeWarnPctAggregator', label: 'Fee Warning Threshold (%)', hint: 'Warn if aggregator commission exceeds this % of the POS amount.' },
      { key: 'settlementDiffWarnPctAggregator', label: 'Difference Warning Threshold (%)', hint: 'Warn if the aggregator shortfall exceeds this % of the POS amount.' },
    ],
  },
];

const thresholdTexts = (s: Settings | undefined) => Object.fromEntries(THRESHOLD_KEYS.map((k) => [k, String(s?.[k] ?? DEFAULTS[k])])) as Record<ThresholdKey, string>;

export function PaymentsSection() {
  const settings = useSettings();
  const update = useUpdateSettings();
  const allowed = usePermissions().hasPermission('screen:settings');
  const [texts, setTexts] = useState(() => thresholdTexts(settings.data));
  const [dirty, setDirty] = useState(false);
  const [typed, setTyped] = useState('');
  const entry = useRef<HTMLInputElement>(null);

  useEffect(() => {
    setTexts(thresholdTexts(settings.data));
    setDirty(false);
  }, [settings.data]);

  if (settings.isLoading) return <p className="text-sm text-muted-foreground">Loading settings...</p>;
  const networks = cardNetworkList(settings.data?.cardNetworks);

  const saveThresholds = async () => {
    const parsed = parseThresholds(texts);
    if ('refusal' in parsed) return void notify.error(parsed.refusal);
    try {
      await update.mutateAsync(parsed.values);
      notify.success('Payment settings saved.');
      setDirty(false);
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to save settings');
    }
  };

  const saveNetworks = async (next: { networks: string[] } | { refusal: string }, after?: () => void) => {
    if ('refusal' in next) return void notify.error(next.refusal);
    try {
      await update.mutateAsync({ cardNetworks: next.networks.join(',') });
      after?.();
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to update card networks.');
    }
  };
  const addTyped = () => {
    if (!typed.trim()) return;
    void saveNetworks(addCardNetwork(networks, typed), () => {
      setTyped('');
      entry.current?.focus();
    });
  };

  return (
    <section className="space-y-6" aria-label="Payments">
      <header className="space-y-1">
        <h2 className="text-2xl font-semibold tracking-tight">Payments</h2>
        <p className="text-sm text-muted-foreground">Configure settlement validation thresholds. Warnings are raised when gateway fees or discrepancies exceed these percentages of the POS amount.</p>
      </header>
      {!allowed && <p className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900">You do not have permission to modify these settings.</p>}
      {GROUPS.map((g) => (
        <SettingsSection key={g.title} title={g.title} description={g.description}>
          <div className="grid gap-4 sm:grid-cols-2">
            {g.fields.map((f) => (
              <label key={f.key} className="space-y-1 text-sm font-medium">
                <span>{f.label}</span>
                <input
                  type="number"
                  min={0}
                  max={100}
                  step={0.1}
                  disabled={!allowed}
                  value={texts[f.key]}
                  onChange={(e) => {
                    setTexts({ ...texts, [f.key]: e.target.value });
                    setDirty(true);
                  }}
                  className={fieldClass}
                />
                <span className="block text-xs font-normal text-muted-foreground">{f.hint}</span>
              </label>
            ))}
          </div>
        </SettingsSection>
      ))}
      <div className="flex justify-end">
        <Button size="lg" disabled={!allowed || !dirty || update.isPending} onClick={() => void saveThresholds()}>
          {update.isPending && dirty ? 'Saving...' : 'Save Thresholds'}
        </Button>
      </div>
      <SettingsSection title="Card Networks" description="Card networks available in the payment dialog and gateway rate configuration.">
        <ul className="flex flex-wrap gap-2" aria-label="Card networks">
          {networks.map((n) => (
            <li key={n} className="flex items-center gap-1 rounded-full border px-3 py-1 text-sm">
              {n}
              {allowed && (
                <button type="button" aria-label={`Remove ${n}`} disabled={update.isPending} onClick={() => void saveNetworks(removeCardNetwork(networks, n))} className="flex h-8 w-8 items-center justify-center rounded-full hover:bg-muted">
                  <X className="h-3 w-3" />
                </button>
              )}
            </li>
          ))}
        </ul>
        {allowed && (
          <div className="flex gap-2">
            <input ref={entry} aria-label="New card network" placeholder="e.g. discover" value={typed} onChange={(e) => setTyped(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && addTyped()} className={fieldClass} />
            <Button className="h-11" disabled={!typed.trim() || update.isPending} onClick={addTyped}>
              Add
            </Button>
          </div>
        )}
      </SettingsSection>
      <GatewayRatesGroup allowed={allowed} networks={networks} />
    </section>
  );
}

function GatewayRatesGroup({ allowed, networks }: { allowed: boolean; networks: string[] }) {
  const rates = useGatewayRates();
  const seed = useAutoSeedGatewayRates();
  const remove = useDeleteGatewayRate();
  const [editing, setEditing] = useState<GatewayRate | 'new' | null>(null);

  const autoDetect = async () => {
    try {
      const created = await seed.mutateAsync(undefined);
      if (created.length === 0) notify.info('All common rates are already configured.');
      else notify.success(seededText(created.length));
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to auto-detect rates.');
    }
  };
  const del = async (r: GatewayRate) => {
    if (!window.confirm(`Delete rate for ${r.paymentMethod}${r.gatewayName ? ` / ${r.gatewayName}` : ''}?`)) return;
    try {
      await remove.mutateAsync(r.id);
      notify.success('Gateway rate deleted.');
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to delete rate.');
    }
  };

  const list = rates.data ?? [];
  return (
    <SettingsSection title="Gateway Rates" description="Configure MDR (Merchant Discount Rate) and per-transaction fees per payment method. Used to compute expected fees during settlement validation.">
      {rates.isLoading ? (
        <p className="text-sm text-muted-foreground">Loading rates...</p>
      ) : list.length === 0 ? (
        <p className="text-sm text-muted-foreground">No gateway rates configured. Add one below or use Auto-Detect.</p>
      ) : (
        <table className="w-full text-sm" aria-label="Gateway rates">
          <thead className="text-left">
            <tr>
              {['Method', 'Gateway', 'Network', 'MDR (%)', 'Per-Txn Fee', 'Actions'].map((h) => (
                <th key={h} className="py-1 font-medium">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {list.map((r) => {
              const unset = r.ratePercent === 0 && r.perTxnFee === 0;
              return (
                <tr key={r.id} className="border-t" data-testid="rate-row">
                  <td className="py-1">{capitalise(r.paymentMethod)}</td>
                  <td>{r.gatewayName || '—'}</td>
                  <td>{r.cardNetwork || '—'}</td>
                  <td>{unset ? <span className="rounded bg-amber-100 px-1.5 text-xs font-semibold text-amber-800">Not configured</span> : `${r.ratePercent}%`}</td>
                  <td>{unset ? '' : r.perTxnFee > 0 ? r.perTxnFee.toFixed(2) : '—'}</td>
                  <td className="flex gap-1 py-1">
                    <Button size="sm" variant="outline" className="h-9" disabled={!allowed} onClick={() => setEditing(r)}>
                      Edit
                    </Button>
                    <Button size="sm" variant="outline" className="h-9 text-destructive" disabled={!allowed || remove.isPending} onClick={() => void del(r)}>
                      Delete
                    </Button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <div className="flex flex-wrap gap-2">
        <Button className="h-11" disabled={!allowed} onClick={() => setEditing('new')}>
          Add Gateway Rate
        </Button>
        <Button variant="outline" className="h-11" disabled={!allowed || seed.isPending} onClick={() => void autoDetect()}>
          {seed.isPending ? 'Detecting...' : 'Auto-Detect from Payments'}
        </Button>
      </div>
      {editing && <RateDialog rate={editing === 'new' ? null : editing} networks={networks} onClose={() => setEditing(null)} />}
    </SettingsSection>
  );
}

function RateDialog({ rate, networks, onClose }: { rate: GatewayRate | null; networks: string[]; onClose: () => void }) {
  const [method, setMethod] = useState('card');
  const [gateway, setGateway] = useState('');
  const [network, setNetwork] = useState('');
  const [percent, setPercent] = useState(String(rate?.ratePercent ?? 0));
  const [fee, setFee] = useState(String(rate?.perTxnFee ?? 0));
  const create = useCreateGatewayRate();
  const change = useUpdateGatewayRate();
  const busy = create.isPending || change.isPending;

  const save = async () => {
    const refusal = rateRefusal(percent, fee);
    if (refusal) return void notify.error(refusal);
    try {
      if (rate) {
        await change.mutateAsync({ id: rate.id, input: { ratePercent: Number(percent), perTxnFee: Number(fee) } });
        notify.success('Gateway rate updated.');
      } else {
        await create.mutateAsync({ paymentMethod: method, gatewayName: gateway.trim() || null, ratePercent: Number(percent), perTxnFee: Number(fee), cardNetwork: method === 'card' && network ? network : null });
        notify.success('Gateway rate added.');
      }
      onClose();
    } catch (e) {
      notify.error(messageOf(e) || 'Failed to save rate.');
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent className="max-w-md">
        <DialogTitle>{rate ? 'Edit Gateway Rate' : 'Add Gateway Rate'}</DialogTitle>
        <DialogDescription className="sr-only">The fees a payment gateway keeps</DialogDescription>
        <div className="space-y-3 text-sm">
          {!rate && (
            <>
              <label className="block space-y-1 font-medium">
                <span>Payment Method</span>
                <select value={method} onChange={(e) => setMethod(e.target.value)} className={fieldClass}>
                  {SETTLEMENT_METHODS.map((m) => (
                    <option key={m.value} value={m.value}>
                      {m.label}
                    </option>
                  ))}
                </select>
              </label>
              <label className="block space-y-1 font-medium">
                <span>Gateway Name (optional)</span>
                <input placeholder="e.g. HDFC, Razorpay" value={gateway} onChange={(e) => setGateway(e.target.value)} className={fieldClass} />
              </label>
            </>
          )}
          <label className="block space-y-1 font-medium">
            <span>MDR / Commission (%)</span>
            <input type="number" min={0} max={100} step={0.01} value={percent} onChange={(e) => setPercent(e.target.value)} className={fieldClass} />
          </label>
          <label className="block space-y-1 font-medium">
            <span>Per-Transaction Fee</span>
            <input type="number" min={0} step={0.01} value={fee} onChange={(e) => setFee(e.target.value)} className={fieldClass} />
          </label>
          {!rate && method === 'card' && networks.length > 0 && (
            <label className="block space-y-1 font-medium">
              <span>Card Network (optional)</span>
              <select value={network} onChange={(e) => setNetwork(e.target.value)} className={fieldClass}>
                <option value="">Default (all networks)</option>
                {networks.map((n) => (
                  <option key={n} value={n.trim().toLowerCase()}>
                    {n.trim()}
                  </option>
                ))}
              </select>
            </label>
          )}
        </div>
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button size="lg" className="flex-1" disabled={busy} onClick={() => void save()}>
            {busy ? 'Saving...' : 'Save'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
