// New and edit customer dialog; in edit mode also the customer's credit settings.
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Checkbox, Switch } from '@/components/ui/form-controls';
import { Input, Textarea } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import type { Customer } from '@/lib/bindings';
import { formatCurrency, pointsHeld } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useCreateCustomer, useUpdateCreditSettings, useUpdateCustomer } from '../hooks/use-customers';
import { creditFormOf, creditSettingsChanged, customLimitOf, newCustomerProblem, phoneDigits, type CreditForm } from '../rules';
import { TierBadge } from './tier-badge';

export type CustomerDialogState = { mode: 'new' } | { mode: 'edit'; customer: Customer } | null;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const blankToUndefined = (s: string) => (s.trim() === '' ? undefined : s.trim());

export const DPDP_NOTICE = 'By saving this customer, you confirm they consent to data storage as per our privacy policy (DPDP Act compliant).';

/** Phone field with "+91" before it: digits only, ten at most. */
export function PhoneField({ value, onChange, disabled, autoFocus }: { value: string; onChange: (v: string) => void; disabled?: boolean; autoFocus?: boolean }) {
  return (
    <div className="flex items-center gap-2">
      <span className="rounded-md border bg-muted px-3 py-2 text-sm">+91</span>
      <Input id="customer-phone" inputMode="numeric" placeholder="9876543210" maxLength={10} value={value} disabled={disabled} autoFocus={autoFocus} onChange={(e) => onChange(phoneDigits(e.target.value))} />
    </div>
  );
}

export function ConsentCheck({ checked, onChange }: { checked: boolean; onChange: (v: boolean) => void }) {
  return (
    <div className="flex items-start gap-3">
      <Checkbox id="customer-consent" checked={checked} onCheckedChange={(v) => onChange(v === true)} />
      <div>
        <Label htmlFor="customer-consent">Receive promotional offers</Label>
        <p className="text-xs text-muted-foreground">Customer agrees to receive marketing communications</p>
      </div>
    </div>
  );
}

