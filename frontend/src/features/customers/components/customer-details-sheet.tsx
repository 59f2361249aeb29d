import { Button } from '@/components/ui/button';
import { Sheet, SheetContent, SheetTitle } from '@/components/ui/sheet';
import { counted, formatCurrencyCompact, formatDate, pointsHeld } from '@/lib/format';
import { useCustomer, useCustomerOrders } from '../hooks/use-customers';
import { lastVisitText } from '../rules';
import { SheetTierBadge } from './tier-badge';

/** "2 hours ago", "3 days ago": the time since a moment in words. */
function timeSince(at: string): string {
  const minutes = Math.floor((Date.now() - new Date(at).getTime()) / 60_000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${counted(minutes, 'minute')} ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${counted(hours, 'hour')} ago`;
  return lastVisitText(at).replace('Yesterday', '1 day ago');
}

function Tile({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="rounded-md border p-3">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="text-lg font-semibold">{children}</div>
    </div>
  );
}

/**
 * A customer's details. `onLoyaltyHistory` opens the loyalty points history where the app
 * provides one; without it the "History" button stays disabled.
 */
export function CustomerDetailsSheet({ customerId, onClose, onLoyaltyHistory }: { customerId: string | null; onClose: () => void; onLoyaltyHistory?: (customerId: string) => void }) {
  const customer = useCustomer(customerId);
  const orders = useCustomerOrders(customerId);
  const c = customer.data;
  return (
    <Sheet open={customerId !== null} onOpenChange={(o) => !o && onClose()}>
      <SheetContent className="w-full overflow-y-auto sm:max-w-md">
        <SheetTitle>Customer Details</SheetTitle>
        {customer.isLoading ? (
          <p className="mt-4 text-muted-foreground">Loading...</p>
        ) : !c ? (
          <p className="mt-4 text-muted-foreground">Customer not found</p>
        ) : (
          <div className="mt-4 space-y-4">
            <div>
              <div className="text-lg font-semibold">{c.name}</div>
              <div className="text-sm text-muted-foreground">+91 {c.phone}</div>
              {c.email && <div className="text-sm text-muted-foreground">{c.email}</div>}
              <div className="mt-1">
                <SheetTierBadge tier={c.loyaltyTier} />
              </div>
            </div>
            <div className="grid grid-cols-2 gap-2">
              <Tile label="Total Orders">{c.totalOrders}</Tile>
              <Tile label="Total Spent">{formatCurrencyCompact(c.totalSpent)}</Tile>
              <Tile label="Loyalty Points">
                <div className="flex items-center justify-between gap-2">
                  {c.loyaltyPoints < 0 ? (
                    <span role="status" className="text-base text-amber-700 dark:text-amber-300">
                      {pointsHeld(c.loyaltyPoints)}
                    </span>
                  ) : (
                    c.loyaltyPoints
                  )}
                  <Button variant="outline" size="sm" disabled={!onLoyaltyHistory} onClick={() => onLoyaltyHistory?.(c.id)}>
                    History
                  </Button>
                </div>
              </Tile>
              <Tile label="Last Order">{c.lastOrderAt ? timeSince(c.lastOrderAt) : 'Never'}</Tile>
            </div>
            <div>
              <div className="mb-2 font-medium">Recent Orders</div>
              {orders.isLoading ? (
                <p className="text-sm text-muted-foreground">Loading...</p>
              ) : (orders.data?.length ?? 0) === 0 ? (
                <p className="text-sm text-muted-foreground">No orders found</p>
              ) : (
                <ul className="divide-y rounded-md border">
                  {orders.data?.map((o) => (
                    <li key={o.id} className="flex items-center justify-between p-2 text-sm">
                      <div>
                        <div className="font-medium">#{o.orderNumber}</div>
                        <div className="text-xs text-muted-foreground">
                          {formatDate(o.createdAt)} • {o.orderType.replace('_', ' ')}
                        </div>
                      </div>
                      <span>{formatCurrencyCompact(o.grandTotal)}</span>
                    </li>
                  ))}
                </ul>
              )}
            </div>
            <div className="border-t pt-3 text-xs text-muted-foreground">
              <div>Customer since {formatDate(c.createdAt)}</div>
              {c.consentMarketing && <div>Opted in for marketing communications</div>}
            </div>
          </div>
        )}
      </SheetContent>
    </Sheet>
  );
}
