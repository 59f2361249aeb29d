// The billing screen's side sheet of the offers that fit the cart, best saving first. It
// calls nothing: the billing screen keeps the chosen offer and applies it to the order.
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Sheet, SheetContent, SheetDescription, SheetTitle } from '@/components/ui/sheet';
import type { ApplicableOffer } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { byDiscount } from '../discount-rules';
import { OfferIcon, offerTypeLabel } from './offer-look';

export interface AvailableOffersSheetProps {
  open: boolean;
  offers: ApplicableOffer[];
  appliedOfferId?: string;
  onClose: () => void;
  onApply: (offer: ApplicableOffer) => void;
  onRemove: () => void;
}

function OfferRow({ offer, applied, onApply, onRemove }: { offer: ApplicableOffer; applied: boolean; onApply: () => void; onRemove: () => void }) {
  return (
    <li className="flex items-start gap-3 rounded-md border p-3" data-testid="available-offer">
      <OfferIcon type={offer.offer.offerType} />
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-2">
          <span className="font-medium">{offer.offer.name}</span>
          {applied && <Badge>Applied</Badge>}
        </div>
        {offer.offer.description && <p className="line-clamp-2 text-sm text-muted-foreground">{offer.offer.description}</p>}
        <div className="mt-1 flex items-center gap-2 text-xs">
          <span className="text-muted-foreground">{offerTypeLabel(offer.offer.offerType)}</span>
          <span className="font-semibold text-emerald-700 dark:text-emerald-300">Save {formatCurrency(offer.calculatedDiscount)}</span>
        </div>
      </div>
      <Button variant={applied ? 'outline' : 'default'} className="h-11" onClick={applied ? onRemove : onApply}>
        {applied ? 'Remove' : 'Apply'}
      </Button>
    </li>
  );
}

export function AvailableOffersSheet({ open, offers, appliedOfferId, onClose, onApply, onRemove }: AvailableOffersSheetProps) {
  const sorted = byDiscount(offers);
  const [best, ...others] = sorted;
  const row = (o: ApplicableOffer) => (
    <OfferRow
      key={o.offer.id}
      offer={o}
      applied={o.offer.id === appliedOfferId}
      onApply={() => {
        onApply(o);
        onClose();
      }}
      onRemove={onRemove}
    />
  );
  return (
    <Sheet open={open} onOpenChange={(o) => !o && onClose()}>
      <SheetContent side="right" className="flex w-full flex-col sm:max-w-md" data-testid="available-offers">
        <SheetTitle>Available Offers</SheetTitle>
        <SheetDescription className="sr-only">Offers that fit the current cart</SheetDescription>
        {sorted.length === 0 ? (
          <div className="py-10 text-center">
            <p className="font-medium">No offers available for your current cart.</p>
            <p className="text-sm text-muted-foreground">Add more items or try different combinations.</p>
          </div>
        ) : (
          <div className="min-h-0 flex-1 space-y-4 overflow-y-auto">
            <section>
              <h3 className="mb-2 text-sm font-semibold">Best Offer</h3>
              <ul>{row(best)}</ul>
            </section>
            {others.length > 0 && (
              <section>
                <h3 className="mb-2 text-sm font-semibold">Other Offers</h3>
                <ul className="space-y-2">{others.map(row)}</ul>
              </section>
            )}
            <p className="text-xs text-muted-foreground">Only one offer can be applied at a time. The best offer is recommended.</p>
          </div>
        )}
      </SheetContent>
    </Sheet>
  );
}
