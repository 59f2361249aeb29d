// Finding the bill's customer by phone or name, or adding a new one, inside the customer step.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { tillApi } from './api';
import type { SelectedCustomer } from './stores/cart-store';
import type { CustomerSummary } from '@/lib/bindings';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { useDebouncedValue } from '@/lib/use-debounced-value';
import { counted } from '@/lib/format';
import { messageOf } from './payment-dialog';

const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm';

const TIER_COLOURS: Record<string, string> = {
  gold: 'bg-yellow-400 text-black',
  silver: 'bg-slate-300 text-black',
  platinum: 'bg-violet-600 text-white',
};

export function TierBadge({ tier }: { tier?: string }) {
  if (!tier) return null;
  const name = tier.charAt(0).toUpperCase() + tier.slice(1);
  return <span className={`rounded px-1.5 text-xs font-semibold ${TIER_COLOURS[tier.toLowerCase()] ?? 'bg-muted text-foreground'}`}>{name}</span>;
}

const asSelected = (c: Pick<CustomerSummary, 'id' | 'name' | 'phone' | 'totalOrders' | 'loyaltyTier'>): SelectedCustomer => ({
  id: c.id,
  name: c.name,
  phone: c.phone,
  totalOrders: c.totalOrders,
  loyaltyTier: c.loyaltyTier,
});

export function CustomerSearch({ onSelect, onCreatingChange }: { onSelect: (c: SelectedCustomer) => void; onCreatingChange?: (open: boolean) => void }) {
  const [text, setText] = useState('');
  const [creating, setCreating] = useState(false);
  const query = useDebouncedValue(text.trim(), 300);
  const results = useQuery({
    queryKey: [QUERY_ROOTS.customers, 'search', query],
    queryFn: () => tillApi.searchCustomers(query),
    enabled: query.length >= 2,
    staleTime: 30_000,
  });
  const openCreate = (open: boolean) => {
    setCreating(open);
    onCreatingChange?.(open);
  };
  const list = query.length >= 2 ? (results.data ?? []) : [];

  return (
    <div className="space-y-2" data-testid="customer-search">
      <div className="flex gap-2">
        <input
          aria-label="Search customers"
          value={text}
          onChange={(e) => setText(e.target.value)}
          placeholder="Search by phone or name..."
          className={fieldClass}
          // Enter chooses the only match instead of passing the step without it.
          onKeyDown={(e) => {
            if (e.key === 'Enter' && list.length === 1) {
              e.preventDefault();
              e.stopPropagation();
              onSelect(asSelected(list[0]));
            }
          }}
        />
        <Button variant="outline" className="h-11 shrink-0" onClick={() => openCreate(true)}>
          New Customer
        </Button>
      </div>
      {query.length >= 2 && results.isSuccess && list.length === 0 && <p className="text-sm text-muted-foreground">No customers found</p>}
      {results.isError && <ErrorBox>{messageOf(results.error) || 'Failed to search customers'}</ErrorBox>}
      {list.length > 0 && (
        <ul className="max-h-56 space-y-1 overflow-y-auto">
          {list.map((c) => (
            <li key={c.id}>
              <button type="button" onClick={() => onSelect(asSelected(c))} className="flex min-h-12 w-full items-center justify-between rounded-md border px-3 py-1 text-left text-sm hover:bg-accent">
                <span>
                  <span className="font-medium">{c.name}</span> <TierBadge tier={c.loyaltyTier} />
                  <span className="block text-muted-foreground">{c.phone}</span>
                </span>
                <span className="text-xs text-muted-foreground">{counted(c.totalOrders, 'order')}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <NewCustomerDialog
        open={creating}
        initial={text.trim()}
        onClose={() => openCreate(false)}
        onCreated={(c) => {
          openCreate(false);
          onSelect(asSelected(c));
        }}
      />
    </div>
  );
}

function NewCustomerDialog({ open, initial, onClose, onCreated }: { open: boolean; initial: string; onClose: () => void; onCreated: (c: CustomerSummary) => void }) {
  const queryClient = useQueryClient();
  const [phone, setPhone] = useState('');
  const [name, setName] = useState('');
  const [error, setError] = useState<string>();
  const [busy, setBusy] = useState(false);
  const [wasOpen, setWasOpen] = useState(false);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      // What was typed in the search starts the matching field.
      setPhone(/^\d+$/.test(initial) ? initial : '');
      setName(/^\d+$/.test(initial) ? '' : initial);
      setError(undefined);
    }
  }

  const create = async () => {
    if (busy) return;
    setBusy(true);
    setError(undefined);
    try {
      const c = await tillApi.createCustomer({ phone: phone.trim(), name: name.trim() });
      void queryClient.invalidateQueries({ queryKey: [QUERY_ROOTS.customers] });
      onCreated(c);
    } catch (e) {
      setError(messageOf(e) || 'Failed to create customer');
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent
        className="max-w-sm"
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') {
            e.preventDefault();
            void create();
          }
        }}
      >
        <DialogTitle>New Customer</DialogTitle>
        <DialogDescription className="sr-only">Add a customer to the register</DialogDescription>
        <div className="space-y-1">
          <label htmlFor="new-customer-phone" className="text-sm font-medium">
            Phone
          </label>
          <input id="new-customer-phone" inputMode="tel" value={phone} onChange={(e) => setPhone(e.target.value)} placeholder="10-digit phone" className={fieldClass} />
        </div>
        <div className="space-y-1">
          <label htmlFor="new-customer-name" className="text-sm font-medium">
            Name
          </label>
          <input id="new-customer-name" value={name} onChange={(e) => setName(e.target.value)} className={fieldClass} />
        </div>
        {error && <ErrorBox>{error}</ErrorBox>}
        <DialogFooter className="flex-row gap-2">
          <Button variant="outline" size="lg" className="flex-1" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button size="lg" className="flex-1" disabled={busy || !phone.trim() || !name.trim()} onClick={() => void create()}>
            {busy ? 'Saving...' : 'Save Customer'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
