// The settings tab "Loyalty": the programme switch, earning and redemption rates, the expiry
// period and the tiers.
import { useEffect, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Switch } from '@/components/ui/form-controls';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { SettingsSection } from '@/components/ui/settings-section';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import type { LoyaltySettings } from '@/lib/bindings';
import { formatContext, formatCurrencyCompact } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useLoyaltySettings, useLoyaltyTiers, useUpdateLoyaltySettings } from '../hooks/use-loyalty';
import { EXPIRY_CHOICES, loyaltySettingsError, type LoyaltySettingsForm } from '../rules';

const toForm = (s: LoyaltySettings): LoyaltySettingsForm => ({
  loyaltyEnabled: s.loyaltyEnabled,
  pointsPerRupee: String(s.pointsPerRupee),
  redemptionRate: String(s.redemptionRate),
  maxRedemptionPercent: String(s.maxRedemptionPercent),
  pointsExpiryMonths: String(s.pointsExpiryMonths),
});

function Field({ id, title, hint, children }: { id: string; title: string; hint: string; children: ReactNode }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{title}</Label>
      <p className="text-xs text-muted-foreground">{hint}</p>
      <div className="flex items-center gap-2 text-sm text-muted-foreground">{children}</div>
    </div>
  );
}

export function LoyaltySettingsTab() {
  const settings = useLoyaltySettings();
  const tiers = useLoyaltyTiers();
  const update = useUpdateLoyaltySettings();
  const [form, setForm] = useState<LoyaltySettingsForm | null>(null);
  const [dirty, setDirty] = useState(false);

  useEffect(() => {
    if (settings.data && !dirty) setForm(toForm(settings.data));
  }, [settings.data, dirty]);

  if (!form || tiers.isPending) return <p className="text-sm text-muted-foreground">Loading settings...</p>;

  const edit = (patch: Partial<LoyaltySettingsForm>) => {
    setForm({ ...form, ...patch });
    setDirty(true);
  };
  const symbol = formatContext.displaySymbol;
  // A stored period outside the choices shows as no choice and is saved again unchanged.
  const expiryChoice = EXPIRY_CHOICES.map(String).includes(form.pointsExpiryMonths) ? form.pointsExpiryMonths : '';

  const save = () => {
    const problem = loyaltySettingsError(form);
    if (problem) {
      notify.error(problem);
      return;
    }
    update.mutate(
      {
        loyaltyEnabled: form.loyaltyEnabled,
        pointsPerRupee: Number(form.pointsPerRupee),
        redemptionRate: Number(form.redemptionRate),
        maxRedemptionPercent: Number(form.maxRedemptionPercent),
        pointsExpiryMonths: Number(form.pointsExpiryMonths),
      },
      {
        onSuccess: () => {
          notify.success('Loyalty settings saved');
          setDirty(false);
        },
        onError: (e) => notify.error(`Failed to save: ${e instanceof Error ? e.message : String(e)}`),
      },
    );
  };

  return (
    <section className="space-y-6" aria-label="Loyalty Program">
      <header className="space-y-1">
        <h2 className="text-2xl font-semibold tracking-tight">Loyalty Program</h2>
        <p className="text-sm text-muted-foreground">Configure loyalty points earning and redemption.</p>
      </header>
      <SettingsSection title="Program Status">
        <div className="flex min-h-11 items-center justify-between gap-4">
          <div className="space-y-0.5">
            <Label htmlFor="loyalty-enabled" className="text-sm font-medium">
              Enable Loyalty Program
            </Label>
            <p className="text-sm text-muted-foreground">Allow customers to earn and redeem points</p>
          </div>
          <Switch id="loyalty-enabled" checked={form.loyaltyEnabled} onCheckedChange={(v) => edit({ loyaltyEnabled: v })} />
        </div>
      </SettingsSection>
      <SettingsSection title="Points Configuration">
        <div className="grid gap-6 sm:grid-cols-2">
          <Field id="loyalty-earning" title="Earning Rate" hint="How many points per rupee spent">
            <Input id="loyalty-earning" className="h-11 w-28" type="number" min={0.01} max={10} step={0.01} value={form.pointsPerRupee} onChange={(e) => edit({ pointsPerRupee: e.target.value })} />
            <span>pts per {symbol}1</span>
          </Field>
          <Field id="loyalty-redemption" title="Redemption Value" hint="Discount value per point redeemed">
            <span>{symbol}</span>
            <Input id="loyalty-redemption" className="h-11 w-28" type="number" min={0.01} max={10} step={0.01} value={form.redemptionRate} onChange={(e) => edit({ redemptionRate: e.target.value })} />
            <span>per point</span>
          </Field>
          <Field id="loyalty-max" title="Max Redemption" hint="Maximum % of order payable with points">
            <Input id="loyalty-max" className="h-11 w-28" type="number" min={0} max={100} step={5} value={form.maxRedemptionPercent} onChange={(e) => edit({ maxRedemptionPercent: e.target.value })} />
            <span>% of order</span>
          </Field>
          <Field id="loyalty-expiry" title="Points Expiry" hint="Inactivity period before points expire">
            <Select value={expiryChoice} onValueChange={(v) => edit({ pointsExpiryMonths: v })}>
              <SelectTrigger id="loyalty-expiry" className="h-11 w-40" aria-label="Points Expiry">
                <SelectValue placeholder="Choose period" />
              </SelectTrigger>
              <SelectContent>
                {EXPIRY_CHOICES.map((m) => (
                  <SelectItem key={m} value={String(m)} className="min-h-11">
                    {m} months
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </Field>
        </div>
      </SettingsSection>
      <SettingsSection title="Loyalty Tiers">
        <Table aria-label="Loyalty Tiers">
          <TableHeader>
            <TableRow>
              <TableHead>Tier</TableHead>
              <TableHead>Min Spend</TableHead>
              <TableHead>Multiplier</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            {(tiers.data ?? []).map((t) => (
              <TableRow key={t.id}>
                <TableCell className="font-medium">{t.name}</TableCell>
                <TableCell>{formatCurrencyCompact(t.minLifetimeSpent)}</TableCell>
                <TableCell>{t.pointsMultiplier}x</TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
        <p className="text-sm text-muted-foreground">Tiers auto-upgrade based on lifetime spend. Higher tiers earn more points per purchase.</p>
      </SettingsSection>
      <div className="flex justify-end">
        <Button size="lg" className="min-w-36" disabled={!dirty || update.isPending} onClick={save}>
          {update.isPending ? 'Saving...' : 'Save Changes'}
        </Button>
      </div>
    </section>
  );
}
