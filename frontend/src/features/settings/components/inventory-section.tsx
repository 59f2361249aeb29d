import type { ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { SettingsSection } from '@/components/ui/settings-section';
import { formatContext } from '@/lib/format';
import { useSectionForm } from '../hooks/use-section-form';
import { inventoryError, inventoryForm, inventoryInput, WASTAGE_TYPES, type InventoryForm } from '../rules';
import { SectionFrame, SettingsField, SwitchRow } from './section-frame';

/**
 * The screens the quick links open come from whoever opened the dialog (the billing screen
 * passes both); a link without one is disabled. The food waste categories are the wastage
 * feature's panel, placed here by the app.
 */
export interface InventoryLinks {
  onOpenInventory?: () => void;
  onOpenMenu?: () => void;
  wasteCategories?: ReactNode;
}

export function InventorySection({ onOpenInventory, onOpenMenu, wasteCategories }: InventoryLinks) {
  const s = useSectionForm(inventoryForm);
  const f = s.form;
  const number = (key: keyof InventoryForm, step: number, max?: number) => ({
    id: `inventory-${key}`,
    type: 'number' as const,
    value: String(f[key]),
    onChange: (v: string) => s.edit({ [key]: v } as Partial<InventoryForm>),
    min: 0,
    max,
    step,
  });

  return (
    <SectionFrame
      title="Inventory"
      description="Configure inventory tracking and stock management features."
      loading={s.loading}
      save={{ onClick: () => s.save(() => inventoryError(f), () => inventoryInput(f), 'Inventory settings saved'), disabled: !s.canSave, saving: s.saving }}
    >
      <SettingsSection title="Stock Deduction">
        <SwitchRow id="inventory-autoDeductionEnabled" label="Automatic Stock Deduction" description="Deduct ingredients from stock when KOTs are completed" checked={f.autoDeductionEnabled} onCheckedChange={(v) => s.edit({ autoDeductionEnabled: v })} />
        {f.autoDeductionEnabled && (
          <div className="rounded-md border bg-muted/40 p-3 text-sm">
            <div className="font-medium">Requires recipe setup:</div>
            <ul className="ml-5 list-disc">
              <li>Define ingredients for each menu item</li>
              <li>Set up storage locations for your kitchen stations</li>
              <li>Stock is deducted when the KOT status changes to completed</li>
            </ul>
          </div>
        )}
      </SettingsSection>
      <SettingsSection title="Alerts">
        <SwitchRow id="inventory-lowStockAlertEnabled" label="Low Stock Alerts" description="Show alerts when stock falls below minimum levels" checked={f.lowStockAlertEnabled} onCheckedChange={(v) => s.edit({ lowStockAlertEnabled: v })} />
      </SettingsSection>
      <SettingsSection title="Auto Reorder">
        <SwitchRow id="inventory-autoReorderEnabled" label="Auto Reorder" description="Auto-create draft POs when stock is low" checked={f.autoReorderEnabled} onCheckedChange={(v) => s.edit({ autoReorderEnabled: v })} />
        {f.autoReorderEnabled && (
          <SettingsField {...number('reorderQuantityMultiplier', 0.5, 10)} min={1} label="Reorder Quantity Multiplier" hint="Order up to this × minimum stock (e.g. 2.0 = order to 2× minimum)" />
        )}
      </SettingsSection>
      <SettingsSection title="Liquor Wastage Thresholds" description="Maximum allowed wastage per type as % of bottle size. Exceeding triggers a flag for manager review.">
        <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {WASTAGE_TYPES.map((w) => (
            <SettingsField key={w.key} {...number(w.key, 1, 100)} label={w.label} hint={w.hint} unit="%" />
          ))}
        </div>
      </SettingsSection>
      <SettingsSection title="Food Item Wastage">
        <SettingsField {...number('foodWastageDailyThreshold', 100)} label={`Daily Wastage Threshold (${formatContext.displaySymbol})`} hint="Alert triggers when daily food wastage value exceeds this amount" />
      </SettingsSection>
      {wasteCategories}
      <SettingsSection title="Quick Links">
        <div className="flex flex-wrap gap-3">
          <Button variant="outline" size="lg" disabled={!onOpenInventory} onClick={onOpenInventory}>
            Manage Stock Items
          </Button>
          <Button variant="outline" size="lg" disabled={!onOpenMenu} onClick={onOpenMenu}>
            Configure Recipes
          </Button>
        </div>
      </SettingsSection>
    </SectionFrame>
  );
}
