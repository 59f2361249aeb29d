import { useState } from 'react';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Checkbox } from '@/components/ui/form-controls';
import { SettingsSection } from '@/components/ui/settings-section';
import { usePermissions } from '@/lib/auth/permissions';
import type { UpdateSettingsInput } from '@/lib/bindings';
import { formatContext } from '@/lib/format';
import { notify } from '@/lib/notify';
import { settingsApi } from '@/lib/settings';
import { useSectionForm } from '../hooks/use-section-form';
import { billingError, billingForm, billingInput, changesOrderTotals, openOrdersQuestion, type BillingForm, type TaxRegime } from '../rules';
import { ChoiceField, SectionFrame, SettingsField, SwitchRow } from './section-frame';

const REGIMES = [
  ['india_gst', 'India GST'],
  ['simple_vat', 'Simple VAT'],
  ['us_sales_tax', 'US Sales Tax'],
] as const;

type Flag = {
  [K in keyof BillingForm]: BillingForm[K] extends boolean ? K : never;
}[keyof BillingForm];

function OrderTypeBoxes({ prefix, keys, form, edit, disabled }: { prefix: string; keys: [Flag, Flag, Flag]; form: BillingForm; edit: (p: Partial<BillingForm>) => void; disabled: boolean }) {
  const labels = ['Dine-In', 'Takeaway', 'Delivery'];
  return (
    <div className="space-y-2">
      <div className="text-sm font-medium">Apply to Order Types</div>
      <div className="flex flex-wrap gap-6">
        {keys.map((key, i) => (
          <label key={key} htmlFor={`${prefix}-${key}`} className="flex min-h-11 items-center gap-3 text-sm">
            <Checkbox id={`${prefix}-${key}`} checked={form[key]} disabled={disabled} onCheckedChange={(v) => edit({ [key]: v === true } as Partial<BillingForm>)} />
            {labels[i]}
          </label>
        ))}
      </div>
    </div>
  );
}