export function CustomerDialog({ state, defaultCreditLimit, onClose }: { state: CustomerDialogState; defaultCreditLimit: number; onClose: () => void }) {
  const editing = state?.mode === 'edit' ? state.customer : null;
  const [phone, setPhone] = useState('');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [notes, setNotes] = useState('');
  const [consent, setConsent] = useState(false);
  const [credit, setCredit] = useState<CreditForm>({ creditEnabled: true, useDefaultLimit: true, customLimit: '' });
  const [error, setError] = useState<string | null>(null);
  const create = useCreateCustomer();
  const update = useUpdateCustomer();
  const creditSettings = useUpdateCreditSettings();
  const saving = create.isPending || update.isPending || creditSettings.isPending;

  useEffect(() => {
    if (!state) return;
    const c = state.mode === 'edit' ? state.customer : null;
    setPhone(c?.phone ?? '');
    setName(c?.name ?? '');
    setEmail(c?.email ?? '');
    setNotes(c?.notes ?? '');
    setConsent(c?.consentMarketing ?? false);
    setCredit(c ? creditFormOf(c) : { creditEnabled: true, useDefaultLimit: true, customLimit: '' });
    setError(null);
  }, [state]);

  const save = async () => {
    const problem = editing ? (name.trim() === '' ? 'Name is required' : null) : newCustomerProblem(name, phone);
    if (problem) return setError(problem);
    setError(null);
    if (!editing) {
      try {
        await create.mutateAsync({ phone, name: name.trim(), email: blankToUndefined(email), notes: blankToUndefined(notes), consentMarketing: consent });
      } catch (e) {
        setError(errorText(e));
        return notify.error('Failed to create customer', { description: errorText(e) });
      }
      notify.success('Customer created successfully');
      return onClose();
    }
    try {
      await update.mutateAsync({ id: editing.id, input: { name: name.trim(), email: blankToUndefined(email), notes: blankToUndefined(notes), consentMarketing: consent } });
      if (creditSettingsChanged(editing, credit)) {
        const limit = customLimitOf(credit);
        await creditSettings.mutateAsync({
          customerId: editing.id,
          creditEnabled: credit.creditEnabled,
          ...(limit === undefined ? { useDefaultLimit: true } : { creditLimit: limit }),
        });
      }
    } catch (e) {
      setError(errorText(e));
      return notify.error('Failed to update customer', { description: errorText(e) });
    }
    notify.success('Customer updated successfully');
    onClose();
  };

  const balance = editing?.creditBalance ?? 0;
  return (
    <Dialog open={state !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogTitle>{editing ? 'Edit Customer' : 'New Customer'}</DialogTitle>
        <form
          className="space-y-4"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <div className="space-y-2">
            <Label htmlFor="customer-phone">
              Phone Number <span className="text-red-600">*</span>
            </Label>
            <PhoneField value={phone} onChange={setPhone} disabled={Boolean(editing)} autoFocus={!editing} />
            {editing && <p className="text-xs text-muted-foreground">Phone number cannot be changed</p>}
          </div>
          {editing && (
            <div className="rounded-md border p-3" data-testid="loyalty-box">
              <div className="mb-1 text-sm font-medium">Loyalty Program</div>
              <div className="flex items-center gap-3 text-sm">
                <TierBadge tier={editing.loyaltyTier} />
                <span>{pointsHeld(editing.loyaltyPoints)}</span>
                <span className="text-muted-foreground">Lifetime spent: {formatCurrency(editing.lifetimeSpent || editing.totalSpent || 0)}</span>
              </div>
            </div>
          )}
          {editing && (
            <div className="space-y-3 rounded-md border p-3" data-testid="credit-box">
              <div className="text-sm font-medium">Credit Account (Khata)</div>
              <div className="flex items-center justify-between text-sm">
                <span>{balance < 0 ? 'Refund Owed' : 'Outstanding Balance'}</span>
                <span className={balance < 0 ? 'font-semibold text-green-600' : 'font-semibold text-orange-600'}>{formatCurrency(Math.abs(balance))}</span>
              </div>
              <div className="flex items-center justify-between">
                <Label htmlFor="credit-enabled">Credit Enabled</Label>
                <Switch id="credit-enabled" checked={credit.creditEnabled} onCheckedChange={(v) => setCredit({ ...credit, creditEnabled: v })} />
              </div>
              <div className="flex items-center justify-between">
                <Label htmlFor="credit-default">Use default limit ({formatCurrency(defaultCreditLimit)})</Label>
                <Switch id="credit-default" checked={credit.useDefaultLimit} onCheckedChange={(v) => setCredit({ ...credit, useDefaultLimit: v })} />
              </div>
              {!credit.useDefaultLimit && (
                <div className="space-y-1">
                  <Label htmlFor="credit-limit">
                    Custom Limit {credit.customLimit === '0' && <span className="text-muted-foreground">(no credit)</span>}
                  </Label>
                  <Input id="credit-limit" type="number" min={0} step={100} placeholder="0" value={credit.customLimit} onChange={(e) => setCredit({ ...credit, customLimit: e.target.value })} />
                </div>
              )}
            </div>
          )}
          <div className="space-y-2">
            <Label htmlFor="customer-name">
              Name <span className="text-red-600">*</span>
            </Label>
            <Input id="customer-name" placeholder="Customer name" maxLength={100} value={name} autoFocus={Boolean(editing)} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="space-y-2">
            <Label htmlFor="customer-email">Email (optional)</Label>
            <Input id="customer-email" type="text" placeholder="customer@example.com" value={email} onChange={(e) => setEmail(e.target.value)} />
          </div>
          <div className="space-y-2">
            <Label htmlFor="customer-notes">Notes (optional)</Label>
            <Textarea id="customer-notes" rows={2} placeholder="Any special notes about this customer..." value={notes} onChange={(e) => setNotes(e.target.value)} />
          </div>
          <ConsentCheck checked={consent} onChange={setConsent} />
          {!editing && <p className="text-xs text-muted-foreground">{DPDP_NOTICE}</p>}
          {error && (
            <p className="text-sm text-red-600" role="alert">
              {error}
            </p>
          )}
          <DialogFooter>
            <Button type="button" variant="outline" size="lg" className="px-4" disabled={saving} onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" size="lg" className="px-4" disabled={saving}>
              {saving ? 'Saving...' : editing ? 'Save Changes' : 'Save Customer'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
