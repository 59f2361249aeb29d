// The settings dialog's Offers tab: the offers by state, each with its switch, edit and
// delete; new offers through the wizard.
import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Card, CardContent } from '@/components/ui/card';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Switch } from '@/components/ui/form-controls';
import { Pencil, Trash2 } from '@/components/ui/icons';
import type { OfferDetail } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { offerApi } from '../api';
import { countLine, errorText, offerStatus } from '../discount-rules';
import { offerKeys, useOffers } from '../hooks/use-offers';
import { CreateOfferWizard } from './create-offer-wizard';
import { EditOfferDialog } from './edit-offer-dialog';
import { OfferIcon, offerTypeLabel } from './offer-look';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
/** "dd MMM" of a stored date, read from its date part so no time zone moves it. */
function dayMonth(v: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(v);
  return m ? `${m[3]} ${MONTHS[Number(m[2]) - 1]}` : v;
}

export function OfferCard({ offer, onEdit, onDelete }: { offer: OfferDetail; onEdit: () => void; onDelete: () => void }) {
  const queryClient = useQueryClient();
  const [switching, setSwitching] = useState(false);
  const status = offerStatus(offer, new Date());
  const toggle = async () => {
    setSwitching(true);
    try {
      await offerApi.updateOffer(offer.id, { isActive: !offer.isActive });
      void queryClient.invalidateQueries({ queryKey: offerKeys.lists });
      notify.success(offer.isActive ? 'Offer deactivated' : 'Offer activated');
    } catch (e) {
      notify.error(`Failed to update: ${errorText(e, '')}`);
    } finally {
      setSwitching(false);
    }
  };
  return (
    <Card data-testid="offer-card">
      <CardContent className="flex items-center gap-3 p-4">
        <OfferIcon type={offer.offerType} />
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-2">
            <span className="truncate font-medium">{offer.name}</span>
            <Badge variant={status === 'Active' ? 'default' : 'secondary'}>{status}</Badge>
          </div>
          {offer.description && <p className="truncate text-sm text-muted-foreground">{offer.description}</p>}
          <div className="flex flex-wrap gap-x-3 text-xs text-muted-foreground">
            <span>{offerTypeLabel(offer.offerType)}</span>
            {(offer.validFrom || offer.validUntil) && (
              <span>
                {offer.validFrom ? dayMonth(offer.validFrom) : ''}
                {offer.validUntil ? ` - ${dayMonth(offer.validUntil)}` : ''}
              </span>
            )}
            {offer.usageLimit != null && (
              <span>
                {offer.usageCount}/{offer.usageLimit} used
              </span>
            )}
          </div>
        </div>
        <Switch checked={offer.isActive} disabled={switching} aria-label={`Active: ${offer.name}`} onCheckedChange={() => void toggle()} />
        <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${offer.name}`} onClick={onEdit}>
          <Pencil className="h-4 w-4" />
        </Button>
        <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${offer.name}`} onClick={onDelete}>
          <Trash2 className="h-4 w-4" />
        </Button>
      </CardContent>
    </Card>
  );
}

export function OffersPanel() {
  const queryClient = useQueryClient();
  const offers = useOffers();
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<OfferDetail | null>(null);
  const [deleting, setDeleting] = useState<OfferDetail | null>(null);
  const [busy, setBusy] = useState(false);
  const list = offers.data ?? [];
  const active = list.filter((o) => o.isActive);
  const inactive = list.filter((o) => !o.isActive);

  const remove = async () => {
    if (!deleting) return;
    setBusy(true);
    try {
      await offerApi.deleteOffer(deleting.id);
      void queryClient.invalidateQueries({ queryKey: offerKeys.lists });
      queryClient.removeQueries({ queryKey: offerKeys.detail(deleting.id) });
      notify.success('Offer deleted');
    } catch (e) {
      notify.error(`Failed to delete: ${errorText(e, '')}`);
    } finally {
      setBusy(false);
      setDeleting(null);
    }
  };

  const section = (title: string, items: OfferDetail[], tail: string) =>
    items.length > 0 && (
      <section className="space-y-2" aria-label={title}>
        <div>
          <h3 className="font-semibold">{title}</h3>
          <p className="text-sm text-muted-foreground">{countLine(items.length, tail)}</p>
        </div>
        {items.map((o) => (
          <OfferCard key={o.id} offer={o} onEdit={() => setEditing(o)} onDelete={() => setDeleting(o)} />
        ))}
      </section>
    );

  return (
    <section className="space-y-6" aria-label="Offers & Promotions">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h2 className="text-2xl font-semibold tracking-tight">Offers & Promotions</h2>
          <p className="text-sm text-muted-foreground">Create and manage promotional offers. Offers auto-apply when conditions are met.</p>
        </div>
        <Button className="h-11" onClick={() => setCreating(true)}>
          Create Offer
        </Button>
      </div>
      {offers.isLoading ? (
        <p className="text-sm text-muted-foreground">Loading offers...</p>
      ) : list.length === 0 ? (
        <Card>
          <CardContent className="space-y-3 p-8 text-center">
            <h3 className="font-semibold">No Offers</h3>
            <p className="text-sm text-muted-foreground">No offers created yet. Create your first offer to start attracting customers.</p>
            <Button className="h-11" onClick={() => setCreating(true)}>
              Create Your First Offer
            </Button>
          </CardContent>
        </Card>
      ) : (
        <>
          {section('Active Offers', active, 'currently active')}
          {section('Inactive Offers', inactive, 'not currently active')}
        </>
      )}
      <CreateOfferWizard open={creating} onClose={() => setCreating(false)} />
      <EditOfferDialog offer={editing} onClose={() => setEditing(null)} />
      <ConfirmDialog
        open={deleting !== null}
        onClose={() => setDeleting(null)}
        onConfirm={() => void remove()}
        title="Delete Offer"
        description={deleting ? `Are you sure you want to delete "${deleting.name}"? This action cannot be undone.` : undefined}
        confirmText="Delete"
        variant="destructive"
        loading={busy}
      />
    </section>
  );
}
