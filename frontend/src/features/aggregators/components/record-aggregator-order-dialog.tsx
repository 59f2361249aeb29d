// Recording a platform order read off the platform's own tablet: the dialog only collects what
// the till needs to start an ordinary cart as the platform's, which it links once the order
// exists. Nothing is sent from here, so the dialog cannot fail.
import { useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Input, Textarea } from '@/components/ui/input';
import type { AggregatorMetadata } from '@/lib/till-shapes';
import { mergeClasses } from '@/lib/utils';
import { EMPTY_RECORD_FORM, platformColors, recordMetadata, type RecordForm } from '../order-rules';

export interface RecordAggregatorOrderDialogProps {
  open: boolean;
  onClose: () => void;
  onStartAggregatorOrder: (metadata: AggregatorMetadata) => void;
}

const PLATFORM_CHOICES = [
  { value: 'zomato', label: 'Zomato' },
  { value: 'swiggy', label: 'Swiggy' },
] as const;
const PAYMENT_CHOICES = [
  { value: 'prepaid', label: 'Prepaid (Online)' },
  { value: 'cod', label: 'COD' },
] as const;
const TYPE_CHOICES = [
  { value: 'delivery', label: 'Delivery' },
  { value: 'takeaway', label: 'Takeaway' },
] as const;

function Labelled({ id, label, required, children }: { id: string; label: string; required?: boolean; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
        {required && <span className="ml-0.5 text-red-600" aria-hidden>*</span>}
      </label>
      {children}
    </div>
  );
}

function TextField({ id, label, required, placeholder, value, onChange }: { id: string; label: string; required?: boolean; placeholder: string; value: string; onChange: (value: string) => void }) {
  return (
    <Labelled id={id} label={label} required={required}>
      <Input id={id} className="h-11" placeholder={placeholder} value={value} onChange={(e) => onChange(e.target.value)} />
    </Labelled>
  );
}

function Choices<V extends string>({
  label,
  choices,
  value,
  onChange,
  filled,
  large,
}: {
  label: string;
  choices: readonly { value: V; label: string }[];
  value: V | null;
  onChange: (v: V) => void;
  filled?: (v: V) => string;
  large?: boolean;
}) {
  return (
    <div className="space-y-1.5" role="group" aria-label={label}>
      <div className="text-sm font-medium">
        {label}
        <span className="ml-0.5 text-red-600" aria-hidden>*</span>
      </div>
      <div className="grid grid-cols-2 gap-2">
        {choices.map((c) => {
          const on = value === c.value;
          return (
            <Button
              key={c.value}
              type="button"
              variant={on ? 'default' : 'outline'}
              aria-pressed={on}
              className={mergeClasses(large ? 'h-14 text-base' : 'h-11', on && filled && `${filled(c.value)} text-white hover:opacity-90`)}
              onClick={() => onChange(c.value)}
            >
              {c.label}
            </Button>
          );
        })}
      </div>
    </div>
  );
}

export function RecordAggregatorOrderDialog({ open, onClose, onStartAggregatorOrder }: RecordAggregatorOrderDialogProps) {
  const [form, setForm] = useState<RecordForm>(EMPTY_RECORD_FORM);
  const set = (patch: Partial<RecordForm>) => setForm((f) => ({ ...f, ...patch }));
  const metadata = recordMetadata(form);

  const close = () => {
    setForm(EMPTY_RECORD_FORM);
    onClose();
  };

  const start = () => {
    if (!metadata) return;
    setForm(EMPTY_RECORD_FORM);
    onStartAggregatorOrder(metadata);
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="flex max-h-[90vh] max-w-lg flex-col">
        <DialogHeader>
          <DialogTitle>Record Aggregator Order</DialogTitle>
          <DialogDescription>An order taken on the platform&apos;s tablet, billed here as the platform&apos;s.</DialogDescription>
        </DialogHeader>
        <div className="-mx-1 min-h-0 flex-1 space-y-4 overflow-y-auto px-1">
          <Choices label="Platform" choices={PLATFORM_CHOICES} value={form.platform} onChange={(platform) => set({ platform })} filled={(p) => platformColors[p]} large />
          <TextField
            id="record-platform-order-id"
            label="Platform Order ID"
            required
            placeholder="e.g. ZMT-8841205 (the order ID on the platform's tablet)"
            value={form.platformOrderId}
            onChange={(platformOrderId) => set({ platformOrderId })}
          />
          <TextField
            id="record-platform-order-number"
            label="Platform Order Number"
            required
            placeholder="Display number shown to customer"
            value={form.platformOrderNumber}
            onChange={(platformOrderNumber) => set({ platformOrderNumber })}
          />
          <Choices label="Order Type" choices={TYPE_CHOICES} value={form.orderType} onChange={(orderType) => set({ orderType })} />
          <Choices label="Payment Mode" choices={PAYMENT_CHOICES} value={form.paymentMode} onChange={(paymentMode) => set({ paymentMode })} />
          <div className="grid grid-cols-2 gap-3">
            <TextField id="record-customer-name" label="Customer Name" placeholder="Customer name" value={form.customerName} onChange={(customerName) => set({ customerName })} />
            <TextField id="record-customer-phone" label="Phone" placeholder="10-digit phone" value={form.customerPhone} onChange={(customerPhone) => set({ customerPhone })} />
          </div>
          {form.orderType === 'delivery' && (
            <>
              <Labelled id="record-delivery-address" label="Delivery Address">
                <Textarea
                  id="record-delivery-address"
                  rows={2}
                  placeholder="Full delivery address"
                  value={form.deliveryAddress}
                  onChange={(e) => set({ deliveryAddress: e.target.value })}
                />
              </Labelled>
              <TextField
                id="record-delivery-instructions"
                label="Delivery Instructions"
                placeholder="e.g. Ring the bell, leave at door"
                value={form.deliveryInstructions}
                onChange={(deliveryInstructions) => set({ deliveryInstructions })}
              />
            </>
          )}
          <Labelled id="record-platform-discount" label="Platform Discount">
            <Input
              id="record-platform-discount"
              className="h-11"
              type="number"
              min={0}
              step={0.01}
              placeholder="Discount applied on platform (for records)"
              value={form.platformDiscount}
              onChange={(e) => set({ platformDiscount: e.target.value })}
            />
            <p className="text-xs text-muted-foreground">For audit/reporting only. Does not affect POS pricing.</p>
          </Labelled>
        </div>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={close}>
            Cancel
          </Button>
          <Button className="h-11" disabled={!metadata} onClick={start}>
            Start Order
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
