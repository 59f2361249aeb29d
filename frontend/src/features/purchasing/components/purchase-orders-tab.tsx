// The "Purchase Orders" tab: the orders by status, searched and bounded by dates, each opened in
// a detail dialog where a draft gets its lines and is submitted, goods are received into a
// location, a short delivery is closed, and a receipt is reversed with the manager PIN.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorLine, Field, InlineForm, NamedOptions, selectClass } from '@/components/ui/field';
import { Check, Plus, RefreshCw, Trash2 } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { PrintPreviewDialog } from '@/components/ui/print-preview-dialog';
import { useAuthStore } from '@/lib/auth/auth-store';
import type { PurchaseOrder, PurchaseOrderDetail, PurchaseOrderItem } from '@/lib/bindings';
import { counted, formatContext, formatCurrency, formatDate, localDateKey } from '@/lib/format';
import { newId } from '@/lib/ids';
import { notify } from '@/lib/notify';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { useSettings } from '@/lib/settings';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { purchaseOrderApi, purchasingKeys } from '../api';
import { usePurchaseOrders, useSuppliers } from '../hooks/use-purchasing-lists';
import { lineTaxRates, receiptProgress, visibleOrders } from '../purchase-order-rules';

/** What the order screens pick from that the stock feature holds: the app lends these. */
export interface StockLookups {
  stockItems: { id: string; name: string; unit: string }[];
  locations: { id: string; name: string }[];
  /** The active units' symbols, for a stock item made from the line form. */
  units: string[];
  /** Makes a stock item (the stock feature's command); absent, the line form offers none. */
  createItem?: (input: { name: string; sku?: string; unit: string; minimumStock: number; costPerUnit: number }) => Promise<{ id: string; name: string }>;
  /** Makes a unit for that stock item (the stock feature's command); absent, none is offered. */
  createUnit?: (input: { name: string; symbol: string; category: string }) => Promise<{ symbol: string }>;
}

const STATUSES = ['all', 'draft', 'submitted', 'partial', 'received', 'cancelled'] as const;
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const STATUS_TONE: Record<string, string> = {
  draft: 'bg-gray-200 text-gray-800',
  submitted: 'bg-blue-100 text-blue-800',
  partial: 'bg-orange-100 text-orange-800',
  received: 'bg-green-100 text-green-800',
  cancelled: 'bg-red-100 text-red-800',
};
const SHORTAGE_REASONS = ['Supplier unable to fulfill', 'Items damaged in transit', 'Items lost in transit', 'Order cancelled by supplier', 'Quality issues - rejected', 'Other'];

const because = (e: unknown) => ({ description: errorMessage(e) || 'Unknown error' });

/**
 * Focus moved a moment after the change that calls for it, once the field it goes to has been
 * drawn; a move still pending when the form goes away is dropped.
 */
function useFocusSoon() {
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  return useCallback((target: RefObject<HTMLElement | null>, ms: number) => {
    // Only if nobody has moved the focus since: a quick hand (or a slow machine) already in the
    // next field would otherwise have what it types land in this one.
    const from = document.activeElement;
    timers.current.push(
      setTimeout(() => {
        if (document.activeElement === from) target.current?.focus();
      }, ms),
    );
  }, []);
}
const UNIT_CATEGORIES = [
  ['weight', 'Weight'],
  ['volume', 'Volume'],
  ['count', 'Count'],
  ['other', 'Other'],
] as const;
const dateOnly = (text: string) => formatDate(text.slice(0, 10) + 'T00:00:00');

function useOrderChange<V, R>(call: (v: V) => Promise<R>, stock = false) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: call,
    onSuccess: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: purchasingKeys.purchaseOrders }),
        // A receipt or its reversal moves stock: the stock screens read again.
        ...(stock ? [QUERY_ROOTS.inventory, QUERY_ROOTS.locationStock].map((root) => queryClient.invalidateQueries({ queryKey: [root] })) : []),
      ]),
  });
}

function StatusBadge({ status }: { status: string }) {
  return <span className={mergeClasses('rounded-full px-2 py-0.5 text-xs font-medium', STATUS_TONE[status])}>{capital(status)}</span>;
}

function CreateOrderDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const suppliers = useSuppliers(undefined, open);
  const [supplierId, setSupplierId] = useState('');
  const [orderDate, setOrderDate] = useState(localDateKey());
  const [expected, setExpected] = useState('');
  const [notes, setNotes] = useState('');
  const [error, setError] = useState<string>();
  const create = useOrderChange((input: Parameters<typeof purchaseOrderApi.createPurchaseOrder>[0]) => purchaseOrderApi.createPurchaseOrder(input));
  const reset = () => {
    setSupplierId('');
    setOrderDate(localDateKey());
    setExpected('');
    setNotes('');
    setError(undefined);
  };
  const close = () => {
    reset();
    onClose();
  };
  const submit = async () => {
    setError(undefined);
    if (!supplierId) return setError('Please select a supplier');
    try {
      const po = await create.mutateAsync({
        supplierId,
        orderDate: `${orderDate} 00:00:00`,
        expectedDate: expected ? `${expected} 00:00:00` : undefined,
        notes: notes.trim() || undefined,
      });
      notify.success(`Purchase order ${po.poNumber} created`);
      close();
    } catch (e) {
      const text = errorMessage(e) || 'Failed to create purchase order';
      setError(text);
      notify.error('Failed to create order', { description: text });
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Create Purchase Order</DialogTitle>
          <DialogDescription className="sr-only">A new draft order for one supplier</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void submit()} onCancel={close} submitLabel={create.isPending ? 'Creating...' : 'Create Order'} submitDisabled={create.isPending}>
          <Field id="po-supplier" label="Supplier *">
            <select id="po-supplier" className={selectClass} value={supplierId} onChange={(e) => setSupplierId(e.target.value)}>
              <option value="">Select a supplier</option>
              {(suppliers.data ?? [])
                .filter((s) => s.isActive)
                .map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
            </select>
          </Field>
          <Field id="po-date" label="Order Date *">
            <Input id="po-date" type="date" value={orderDate} onChange={(e) => setOrderDate(e.target.value)} />
          </Field>
          <Field id="po-expected" label="Expected Delivery Date">
            <Input id="po-expected" type="date" value={expected} onChange={(e) => setExpected(e.target.value)} />
          </Field>
          <Field id="po-notes" label="Notes">
            <Textarea id="po-notes" rows={2} placeholder="Optional notes..." value={notes} onChange={(e) => setNotes(e.target.value)} />
          </Field>
          <ErrorLine>{error}</ErrorLine>
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function LineForm({ order, stock }: { order: PurchaseOrderDetail; stock: StockLookups }) {
  const [stockItemId, setStockItemId] = useState('');
  const [quantity, setQuantity] = useState('');
  const [cost, setCost] = useState('');
  const settings = useSettings();
  const taxes = lineTaxRates(settings.data);
  const [tax, setTax] = useState(String(taxes.defaultRate));
  const itemField = useRef<HTMLSelectElement>(null);
  const quantityField = useRef<HTMLInputElement>(null);
  const focusSoon = useFocusSoon();
  useEffect(() => focusSoon(itemField, 50), [focusSoon]);
  const queryClient = useQueryClient();
  const add = useMutation({
    mutationFn: (input: Parameters<typeof purchaseOrderApi.addPurchaseOrderItem>[1]) => purchaseOrderApi.addPurchaseOrderItem(order.id, input),
    onSuccess: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: purchasingKeys.purchaseOrder(order.id) }),
        queryClient.invalidateQueries({ queryKey: purchasingKeys.purchaseOrderList(undefined, undefined) }),
      ]),
  });
  const clear = () => {
    setStockItemId('');
    setQuantity('');
    setCost('');
    setTax(String(taxes.defaultRate));
  };
  const chooseItem = (value: string) => {
    if (value === '__new') return setNewItem({ name: '', sku: '', unit: 'kg' });
    setStockItemId(value);
    if (value) focusSoon(quantityField, 50);
  };
  const [newItem, setNewItem] = useState<{ name: string; sku: string; unit: string } | null>(null);
  const [creatingItem, setCreatingItem] = useState(false);
  const createItem = async () => {
    if (!newItem || !stock.createItem) return;
    if (!newItem.name.trim()) return notify.error('Please enter item name');
    setCreatingItem(true);
    try {
      const made = await stock.createItem({ name: newItem.name.trim(), sku: newItem.sku.trim() || undefined, unit: newItem.unit, minimumStock: 0, costPerUnit: Number(cost) || 0 });
      notify.success(`Stock item "${made.name}" created`);
      setStockItemId(made.id);
      setNewItem(null);
      setNewUnit(null);
    } catch (e) {
      notify.error('Failed to create stock item', because(e));
    } finally {
      setCreatingItem(false);
    }
  };
  const [newUnit, setNewUnit] = useState<{ name: string; symbol: string; category: string } | null>(null);
  const [creatingUnit, setCreatingUnit] = useState(false);
  const createUnit = async () => {
    if (!newUnit || !stock.createUnit) return;
    const name = newUnit.name.trim();
    const symbol = newUnit.symbol.trim();
    if (!name || !symbol) return notify.error('Please enter unit name and symbol');
    setCreatingUnit(true);
    try {
      const made = await stock.createUnit({ name, symbol, category: newUnit.category });
      notify.success(`Unit "${made.symbol}" created`);
      setNewItem((item) => item && { ...item, unit: made.symbol });
      setNewUnit(null);
    } catch (e) {
      notify.error('Failed to create unit', because(e));
    } finally {
      setCreatingUnit(false);
    }
  };
  // The units offered: the active ones, and the one chosen even before the list has it (a unit
  // just made, or "kg" on a terminal whose units are not loaded yet).
  const unitChoices = newItem && !stock.units.includes(newItem.unit) ? [newItem.unit, ...stock.units] : stock.units;
  const submit = () => {
    if (!stockItemId || !quantity || !cost) return notify.error('Please fill all fields');
    const existing = order.items.find((i) => i.stockItemId === stockItemId);
    if (existing) {
      notify.error('Item already exists in this order', { description: `"${existing.stockItemName ?? ''}" is already added. Update quantity instead.` });
      return clear();
    }
    add.mutate(
      { stockItemId, orderedQuantity: Number(quantity), unitCost: Number(cost), taxRate: Number(tax) || 0 },
      {
        onSuccess: () => {
          notify.success('Item added to order');
          clear();
          itemField.current?.focus();
        },
        onError: (e) => notify.error('Failed to add item', because(e)),
      },
    );
  };
  return (
    <div
      className="space-y-2 rounded-md border p-3"
      role="group"
      aria-label="Add line"
      onKeyDown={(e) => {
        if (e.key === 'Enter' && !e.shiftKey) {
          e.preventDefault();
          if (stockItemId && quantity && cost) submit();
        }
      }}
    >
      <div className="grid grid-cols-4 gap-2">
        <Field id="line-item" label="Stock Item">
          <select id="line-item" ref={itemField} className={selectClass} value={stockItemId} onChange={(e) => chooseItem(e.target.value)}>
            <option value="">Select item</option>
            {stock.createItem && <option value="__new">+ Create New Item</option>}
            {stock.stockItems.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name} ({s.unit})
              </option>
            ))}
          </select>
        </Field>
        <Field id="line-quantity" label="Quantity">
          <Input id="line-quantity" ref={quantityField} type="number" placeholder="0" value={quantity} onChange={(e) => setQuantity(e.target.value)} />
        </Field>
        <Field id="line-cost" label={`Unit Cost (${formatContext.currencySymbol})`}>
          <Input id="line-cost" type="number" placeholder="0.00" value={cost} onChange={(e) => setCost(e.target.value)} />
        </Field>
        <Field id="line-tax" label="Tax Rate (%)">
          <select id="line-tax" className={selectClass} value={taxes.rates.some((r) => String(r.value) === tax) ? tax : ''} onChange={(e) => setTax(e.target.value)}>
            {!taxes.rates.some((r) => String(r.value) === tax) && <option value="">{tax}%</option>}
            {taxes.rates.map((r) => (
              <option key={r.value} value={String(r.value)}>
                {r.label}
              </option>
            ))}
          </select>
          {taxes.custom && (
            <Input aria-label="Custom rate" type="number" min={0} max={100} step={0.01} className="mt-1" value={tax} onChange={(e) => setTax(e.target.value)} />
          )}
        </Field>
      </div>
      {newItem && (
        <InlineForm
          title="Create New Stock Item"
          className="p-2"
          onCancel={() => {
            setNewItem(null);
            setNewUnit(null);
          }}
        >
          <div className="grid grid-cols-3 gap-2">
            <Field id="new-item-name" label="Item Name *">
              <Input id="new-item-name" autoFocus placeholder="e.g., Tomatoes" value={newItem.name} onChange={(e) => setNewItem({ ...newItem, name: e.target.value })} />
            </Field>
            <Field id="new-item-sku" label="SKU">
              <Input id="new-item-sku" placeholder="e.g., TOM-001" value={newItem.sku} onChange={(e) => setNewItem({ ...newItem, sku: e.target.value })} />
            </Field>
            <Field id="new-item-unit" label="Unit">
              <select
                id="new-item-unit"
                className={selectClass}
                value={newItem.unit}
                onChange={(e) =>
                  e.target.value === '__new' ? setNewUnit({ name: '', symbol: '', category: 'other' }) : setNewItem({ ...newItem, unit: e.target.value })
                }
              >
                {stock.createUnit && <option value="__new">+ New Unit</option>}
                {unitChoices.map((u) => (
                  <option key={u} value={u}>
                    {u}
                  </option>
                ))}
              </select>
            </Field>
          </div>
          {newUnit && (
            <InlineForm title="Create New Unit" className="p-2" onCancel={() => setNewUnit(null)}>
              <div className="grid grid-cols-3 gap-2">
                <Field id="new-unit-name" label="Name *">
                  <Input id="new-unit-name" placeholder="e.g., Kilogram" value={newUnit.name} onChange={(e) => setNewUnit({ ...newUnit, name: e.target.value })} />
                </Field>
                <Field id="new-unit-symbol" label="Symbol *">
                  <Input id="new-unit-symbol" placeholder="e.g., kg" value={newUnit.symbol} onChange={(e) => setNewUnit({ ...newUnit, symbol: e.target.value })} />
                </Field>
                <Field id="new-unit-category" label="Category">
                  <select id="new-unit-category" className={selectClass} value={newUnit.category} onChange={(e) => setNewUnit({ ...newUnit, category: e.target.value })}>
                    {UNIT_CATEGORIES.map(([value, label]) => (
                      <option key={value} value={value}>
                        {label}
                      </option>
                    ))}
                  </select>
                </Field>
              </div>
              <Button className="h-10" disabled={creatingUnit || !newUnit.name || !newUnit.symbol} onClick={() => void createUnit()}>
                {creatingUnit ? 'Creating...' : 'Create & Select Unit'}
              </Button>
            </InlineForm>
          )}
          <Button className="h-10" disabled={creatingItem || !newItem.name.trim()} onClick={() => void createItem()}>
            {creatingItem ? 'Creating...' : 'Create & Select'}
          </Button>
        </InlineForm>
      )}
      <div className="flex items-center justify-between">
        <span className="text-xs text-muted-foreground">Press Enter to add quickly</span>
        <Button className="h-10" disabled={add.isPending} onClick={submit}>
          {add.isPending ? 'Adding...' : 'Add'}
        </Button>
      </div>
    </div>
  );
}

