// Five steps from an offer type to a stored offer with one rule and at most one reward.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { localDateKey } from '@/lib/format';
import { menuReadApi } from '@/lib/menu';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { mergeClasses } from '@/lib/utils';
import { offerApi } from '../api';
import { OFFER_TYPES, createOfferInput, emptyWizardForm, errorText, type OfferType, type WizardForm } from '../discount-rules';
import { offerKeys } from '../hooks/use-offers';
import { OfferIcon } from './offer-look';
import { Field, ScheduleFields } from './offer-schedule-fields';

const STEPS = ['Select Offer Type', 'Offer Details', 'Qualification Rules', 'Rewards', 'Schedule & Limits'] as const;

function Select({ id, value, onChange, options, empty }: { id: string; value: string; onChange: (v: string) => void; options: { id: string; name: string }[]; empty: string }) {
  return (
    <select id={id} className="h-11 w-full rounded-md border bg-background px-3 text-sm" value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{empty}</option>
      {options.map((o) => (
        <option key={o.id} value={o.id}>
          {o.name}
        </option>
      ))}
    </select>
  );
}

export function CreateOfferWizard({ open, onClose }: { open: boolean; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [step, setStep] = useState(0);
  const [form, setForm] = useState<WizardForm>(emptyWizardForm);
  const [creating, setCreating] = useState(false);
  const items = useQuery({ queryKey: [QUERY_ROOTS.menu, 'items', 'offer-wizard'], queryFn: () => menuReadApi.getMenuItems(), enabled: open }).data ?? [];
  const categories = useQuery({ queryKey: [QUERY_ROOTS.menu, 'categories', 'offer-wizard'], queryFn: () => menuReadApi.getCategories(), enabled: open }).data ?? [];

  useEffect(() => {
    if (open) {
      setStep(0);
      setForm(emptyWizardForm());
    }
  }, [open]);
  const set = (f: Partial<WizardForm>) => setForm((old) => ({ ...old, ...f }));
  const type = form.offerType;
  const canNext = step === 0 ? type !== '' : step === 1 ? form.name.trim() !== '' : true;

  const create = async () => {
    setCreating(true);
    try {
      await offerApi.createOffer(createOfferInput(form, localDateKey()));
      void queryClient.invalidateQueries({ queryKey: offerKeys.lists });
      notify.success('Offer created successfully');
      onClose();
    } catch (e) {
      notify.error(`Failed to create offer: ${errorText(e, '')}`);
    } finally {
      setCreating(false);
    }
  };

  const num = (id: string, label: string, key: keyof WizardForm, note?: string, max?: number) => (
    <Field id={id} label={label} note={note}>
      <Input id={id} type="number" min={0} max={max} className="h-11" value={form[key] as string} onChange={(e) => set({ [key]: e.target.value } as Partial<WizardForm>)} />
    </Field>
  );
  const itemPick = (id: string, label: string, key: 'requiredItemId' | 'freeItemId' | 'discountedItemId') => (
    <Field id={id} label={label}>
      <Select id={id} value={form[key]} onChange={(v) => set({ [key]: v })} options={items} empty="Select an item" />
    </Field>
  );
  const percent = num('offer-percent', 'Discount Percentage (%)', 'discountPercent', undefined, 100);

  const body = () => {
    switch (step) {
      case 0:
        return (
          <div className="grid grid-cols-2 gap-2">
            {OFFER_TYPES.map((t) => (
              <button
                key={t.type}
                type="button"
                aria-pressed={type === t.type}
                className={mergeClasses('flex min-h-11 items-start gap-3 rounded-md border p-3 text-left', type === t.type && 'border-primary ring-2 ring-primary')}
                onClick={() => set({ offerType: t.type as OfferType })}
              >
                <OfferIcon type={t.type} />
                <span>
                  <span className="block font-medium">{t.label}</span>
                  <span className="block text-xs text-muted-foreground">{t.description}</span>
                </span>
              </button>
            ))}
          </div>
        );
      case 1:
        return (
          <div className="space-y-3">
            <Field id="offer-name" label="Offer Name *">
              <Input id="offer-name" className="h-11" placeholder="e.g., Buy 1 Get 1 Free Pizza" value={form.name} onChange={(e) => set({ name: e.target.value })} />
            </Field>
            <Field id="offer-description" label="Description">
              <Input id="offer-description" className="h-11" placeholder="Describe the offer for staff reference" value={form.description} onChange={(e) => set({ description: e.target.value })} />
            </Field>
          </div>
        );
      case 2:
        if (type === 'bogo' || type === 'combo') return <div className="space-y-3">{itemPick('offer-required-item', 'Required Item', 'requiredItemId')}{num('offer-min-qty', 'Minimum Quantity', 'minQuantity')}</div>;
        if (type === 'volume') return <div className="space-y-3">{num('offer-min-spend', 'Minimum Spend', 'minSpend', 'Leave as 0 to use quantity-based instead')}{num('offer-min-qty', 'Or Minimum Quantity', 'minQuantity')}</div>;
        if (type === 'category')
          return (
            <div className="space-y-3">
              <Field id="offer-category" label="Category">
                <Select id="offer-category" value={form.categoryId} onChange={(v) => set({ categoryId: v })} options={categories} empty="Select a category" />
              </Field>
              {num('offer-min-qty', 'Minimum Items', 'minQuantity')}
            </div>
          );
        return <p className="text-sm text-muted-foreground">{type === 'happy_hour' ? 'Happy hour offers apply to every order during the hours set under Schedule & Limits.' : 'First-time offers apply to a customer’s first order.'}</p>;
      case 3:
        if (type === 'bogo')
          return (
            <div className="space-y-3">
              {itemPick('offer-free-item', 'Free Item (leave empty for same as purchased)', 'freeItemId')}
              {num('offer-free-qty', 'Free Quantity', 'freeQuantity')}
              <Field id="offer-apply-to" label="Apply To">
                <select id="offer-apply-to" className="h-11 w-full rounded-md border bg-background px-3 text-sm" value={form.applyTo} onChange={(e) => set({ applyTo: e.target.value as WizardForm['applyTo'] })}>
                  <option value="cheapest">Cheapest item</option>
                  <option value="most_expensive">Most expensive item</option>
                  <option value="all">All matching items</option>
                </select>
              </Field>
            </div>
          );
        if (type === 'combo') return <div className="space-y-3">{itemPick('offer-discounted-item', 'Discounted Item (optional)', 'discountedItemId')}{percent}</div>;
        if (type === 'category' || type === 'first_time') return percent;
        return <div className="space-y-3">{percent}{num('offer-fixed', 'Or Fixed Discount', 'fixedAmount', 'Percentage is used if both are set')}</div>;
      default:
        return <ScheduleFields form={form} onChange={set} usageLabel="Maximum Usage (optional)" usageNote="Total number of times this offer can be used" />;
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !creating && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-2xl overflow-y-auto" data-testid="create-offer-wizard">
        <DialogTitle>{STEPS[step]}</DialogTitle>
        <DialogDescription>
          Step {step + 1} of {STEPS.length}
        </DialogDescription>
        {body()}
        <DialogFooter className="gap-2">
          {step > 0 && (
            <Button variant="outline" className="h-11" onClick={() => setStep(step - 1)} disabled={creating}>
              Back
            </Button>
          )}
          {step < STEPS.length - 1 ? (
            <Button className="h-11" disabled={!canNext} onClick={() => setStep(step + 1)}>
              Next
            </Button>
          ) : (
            <Button className="h-11" disabled={creating} onClick={() => void create()}>
              {creating ? 'Creating...' : 'Create Offer'}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