export function BillingSection() {
  const { hasPermission } = usePermissions();
  const canEdit = hasPermission('settings:edit_billing');
  const s = useSectionForm(billingForm);
  const f = s.form;
  const [openOrders, setOpenOrders] = useState<{ count: number; input: UpdateSettingsInput } | null>(null);
  const symbol = formatContext.displaySymbol;
  const field = (key: keyof BillingForm) => ({
    id: `billing-${key}`,
    value: String(f[key]),
    onChange: (v: string) => s.edit({ [key]: v } as Partial<BillingForm>),
    disabled: !canEdit,
  });
  const numberField = (key: keyof BillingForm, max?: number, step = 0.5) => ({ ...field(key), type: 'number' as const, min: 0, max, step });

  const save = async () => {
    const problem = billingError(f);
    if (problem) return notify.error(problem);
    const input = billingInput(f);
    if (changesOrderTotals(input, s.record)) {
      try {
        const count = Number(await settingsApi.getOpenOrderCount());
        if (count > 0) return setOpenOrders({ count, input });
      } catch {
        // Not knowing how many orders are open is no reason to refuse the save.
      }
    }
    s.send(input, 'Billing settings saved');
  };

  const setRegime = (regime: TaxRegime) => s.edit(regime === 'us_sales_tax' ? { taxRegime: regime, taxInclusive: false } : { taxRegime: regime });

  return (
    <SectionFrame
      title="Billing & Tax"
      description="Configure tax calculations, service charges, and bill numbering."
      loading={s.loading}
      save={canEdit ? { onClick: () => void save(), disabled: !s.canSave, saving: s.saving } : undefined}
    >
      {!canEdit && (
        <p className="rounded-md border border-amber-500/40 bg-amber-500/10 p-3 text-sm">
          You don&apos;t have permission to modify billing settings. Contact a manager or owner to make changes.
        </p>
      )}
      <SettingsSection title="Tax Regime">
        <ChoiceField id="billing-taxRegime" label="Tax System" value={f.taxRegime} onChange={(v) => setRegime(v as TaxRegime)} disabled={!canEdit} options={REGIMES} />
        {f.taxRegime !== 'us_sales_tax' && (
          <SwitchRow id="billing-taxInclusive" label="Tax Inclusive Pricing" description="Menu prices already include tax (MRP style)" checked={f.taxInclusive} onCheckedChange={(v) => s.edit({ taxInclusive: v })} disabled={!canEdit} />
        )}
      </SettingsSection>

      {f.taxRegime === 'india_gst' && (
        <SettingsSection title="Liquor VAT & GST">
          <SettingsField {...numberField('liquorVatRate', 100)} label="State VAT Rate (%)" />
          <SettingsField {...numberField('defaultGstRate', 100)} label="Default GST Rate on Packaging & Service Charge (if any) on Liquor-Only Orders (%)" />
        </SettingsSection>
      )}
      {f.taxRegime === 'simple_vat' && (
        <SettingsSection title="VAT Configuration">
          <div className="grid gap-4 sm:grid-cols-2">
            <SettingsField {...numberField('vatRate', 100)} label="Standard VAT Rate (%)" />
            <SettingsField {...numberField('vatReducedRate', 100)} label="Reduced VAT Rate (%)" />
          </div>
          <SettingsField {...field('taxIdentificationNumber')} label="Tax Identification Number" />
        </SettingsSection>
      )}
      {f.taxRegime === 'us_sales_tax' && (
        <SettingsSection title="Sales Tax Configuration">
          <div className="grid gap-4 sm:grid-cols-2">
            <SettingsField {...numberField('stateTaxRate', 20, 0.125)} label="State Tax Rate (%)" />
            <SettingsField {...numberField('cityTaxRate', 10, 0.125)} label="City Tax Rate (%)" />
            <SettingsField {...numberField('countyTaxRate', 10, 0.125)} label="County Tax Rate (%)" />
            <SettingsField {...numberField('alcoholAdditionalTaxRate', 30)} label="Alcohol Additional Tax (%)" />
            <SettingsField {...field('taxIdentificationNumber')} label="EIN / Tax ID" />
            <SettingsField {...field('taxRegion')} label="Tax Region" />
          </div>
        </SettingsSection>
      )}

      <SettingsSection title="Payment Controls">
        {f.taxRegime === 'india_gst' && (
          <SwitchRow id="billing-requireGstinForPayment" label="Require GSTIN Before Payment" checked={f.requireGstinForPayment} onCheckedChange={(v) => s.edit({ requireGstinForPayment: v })} disabled={!canEdit} />
        )}
        <SwitchRow id="billing-requireReceiptPrint" label="Require Receipt Print" checked={f.requireReceiptPrint} onCheckedChange={(v) => s.edit({ requireReceiptPrint: v })} disabled={!canEdit} />
      </SettingsSection>

      <SettingsSection title="Service Charge">
        <ChoiceField
          id="billing-serviceChargeType"
          label="Charge Type"
          value={f.serviceChargeType}
          onChange={(v) => s.edit({ serviceChargeType: v as BillingForm['serviceChargeType'] })}
          disabled={!canEdit}
          options={[
            ['percent', 'Percentage'],
            ['fixed', 'Fixed'],
          ]}
        />
        {f.serviceChargeType === 'percent' ? (
          <SettingsField {...numberField('serviceChargePercent', 30)} label="Percentage" unit="% of subtotal" />
        ) : (
          <SettingsField {...numberField('serviceChargeAmount', undefined, 1)} label={`Amount (${symbol})`} unit="flat rate" />
        )}
        <OrderTypeBoxes prefix="service" keys={['applyServiceChargeDineIn', 'applyServiceChargeTakeaway', 'applyServiceChargeDelivery']} form={f} edit={s.edit} disabled={!canEdit} />
      </SettingsSection>

      <SettingsSection title="Packaging Charge">
        <SettingsField {...numberField('packagingCharge', undefined, 1)} label={`Fixed Amount (${symbol})`} hint="Added per order for selected types" />
        <OrderTypeBoxes prefix="packaging" keys={['applyPackagingChargeDineIn', 'applyPackagingChargeTakeaway', 'applyPackagingChargeDelivery']} form={f} edit={s.edit} disabled={!canEdit} />
      </SettingsSection>

      <SettingsSection title="Bill Formatting">
        <div className="grid gap-4 sm:grid-cols-3">
          <ChoiceField
            id="billing-roundOffTo"
            label="Round Off To"
            value={f.roundOffTo}
            onChange={(v) => s.edit({ roundOffTo: v })}
            disabled={!canEdit}
            options={[
              ['0.01', 'No rounding'],
              ['0.5', `${symbol}0.50`],
              ['1', `${symbol}1.00`],
            ]}
          />
          <SettingsField {...field('billPrefix')} value={f.billPrefix.toUpperCase()} label="Bill Prefix" maxLength={3} placeholder="INV" />
          <SettingsField {...field('kotPrefix')} value={f.kotPrefix.toUpperCase()} label="KOT Prefix" maxLength={3} placeholder="KOT" />
        </div>
      </SettingsSection>

      <SettingsSection title="UPI QR Code on Bill">
        <SettingsField {...field('upiId')} label="UPI ID (VPA)" placeholder="restaurant@upi" />
        <SwitchRow id="billing-upiQrOnBill" label="Print QR code on bills" checked={f.upiQrOnBill} onCheckedChange={(v) => s.edit({ upiQrOnBill: v })} disabled={!canEdit} />
      </SettingsSection>

      <ConfirmDialog
        open={openOrders !== null}
        onOpenChange={(open) => !open && setOpenOrders(null)}
        title="Open orders will be affected"
        description={openOrders ? openOrdersQuestion(openOrders.count) : undefined}
        confirmText="Save Anyway"
        onConfirm={() => {
          if (openOrders) s.send(openOrders.input, 'Billing settings saved');
          setOpenOrders(null);
        }}
      />
    </SectionFrame>
  );
}
