import { SettingsSection } from '@/components/ui/settings-section';
import type { Settings } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { useSectionForm } from '../hooks/use-section-form';
import { enabledOrderTypes, ONE_ORDER_TYPE, type OrderTypesForm } from '../rules';
import { SectionFrame, SwitchRow } from './section-frame';

const toForm = (s: Settings | undefined): OrderTypesForm => ({
  enableDineIn: s?.enableDineIn ?? true,
  enableTakeaway: s?.enableTakeaway ?? true,
  enableDelivery: s?.enableDelivery ?? true,
});

const TYPES = [
  { key: 'enableDineIn', label: 'Dine-In', hint: 'Customers eat at the restaurant' },
  { key: 'enableTakeaway', label: 'Takeaway', hint: 'Customers pick up their order' },
  { key: 'enableDelivery', label: 'Delivery', hint: 'Orders delivered to customers' },
] as const;

export function OrderTypesSection() {
  const s = useSectionForm(toForm);
  const on = enabledOrderTypes(s.form);

  const flip = (key: keyof OrderTypesForm, value: boolean) => {
    if (!value && on === 1 && s.form[key]) {
      notify.error(ONE_ORDER_TYPE);
      return;
    }
    s.edit({ [key]: value } as Partial<OrderTypesForm>);
  };

  return (
    <SectionFrame
      title="Order Types"
      description="Enable or disable order types based on your restaurant's service model."
      loading={s.loading}
      save={{
        onClick: () => s.save(() => (enabledOrderTypes(s.form) === 0 ? ONE_ORDER_TYPE : null), () => ({ ...s.form }), 'Order types saved'),
        disabled: !s.canSave,
        saving: s.saving,
      }}
    >
      <SettingsSection title="Available Order Types" description={ONE_ORDER_TYPE}>
        {TYPES.map((t) => (
          <SwitchRow key={t.key} id={`orders-${t.key}`} label={t.label} description={t.hint} checked={s.form[t.key]} onCheckedChange={(v) => flip(t.key, v)} disabled={on === 1 && s.form[t.key]} />
        ))}
        {on === 1 && <p className="text-sm text-amber-600 dark:text-amber-400">At least one order type must remain enabled</p>}
      </SettingsSection>
    </SectionFrame>
  );
}
