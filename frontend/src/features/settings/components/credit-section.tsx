import { SettingsSection } from '@/components/ui/settings-section';
import { usePermissions } from '@/lib/auth/permissions';
import type { Settings } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useSectionForm } from '../hooks/use-section-form';
import { creditLimitError, decimal } from '../rules';
import { SectionFrame, SettingsField, SwitchRow } from './section-frame';

type CreditForm = { creditEnabled: boolean; defaultCreditLimit: string };

const toForm = (s: Settings | undefined): CreditForm => ({
  creditEnabled: s?.creditEnabled ?? false,
  defaultCreditLimit: String(s?.defaultCreditLimit ?? 5000),
});

export function CreditSection() {
  const { hasPermission } = usePermissions();
  const canEdit = hasPermission('screen:settings');
  const s = useSectionForm(toForm);
  const f = s.form;
  const limit = decimal(f.defaultCreditLimit);

  // This section's failure shows the back end's text alone.
  const save = () => {
    const problem = creditLimitError(f.defaultCreditLimit);
    if (problem) return notify.error(problem);
    s.send({ creditEnabled: f.creditEnabled, defaultCreditLimit: limit }, 'Credit settings saved', (message) => message || 'Failed to save settings');
  };

  return (
    <SectionFrame
      title="Credit / Khata"
      description="Configure the house account (Khata/Udhar) system for customers who pay later."
      loading={s.loading}
      save={{ onClick: save, disabled: !canEdit || !s.canSave, saving: s.saving }}
    >
      {!canEdit && <p className="text-sm text-muted-foreground">You do not have permission to modify these settings.</p>}
      <SettingsSection title="Credit System" description="Enable or disable credit payments across all terminals.">
        <SwitchRow
          id="khata-creditEnabled"
          label="Enable Credit Payments"
          description='When enabled, "Credit" appears as a payment method and customers can be charged to their account.'
          checked={f.creditEnabled}
          disabled={!canEdit}
          onCheckedChange={(v) => s.edit({ creditEnabled: v })}
        />
      </SettingsSection>
      <SettingsSection title="Default Credit Limit" description="The default credit limit for new customers. Can be overridden per customer.">
        <SettingsField id="khata-defaultCreditLimit" type="number" min={0} step={100} label="Default Limit" value={f.defaultCreditLimit} disabled={!canEdit} onChange={(v) => s.edit({ defaultCreditLimit: v })} />
        <p className="text-sm text-muted-foreground">
          Customers without a custom limit will use this default: <span className="font-medium text-foreground">{formatCurrency(Number.isFinite(limit) ? limit : 0)}</span>
        </p>
      </SettingsSection>
    </SectionFrame>
  );
}
