// An offer's name, description and schedule; its rules and rewards stay as created.
import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Input } from '@/components/ui/input';
import type { OfferDetail } from '@/lib/bindings';
import { formatContext, localDateKey } from '@/lib/format';
import { notify } from '@/lib/notify';
import { offerApi } from '../api';
import { daysFromStored, describeReward, describeRule, errorText, hoursFromStored, scheduleFields } from '../discount-rules';
import { offerKeys } from '../hooks/use-offers';
import { offerTypeLabel } from './offer-look';
import { Field, ScheduleFields, type ScheduleForm } from './offer-schedule-fields';

const datePart = (v: string | null) => (v ? v.slice(0, 10) : '');

export function EditOfferDialog({ offer, onClose }: { offer: OfferDetail | null; onClose: () => void }) {
  const queryClient = useQueryClient();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [schedule, setSchedule] = useState<ScheduleForm>({ startDate: '', endDate: '', days: [], startTime: '', endTime: '', usageLimit: '' });
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!offer) return;
    const hours = hoursFromStored(offer.applicableHours);
    setName(offer.name);
    setDescription(offer.description ?? '');
    setSchedule({
      startDate: datePart(offer.validFrom),
      endDate: datePart(offer.validUntil),
      days: daysFromStored(offer.applicableDays),
      startTime: hours.start,
      endTime: hours.end,
      usageLimit: offer.usageLimit == null ? '' : String(offer.usageLimit),
    });
    setError(null);
  }, [offer]);

  if (!offer) return null;
  const symbol = formatContext.currencySymbol;

  const save = async () => {
    if (!name.trim()) {
      setError('Please enter an offer name');
      return;
    }
    setSaving(true);
    try {
      const s = scheduleFields(schedule, localDateKey());
      await offerApi.updateOffer(offer.id, { name: name.trim(), description: description.trim() || undefined, ...s });
      void queryClient.invalidateQueries({ queryKey: offerKeys.lists });
      void queryClient.invalidateQueries({ queryKey: offerKeys.detail(offer.id) });
      notify.success('Offer updated successfully');
      onClose();
    } catch (e) {
      notify.error(`Failed to update offer: ${errorText(e, '')}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && !saving && onClose()}>
      <DialogContent className="max-h-[95vh] max-w-2xl overflow-y-auto">
        <DialogTitle>Edit Offer</DialogTitle>
        <DialogDescription>
          Type: {offerTypeLabel(offer.offerType)} (cannot be changed)
        </DialogDescription>
        <div className="space-y-3">
          <Field id="edit-offer-name" label="Offer Name *">
            <Input id="edit-offer-name" className="h-11" value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
          <Field id="edit-offer-description" label="Description">
            <Input id="edit-offer-description" className="h-11" value={description} onChange={(e) => setDescription(e.target.value)} />
          </Field>
          <h3 className="pt-2 font-semibold">Schedule & Limits</h3>
          <ScheduleFields
            form={schedule}
            onChange={(f) => setSchedule((old) => ({ ...old, ...f }))}
            usageLabel="Maximum Usage"
            usageNote={`Current usage: ${offer.usageCount}${offer.usageLimit != null ? ` / ${offer.usageLimit}` : ''}`}
          />
          <h3 className="pt-2 font-semibold">Rules & Rewards</h3>
          <p className="text-xs text-muted-foreground">Rules and rewards are set when creating the offer and cannot be modified.</p>
          <ul className="space-y-1 text-sm" data-testid="offer-rules">
            {offer.rules.map((r) => (
              <li key={r.id}>{describeRule(r, symbol)}</li>
            ))}
            {offer.rewards.map((r) => (
              <li key={r.id}>{describeReward(r, symbol)}</li>
            ))}
          </ul>
        </div>
        {error && <ErrorBox>{error}</ErrorBox>}
        <DialogFooter className="gap-2">
          <Button variant="outline" className="h-11" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button className="h-11" disabled={saving} onClick={() => void save()}>
            {saving ? 'Saving...' : 'Save Changes'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