function ReverseDialog({ order, onClose }: { order: PurchaseOrderDetail; onClose: () => void }) {
  const received = order.items.filter((i) => i.receivedQuantity > 0);
  const [quantities, setQuantities] = useState<Record<string, string>>({});
  const [reason, setReason] = useState('');
  const [pin, setPin] = useState('');
  // One key per opening, so that a retry after a failure is known as the same reversal.
  const [idempotencyKey] = useState(() => newId());
  const reverse = useOrderChange(
    (r: { items: { poItemId: string; quantity: number; reason: string }[]; managerPin: string }) => purchaseOrderApi.reversePOReceipt(order.id, r.items, r.managerPin, idempotencyKey),
    true,
  );
  const submit = () => {
    const items = received
      .map((i) => ({ poItemId: i.id, quantity: Math.max(0, Number(quantities[i.id]) || 0), reason: reason.trim() }))
      .filter((i) => i.quantity > 0);
    if (items.length === 0) return notify.error('Select at least one item to reverse');
    if (!reason.trim()) return notify.error('Reason is required');
    if (!pin) return notify.error('Manager PIN is required');
    reverse.mutate(
      { items, managerPin: pin },
      {
        onSuccess: (r) => {
          notify.success(`Reversed ${counted(r.itemsReversed, 'item')} (${counted(r.totalQuantityReversed, 'unit')} total)`);
          onClose();
        },
        onError: (e) => notify.error(errorMessage(e) || 'Failed to reverse receipt'),
      },
    );
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>Reverse Receipt</DialogTitle>
          <DialogDescription>This will reverse the selected quantities and reduce stock accordingly. This cannot be undone.</DialogDescription>
        </DialogHeader>
        {received.length === 0 ? (
          <p className="text-sm text-muted-foreground">No received items to reverse.</p>
        ) : (
          <table className="w-full text-sm">
            <thead>
              <tr className="text-left">
                <th className="p-1">Item</th>
                <th className="p-1">Qty to Reverse</th>
              </tr>
            </thead>
            <tbody>
              {received.map((i) => (
                <tr key={i.id}>
                  <td className="p-1">
                    {i.stockItemName}
                    <div className="text-xs text-muted-foreground">
                      Received: {i.receivedQuantity} {i.stockItemUnit}
                    </div>
                  </td>
                  <td className="p-1">
                    <Input
                      type="number"
                      min={0}
                      max={i.receivedQuantity}
                      step="any"
                      placeholder="0"
                      aria-label={`Qty to reverse of ${i.stockItemName}`}
                      value={quantities[i.id] ?? ''}
                      onChange={(e) => setQuantities((q) => ({ ...q, [i.id]: e.target.value }))}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Field id="reverse-reason" label="Reason for reversal *">
          <Textarea id="reverse-reason" rows={2} placeholder="e.g. Damaged goods, incorrect delivery, quality rejection" value={reason} onChange={(e) => setReason(e.target.value)} />
        </Field>
        <ManagerPinField id="reverse-pin" value={pin} onChange={setPin} />
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" className="h-11" disabled={reverse.isPending || received.length === 0 || pin.length < 4} onClick={submit}>
            {reverse.isPending ? 'Reversing...' : 'Confirm Reversal'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function LineRow({ line, order, receiving, typed, onType }: { line: PurchaseOrderItem; order: PurchaseOrderDetail; receiving: boolean; typed: string; onType: (v: string) => void }) {
  const remaining = line.orderedQuantity - line.receivedQuantity;
  const remove = useOrderChange((id: string) => purchaseOrderApi.removePurchaseOrderItem(id));
  return (
    <li className="flex flex-wrap items-center gap-3 rounded-md border p-2 text-sm" data-testid="po-line">
      <div className="min-w-0 flex-1">
        <div className="font-medium">
          {line.stockItemName ?? 'Unknown Item'}
          {line.stockItemUnit && ` (${line.stockItemUnit})`}
        </div>
        <div className="flex flex-wrap gap-x-3 text-muted-foreground">
          <span>Ordered: {line.orderedQuantity}</span>
          <span className={remaining <= 0 ? 'text-green-700' : 'text-orange-600'}>Received: {line.receivedQuantity}</span>
          {receiving && remaining > 0 && <span>Remaining: {remaining}</span>}
          <span>@ {formatCurrency(line.unitCost)}/unit</span>
        </div>
      </div>
      {receiving &&
        (remaining <= 0 ? (
          <span className="flex items-center gap-1 rounded bg-green-100 px-2 py-1 text-green-800">
            <Check className="h-4 w-4" /> Complete
          </span>
        ) : (
          <Input type="number" min={0} max={remaining} placeholder="Qty" aria-label={`Receive ${line.stockItemName}`} className="w-24" value={typed} onChange={(e) => onType(e.target.value)} />
        ))}
      <span className="w-24 text-right font-medium">{formatCurrency(line.totalCost)}</span>
      {order.status === 'draft' && (
        <Button
          variant="ghost"
          size="icon"
          className="h-10 w-10 text-destructive"
          aria-label={`Remove ${line.stockItemName}`}
          onClick={() => remove.mutate(line.id, { onSuccess: () => notify.success('Item removed'), onError: (e) => notify.error('Failed to remove item', because(e)) })}
        >
          <Trash2 className="h-4 w-4" />
        </Button>
      )}
    </li>
  );
}

function OrderDetailDialog({ id, onClose, stock }: { id: string; onClose: () => void; stock: StockLookups }) {
  const token = useAuthStore((s) => s.token);
  const detail = useQuery({ queryKey: purchasingKeys.purchaseOrder(id), queryFn: () => purchaseOrderApi.getPurchaseOrder(id), enabled: Boolean(token) });
  const [adding, setAdding] = useState(false);
  const [receiving, setReceiving] = useState(false);
  const [locationId, setLocationId] = useState('');
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [shortage, setShortage] = useState(false);
  const [reason, setReason] = useState('');
  const [reversing, setReversing] = useState(false);
  // A draft opens ready for its first line: "Add Item" takes the focus once the dialog has
  // settled, unless the line form was opened first. Once per opening.
  const addItemButton = useRef<HTMLButtonElement>(null);
  const addItemFocused = useRef(false);
  const isDraft = detail.data?.status === 'draft';
  useEffect(() => {
    if (adding) addItemFocused.current = true;
    if (!isDraft || addItemFocused.current) return;
    const timer = setTimeout(() => {
      addItemFocused.current = true;
      addItemButton.current?.focus();
    }, 300);
    return () => clearTimeout(timer);
  }, [isDraft, adding]);
  const receive = useOrderChange(
    ({ items, location }: { items: { itemId: string; receivedQuantity: number }[]; location: string }) =>
      // Each try is a new receipt: a failed one wrote nothing.
      purchaseOrderApi.receivePurchaseOrder(id, items, location, newId()),
    true,
  );
  const close = useOrderChange((why: string) => purchaseOrderApi.closePurchaseOrderWithShortage(id, why));
  const discount = useOrderChange((amount: number) => purchaseOrderApi.updatePurchaseOrder(id, { discountAmount: amount }));
  const [discountText, setDiscountText] = useState<string | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const previewing = useMutation({ mutationFn: () => purchaseOrderApi.previewPurchaseOrder(id) });
  const printing = useMutation({ mutationFn: () => purchaseOrderApi.printPurchaseOrder(id) });
  const order = detail.data;
  if (!order) {
    return (
      <Dialog open onOpenChange={(o) => !o && onClose()}>
        <DialogContent className="max-w-3xl" onOpenAutoFocus={(e) => e.preventDefault()}>
          <DialogHeader>
            <DialogTitle>{detail.isError ? 'Error' : 'Purchase Order'}</DialogTitle>
            <DialogDescription>{detail.isError ? errorMessage(detail.error) || 'Failed to load order details' : 'Loading order details...'}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" className="h-11" onClick={onClose}>
              Close
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    );
  }
  const short = order.items.filter((i) => i.receivedQuantity < i.orderedQuantity);
  const shortValue = short.reduce((sum, i) => sum + (i.orderedQuantity - i.receivedQuantity) * i.unitCost * (1 + i.taxRate / 100), 0);
  const confirmReceipt = () => {
    if (!locationId) return notify.error('Please select a storage location');
    const items = order.items.map((i) => ({ itemId: i.id, receivedQuantity: Number(typed[i.id]) })).filter((i) => i.receivedQuantity > 0);
    if (items.length === 0) return notify.error('Please enter quantities to receive');
    const name = stock.locations.find((l) => l.id === locationId)?.name ?? 'selected location';
    receive.mutate(
      { items, location: locationId },
      {
        onSuccess: () => {
          notify.success('Items received successfully', { description: `Stock added to ${name}` });
          setReceiving(false);
          setTyped({});
          setLocationId('');
        },
        onError: (e) => notify.error('Failed to receive items', because(e)),
      },
    );
  };
  const confirmClose = () => {
    if (!reason) return notify.error('Please enter a reason for the shortage');
    close.mutate(reason.trim(), {
      onSuccess: () => {
        notify.success('Purchase order closed with shortage', { description: `${short.length} item(s) marked as short-delivered` });
        onClose();
      },
      onError: (e) => notify.error('Failed to close order', because(e)),
    });
  };
  const idle = !receiving && !shortage;
  const saveDiscount = () => {
    const amount = Number(discountText) || 0;
    if (amount < 0) return notify.error('Discount cannot be negative');
    discount.mutate(amount, {
      onSuccess: () => {
        notify.success('Discount updated');
        setDiscountText(null);
      },
      onError: (e) => notify.error('Failed to update discount', because(e)),
    });
  };
  const showPreview = () =>
    previewing.mutate(undefined, { onSuccess: (text) => setPreview(text), onError: (e) => notify.error(errorMessage(e) || 'Failed to generate preview') });
  const print = () =>
    printing.mutate(undefined, {
      onSuccess: (r) => (r.success ? notify.success('Purchase order sent to printer') : notify.error(r.error || 'Failed to print')),
      onError: (e) => notify.error(errorMessage(e) || 'Failed to print'),
    });
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-3xl overflow-y-auto" onOpenAutoFocus={(e) => e.preventDefault()}>
        <DialogHeader>
          <DialogTitle>Purchase Order: {order.poNumber}</DialogTitle>
          <DialogDescription asChild>
            <div className="flex flex-wrap gap-x-4 text-sm text-foreground">
              <span>Supplier: {order.supplierName ?? 'N/A'}</span>
              <span>Status: {capital(order.status)}</span>
              <span>Order Date: {dateOnly(order.orderDate)}</span>
              {order.expectedDate && <span>Expected: {dateOnly(order.expectedDate)}</span>}
            </div>
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-2">
          <div className="flex items-center justify-between">
            <h3 className="font-semibold">Items</h3>
            {order.status === 'draft' && (
              <Button ref={addItemButton} variant="outline" className="h-10" onClick={() => setAdding((a) => !a)}>
                <Plus className="h-4 w-4" /> Add Item
              </Button>
            )}
          </div>
          {adding && order.status === 'draft' && <LineForm order={order} stock={stock} />}
          {order.items.length === 0 ? (
            <p className="text-sm text-muted-foreground">No items added yet</p>
          ) : (
            <ul className="space-y-1">
              {order.items.map((line) => (
                <LineRow key={line.id} line={line} order={order} receiving={receiving} typed={typed[line.id] ?? ''} onType={(v) => setTyped((t) => ({ ...t, [line.id]: v }))} />
              ))}
            </ul>
          )}
        </div>
        {receiving && (
          <div
            className="space-y-2 rounded-md border p-3"
            role="group"
            aria-label="Receive to Location"
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.shiftKey && locationId) {
                e.preventDefault();
                confirmReceipt();
              }
            }}
          >
            <div className="flex items-center justify-between">
              <label htmlFor="receive-location" className="text-sm font-medium">
                Receive to Location *
              </label>
              <div className="flex gap-2">
                <Button
                  variant="outline"
                  className="h-9"
                  onClick={() => {
                    setTyped(Object.fromEntries(order.items.map((i) => [i.id, i.orderedQuantity > i.receivedQuantity ? String(i.orderedQuantity - i.receivedQuantity) : ''])));
                    notify.success('All remaining quantities filled');
                  }}
                >
                  Receive All
                </Button>
                <Button variant="outline" className="h-9" onClick={() => setTyped({})}>
                  Clear
                </Button>
              </div>
            </div>
            <select id="receive-location" className={selectClass} value={locationId} onChange={(e) => setLocationId(e.target.value)}>
              <NamedOptions items={stock.locations} placeholder="Select storage location" />
            </select>
            <p className="text-xs text-muted-foreground">Press Enter to confirm receipt after selecting location and quantities.</p>
          </div>
        )}
        {shortage && (
          <div className="space-y-2 rounded-md border border-red-300 p-3" role="group" aria-label="Close Purchase Order with Shortage">
            <p className="font-medium">Close Purchase Order with Shortage</p>
            <p className="text-sm">The following items will be marked as short-delivered and the order will be closed:</p>
            <ul className="text-sm">
              {short.map((i) => (
                <li key={i.id}>
                  {i.stockItemName} — Short: {i.orderedQuantity - i.receivedQuantity} {i.stockItemUnit}
                </li>
              ))}
            </ul>
            <p className="text-sm font-medium">Shortage Credit Value: {formatCurrency(shortValue)}</p>
            <Field id="shortage-reason" label="Reason for shortage *">
              <select id="shortage-reason" className={selectClass} value={reason} onChange={(e) => setReason(e.target.value)}>
                <option value="" disabled>
                  Select reason
                </option>
                {SHORTAGE_REASONS.map((r) => (
                  <option key={r} value={r}>
                    {r}
                  </option>
                ))}
              </select>
            </Field>
            <div className="flex justify-end gap-2">
              <Button
                variant="outline"
                className="h-10"
                onClick={() => {
                  setShortage(false);
                  setReason('');
                }}
              >
                Cancel
              </Button>
              <Button variant="destructive" className="h-10" disabled={close.isPending || !reason} onClick={confirmClose}>
                {close.isPending ? 'Closing...' : 'Confirm Close PO'}
              </Button>
            </div>
          </div>
        )}
        <dl className="ml-auto grid w-64 grid-cols-2 gap-1 text-sm" data-testid="po-totals">
          <dt>Subtotal</dt>
          <dd className="text-right">{formatCurrency(order.subtotal)}</dd>
          <dt>Tax</dt>
          <dd className="text-right">{formatCurrency(order.taxAmount)}</dd>
          <dt>Discount</dt>
          <dd className="text-right">
            {discountText !== null ? (
              <span className="flex items-center justify-end gap-1">
                <Input aria-label="Discount" type="number" min={0} className="h-8 w-20" value={discountText} onChange={(e) => setDiscountText(e.target.value)} />
                <Button size="sm" className="h-8" disabled={discount.isPending} onClick={saveDiscount}>
                  Save
                </Button>
                <Button size="sm" variant="ghost" className="h-8" aria-label="Close discount editor" onClick={() => setDiscountText(null)}>
                  ✕
                </Button>
              </span>
            ) : order.status === 'draft' ? (
              <button type="button" className="underline" onClick={() => setDiscountText(String(order.discountAmount))}>
                -{formatCurrency(order.discountAmount)}
              </button>
            ) : (
              `-${formatCurrency(order.discountAmount)}`
            )}
          </dd>
          {order.shortageAmount > 0 && (
            <>
              <dt>Shortage (Credit)</dt>
              <dd className="text-right">-{formatCurrency(order.shortageAmount)}</dd>
            </>
          )}
          <dt className="font-semibold">Total</dt>
          <dd className="text-right font-semibold">{formatCurrency(order.total)}</dd>
          {order.shortageAmount > 0 && (
            <>
              <dt>Payable</dt>
              <dd className="text-right">{formatCurrency(order.total - order.shortageAmount)}</dd>
            </>
          )}
        </dl>
        <DialogFooter className="flex-wrap gap-2">
          <Button variant="outline" className="h-11" onClick={onClose}>
            Close
          </Button>
          {idle && order.status !== 'cancelled' && (
            <>
              <Button variant="outline" className="h-11" disabled={previewing.isPending} onClick={showPreview}>
                {previewing.isPending ? 'Loading...' : 'Preview'}
              </Button>
              <Button variant="outline" className="h-11" disabled={printing.isPending} onClick={print}>
                {printing.isPending ? 'Printing...' : 'Print'}
              </Button>
            </>
          )}
          {idle && (order.status === 'partial' || order.status === 'received') && (
            <Button variant="outline" className="h-11" onClick={() => setReversing(true)}>
              Reverse Receipt
            </Button>
          )}
          {idle && (order.status === 'submitted' || order.status === 'partial') && (
            <Button className="h-11" onClick={() => setReceiving(true)}>
              Receive Items
            </Button>
          )}
          {idle && order.status === 'partial' && short.length > 0 && (
            <Button variant="destructive" className="h-11" onClick={() => setShortage(true)}>
              Close PO with Shortage
            </Button>
          )}
          {receiving && (
            <>
              <Button variant="outline" className="h-11" onClick={() => setReceiving(false)}>
                Cancel
              </Button>
              <Button className="h-11" disabled={receive.isPending} onClick={confirmReceipt}>
                {receive.isPending ? 'Receiving...' : 'Confirm Receipt'}
              </Button>
            </>
          )}
        </DialogFooter>
        {reversing && <ReverseDialog order={order} onClose={() => setReversing(false)} />}
        <PrintPreviewDialog open={preview !== null} onClose={() => setPreview(null)} title="Purchase Order Preview" content={preview ?? ''} onPrint={print} printing={printing.isPending} keepLines />
      </DialogContent>
    </Dialog>
  );
}

function OrderRow({ po, onOpen, onDelete }: { po: PurchaseOrder; onOpen: () => void; onDelete: () => void }) {
  const submit = useOrderChange((id: string) => purchaseOrderApi.submitPurchaseOrder(id));
  const cancel = useOrderChange((id: string) => purchaseOrderApi.cancelPurchaseOrder(id));
  const tracked = ['submitted', 'partial', 'received'].includes(po.status) && po.totalOrdered > 0;
  const received = receiptProgress(po);
  const progress = { done: 'text-green-700', partial: 'text-orange-600', none: 'text-muted-foreground' }[received.tone];
  const stop = (e: React.MouseEvent) => e.stopPropagation();
  return (
    <li
      className={mergeClasses('flex cursor-pointer flex-wrap items-center gap-3 rounded-lg border p-3 hover:bg-muted/50', po.status === 'draft' && 'border-dashed')}
      data-testid="po-row"
      onClick={onOpen}
    >
      <div className="min-w-0 flex-1 space-y-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-semibold">{po.poNumber}</span>
          <StatusBadge status={po.status} />
          {po.notes?.includes('[AUTO-REORDER]') && <Badge className="bg-blue-600">AUTO</Badge>}
        </div>
        <div className="flex flex-wrap gap-x-3 text-sm text-muted-foreground">
          {po.supplierName && <span>Supplier: {po.supplierName}</span>}
          <span>Ordered: {dateOnly(po.orderDate)}</span>
          {po.expectedDate && <span>Expected: {dateOnly(po.expectedDate)}</span>}
          <span>Total: {formatCurrency(po.total)}</span>
          {tracked && (
            <span className={progress} data-testid="po-received">
              {received.text}
            </span>
          )}
        </div>
      </div>
      <div className="flex gap-2" onClick={stop}>
        {po.status === 'draft' && (
          <>
            <Button
              variant="outline"
              className="h-10"
              disabled={submit.isPending}
              onClick={() => submit.mutate(po.id, { onSuccess: () => notify.success('Purchase order submitted'), onError: (e) => notify.error('Failed to submit order', because(e)) })}
            >
              Submit
            </Button>
            <Button variant="outline" className="h-10 text-destructive" onClick={onDelete}>
              Delete
            </Button>
          </>
        )}
        {po.status === 'submitted' && (
          <Button
            variant="outline"
            className="h-10"
            onClick={() => cancel.mutate(po.id, { onSuccess: () => notify.success('Purchase order cancelled'), onError: (e) => notify.error('Failed to cancel order', because(e)) })}
          >
            Cancel
          </Button>
        )}
      </div>
    </li>
  );
}

export function PurchaseOrdersTab({ stock }: { stock: StockLookups }) {
  const [status, setStatus] = useState<(typeof STATUSES)[number]>('all');
  const [search, setSearch] = useState('');
  const [from, setFrom] = useState(localDateKey());
  const [to, setTo] = useState(localDateKey());
  const [creating, setCreating] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<PurchaseOrder | null>(null);
  const orders = usePurchaseOrders(status === 'all' ? undefined : status);
  const token = useAuthStore((s) => s.token);
  const primary = useQuery({ queryKey: purchasingKeys.isPrimary, queryFn: () => purchaseOrderApi.isPrimary(), staleTime: 60_000, enabled: Boolean(token) });
  const queryClient = useQueryClient();
  const refresh = useMutation({
    mutationFn: () => purchaseOrderApi.syncPurchaseData(),
    onSuccess: () => {
      notify.success('Purchase data refreshed');
      return queryClient.invalidateQueries({ queryKey: purchasingKeys.purchaseOrders });
    },
    onError: (e) => notify.error(`Failed to refresh: ${errorMessage(e)}`),
  });
  const remove = useOrderChange((id: string) => purchaseOrderApi.deletePurchaseOrder(id));
  const shown = useMemo(() => visibleOrders(orders.data ?? [], search, from, to), [orders.data, search, from, to]);
  const filtering = Boolean(search.trim() || from || to);
  return (
    <div className="space-y-3 p-4" data-testid="purchase-orders-tab">
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex flex-wrap gap-1" role="group" aria-label="Order status">
          {STATUSES.map((s) => (
            <Button key={s} variant={status === s ? 'default' : 'outline'} className="h-10" aria-pressed={status === s} onClick={() => setStatus(s)}>
              {capital(s)}
            </Button>
          ))}
        </div>
        {primary.data === false ? (
          <Button variant="outline" className="ml-auto h-11" disabled={refresh.isPending} onClick={() => refresh.mutate()}>
            <RefreshCw className={mergeClasses('h-4 w-4', refresh.isPending && 'animate-spin')} /> Refresh
          </Button>
        ) : (
          <Button className="ml-auto h-11" onClick={() => setCreating(true)}>
            <Plus className="h-4 w-4" /> New Order
          </Button>
        )}
      </div>
      {primary.data === false && <p className="text-sm text-muted-foreground">View only — purchase orders are managed on the Primary terminal</p>}
      <div className="flex flex-wrap items-center gap-2">
        <Input className="h-11 max-w-xs" placeholder="Search PO# or supplier..." aria-label="Search PO# or supplier..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <label className="flex items-center gap-1 text-sm">
          From:
          <Input type="date" className="h-11 w-40" aria-label="From:" value={from} onChange={(e) => setFrom(e.target.value)} />
        </label>
        <label className="flex items-center gap-1 text-sm">
          To:
          <Input type="date" className="h-11 w-40" aria-label="To:" value={to} onChange={(e) => setTo(e.target.value)} />
        </label>
        <span className="text-xs text-muted-foreground">(dates filter completed orders only)</span>
        {filtering && (
          <Button
            variant="outline"
            className="h-11"
            onClick={() => {
              setSearch('');
              setFrom('');
              setTo('');
            }}
          >
            Clear
          </Button>
        )}
        <span className="ml-auto text-sm text-muted-foreground">{counted(shown.length, 'order')}</span>
      </div>
      {orders.isLoading ? (
        <p className="text-muted-foreground">Loading purchase orders...</p>
      ) : orders.isError ? (
        <p className="text-destructive">Failed to load purchase orders: {errorMessage(orders.error)}</p>
      ) : shown.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">{filtering ? 'No purchase orders match your filters.' : 'No purchase orders found. Create your first order to get started.'}</p>
      ) : (
        <ul className="space-y-2">
          {shown.map((po) => (
            <OrderRow key={po.id} po={po} onOpen={() => setOpenId(po.id)} onDelete={() => setDeleting(po)} />
          ))}
        </ul>
      )}
      <CreateOrderDialog open={creating} onClose={() => setCreating(false)} />
      {openId && <OrderDetailDialog id={openId} onClose={() => setOpenId(null)} stock={stock} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title="Delete Purchase Order"
        description={`Are you sure you want to delete ${deleting?.poNumber ?? ''}?`}
        confirmText="Delete"
        variant="destructive"
        loading={remove.isPending}
        onConfirm={() => {
          const po = deleting;
          if (!po) return;
          remove.mutate(po.id, {
            onSuccess: () => {
              notify.success('Purchase order deleted');
              setDeleting(null);
            },
            onError: (e) => notify.error('Failed to delete order', because(e)),
          });
        }}
      />
    </div>
  );
}
