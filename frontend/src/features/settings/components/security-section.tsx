import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Label } from '@/components/ui/label';
import { SettingsRow, SettingsSection } from '@/components/ui/settings-section';
import { Input } from '@/components/ui/input';
import { usePermissions } from '@/lib/auth/permissions';
import type { Settings } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { useSectionForm } from '../hooks/use-section-form';
import { useHasManagerPin } from '../hooks/use-settings';
import { ManagerPinDialog, RegenerateRecoveryKeyDialog, ResetManagerPinDialog, type RecoveryKeyActions } from './security-dialogs';
import { ChoiceSelect, SectionFrame, SwitchRow } from './section-frame';

type SecurityForm = {
  requirePinForVoid: boolean;
  requirePinForRefund: boolean;
  requirePinForComp: boolean;
  waiterCanProcessPayment: boolean;
  cashierDiscountLimitPercent: number;
  kitchenCanViewInventory: boolean;
  autoLockTimeoutMinutes: number;
  defaultLoginMode: string;
  shiftsEnabled: boolean;
};

const toForm = (s: Settings | undefined): SecurityForm => ({
  requirePinForVoid: s?.requirePinForVoid ?? true,
  requirePinForRefund: s?.requirePinForRefund ?? true,
  requirePinForComp: s?.requirePinForComp ?? true,
  waiterCanProcessPayment: s?.waiterCanProcessPayment ?? false,
  cashierDiscountLimitPercent: s?.cashierDiscountLimitPercent ?? 10,
  kitchenCanViewInventory: s?.kitchenCanViewInventory ?? true,
  autoLockTimeoutMinutes: s?.autoLockTimeoutMinutes ?? 5,
  defaultLoginMode: s?.defaultLoginMode ?? 'pin',
  shiftsEnabled: s?.shiftsEnabled ?? false,
});

const LOCK_CHOICES = [
  ['0', 'Disabled'],
  ['2', '2 minutes'],
  ['5', '5 minutes'],
  ['10', '10 minutes'],
  ['15', '15 minutes'],
  ['30', '30 minutes'],
] as const;

/** Typed digits as a percentage kept within 0..100. */
function clampedPercent(text: string): number {
  const n = Number(text);
  if (!Number.isFinite(n)) return 0;
  return Math.min(100, Math.max(0, n));
}

export function SecuritySection({ recoveryKey }: { recoveryKey: RecoveryKeyActions }) {
  const { isOwner } = usePermissions();
  const s = useSectionForm(toForm);
  const f = s.form;
  const pin = useHasManagerPin();
  const hasPin = pin.data === true;
  const [dialog, setDialog] = useState<'pin' | 'reset' | 'recovery' | null>(null);
  const open = (which: typeof dialog) => () => setDialog(which);
  const openChange = (open: boolean) => !open && setDialog(null);

  return (
    <SectionFrame
      title="Security"
      description="Manager PIN and authorization controls for sensitive operations."
      loading={s.loading}
      save={{ onClick: () => s.save(() => null, () => ({ ...f }), 'Security settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="Manager PIN" description="PIN required for authorizing voids, refunds, and discount approvals">
        <SettingsRow label={hasPin ? 'PIN Status: Active' : 'PIN Status: Not Set'} description={hasPin ? 'Manager PIN is configured' : 'Set up a PIN to enable security features'}>
          <div className="flex flex-wrap justify-end gap-2">
            {hasPin && isOwner && (
              <Button variant="ghost" size="lg" onClick={open('reset')}>
                Forgot PIN?
              </Button>
            )}
            <Button variant="outline" size="lg" onClick={open('pin')}>
              {hasPin ? 'Change PIN' : 'Set PIN'}
            </Button>
          </div>
        </SettingsRow>
      </SettingsSection>

      {isOwner && (
        <SettingsSection title="Password Recovery Key" description="Recovery passphrase used to reset the owner password if forgotten">
          <SettingsRow label="Recovery Key" description="Regenerate if you suspect your recovery passphrase is compromised">
            <Button variant="outline" size="lg" onClick={open('recovery')}>
              Regenerate Key
            </Button>
          </SettingsRow>
        </SettingsSection>
      )}

      <SettingsSection title="App Lock" description="Automatically lock the screen after inactivity (requires user PIN)">
        <SettingsRow label={<Label htmlFor="security-autoLock">Auto-lock after inactivity</Label>} description="Lock the screen when no activity is detected">
          <ChoiceSelect
            id="security-autoLock"
            label="Auto-lock after inactivity"
            className="h-11 w-44"
            value={String(f.autoLockTimeoutMinutes)}
            onChange={(v) => s.edit({ autoLockTimeoutMinutes: Number(v) })}
            options={LOCK_CHOICES}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Login Settings" description="Configure the default login method shown on app launch">
        <SettingsRow label={<Label htmlFor="security-loginMode">Default Login Method</Label>} description="Choose which login mode is shown by default">
          <ChoiceSelect
            id="security-loginMode"
            label="Default Login Method"
            className="h-11 w-44"
            value={f.defaultLoginMode}
            onChange={(v) => s.edit({ defaultLoginMode: v })}
            options={[
              ['pin', 'PIN'],
              ['password', 'Password'],
            ]}
          />
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Shift Management" description="Track cash per shift for individual staff accountability">
        <SwitchRow
          id="security-shiftsEnabled"
          label="Enable Shift Management"
          description="Prompt users to open a shift on login. Orders will be tagged with the active shift for per-shift cash reconciliation."
          checked={f.shiftsEnabled}
          onCheckedChange={(v) => s.edit({ shiftsEnabled: v })}
        />
      </SettingsSection>

      <SettingsSection title="Authorization Requirements" description="Operations that require manager PIN approval">
        <SwitchRow id="security-requirePinForVoid" label="Require PIN for Voids" description="Manager approval needed to void items or orders" checked={f.requirePinForVoid} disabled={!hasPin} onCheckedChange={(v) => s.edit({ requirePinForVoid: v })} />
        <SwitchRow id="security-requirePinForRefund" label="Require PIN for Refunds" description="Manager approval needed for refund operations" checked={f.requirePinForRefund} disabled={!hasPin} onCheckedChange={(v) => s.edit({ requirePinForRefund: v })} />
        <SwitchRow id="security-requirePinForComp" label="Require PIN for Comp Items" description="Manager approval needed to mark items as complimentary" checked={f.requirePinForComp} disabled={!hasPin} onCheckedChange={(v) => s.edit({ requirePinForComp: v })} />
        {!hasPin && <p className="text-sm text-amber-600 dark:text-amber-400">Set a manager PIN to enable these security features</p>}
      </SettingsSection>

      <SettingsSection title="Role Configuration" description="Configurable permissions for specific roles">
        <SwitchRow id="security-waiterCanProcessPayment" label="Waiters Can Process Payments" description="Allow waiters to accept cash, card, and UPI payments" checked={f.waiterCanProcessPayment} onCheckedChange={(v) => s.edit({ waiterCanProcessPayment: v })} />
        <SwitchRow id="security-kitchenCanViewInventory" label="Kitchen Can View Inventory" description="Allow kitchen and bar staff to view stock levels" checked={f.kitchenCanViewInventory} onCheckedChange={(v) => s.edit({ kitchenCanViewInventory: v })} />
        <SettingsRow label={<Label htmlFor="security-cashierLimit">Cashier Discount Limit</Label>} description="Maximum discount percentage cashiers can apply without PIN approval">
          <div className="flex items-center gap-2">
            <Input id="security-cashierLimit" className="h-11 w-24" type="number" min={0} max={100} value={f.cashierDiscountLimitPercent} onChange={(e) => s.edit({ cashierDiscountLimitPercent: clampedPercent(e.target.value) })} />
            <span className="text-sm text-muted-foreground">%</span>
          </div>
        </SettingsRow>
      </SettingsSection>

      <SettingsSection title="Discount Controls">
        <SettingsRow label="Discount Approval Threshold" description={`Discounts above ${formatCurrency(s.record?.discountApprovalThreshold ?? 0)} require manager approval`}>
          <span className="text-sm text-muted-foreground">Configure discount limits in the Billing &amp; Tax tab</span>
        </SettingsRow>
      </SettingsSection>

      <ManagerPinDialog open={dialog === 'pin'} onOpenChange={openChange} hasPin={hasPin} />
      <ResetManagerPinDialog open={dialog === 'reset'} onOpenChange={openChange} />
      <RegenerateRecoveryKeyDialog open={dialog === 'recovery'} onOpenChange={openChange} actions={recoveryKey} />
    </SectionFrame>
  );
}
