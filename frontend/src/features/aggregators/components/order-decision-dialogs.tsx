// Accepting a received platform order with a preparation time, or refusing it with a reason.
// Each dialog exists only while its order is selected, so every opening starts clean.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Check, Clock, TriangleAlert } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { Spinner } from '@/components/ui/spinner';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { counted } from '@/lib/format';
import type { AggregatorOrder } from '../api';
import { useAcceptAggregatorOrder, useRejectAggregatorOrder } from '../hooks/aggregator-queries';
import { DEFAULT_PREP_TIME, platformLabel, prepMinutes, prepTimeChoices, rejectionReason, rejectionReasons, shortNumber } from '../order-rules';

interface Props {
  open: boolean;
  onClose: () => void;
  order: AggregatorOrder;
}

function Summary({ rows }: { rows: [string, string | null][] }) {
  const shown = rows.filter(([, value]) => value);
  if (shown.length === 0) return null;
  return (
    <div className="space-y-1 rounded-md bg-muted p-3 text-sm">
      {shown.map(([label, value]) => (
        <p key={label} className="line-clamp-2">
          <span className="font-medium">{label}</span> {value}
        </p>
      ))}
    </div>
  );
}

export function AcceptAggregatorOrderDialog({ open, onClose, order }: Props) {
  const [chosen, setChosen] = useState<number>(DEFAULT_PREP_TIME);
  const [custom, setCustom] = useState(false);
  const [typed, setTyped] = useState('');
  const accept = useAcceptAggregatorOrder();

  const type = (text: string) => {
    setTyped(text);
    setCustom(true);
    const n = Number.parseInt(text, 10);
    if (Number.isFinite(n) && n > 0) setChosen(n);
  };

  const submit = () => {
    const minutes = prepMinutes(custom, typed, chosen);
    if (minutes === null) {
      notify.error('Please enter a valid prep time');
      return;
    }
    accept.mutate(
      { aggregatorOrderId: order.id, prepTimeMinutes: minutes },
      {
        onSuccess: () => {
          notify.success(`Order accepted with ${minutes} minute prep time`);
          onClose();
        },
        onError: (e) => notify.error(`Failed to accept order: ${errorMessage(e)}`),
      },
    );
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Accept Order</DialogTitle>
          <DialogDescription>
            Accept order from {platformLabel(order.platform)} (#{shortNumber(order)})
          </DialogDescription>
        </DialogHeader>
        <Summary rows={[['Customer:', order.customerName], ['Address:', order.deliveryAddress]]} />
        <div className="space-y-3">
          <Label className="flex items-center gap-2">
            <Clock className="h-4 w-4" aria-hidden />
            Preparation Time
          </Label>
          <div className="grid grid-cols-4 gap-2">
            {prepTimeChoices.map((m) => (
              <Button
                key={m}
                type="button"
                variant={!custom && chosen === m ? 'default' : 'outline'}
                aria-pressed={!custom && chosen === m}
                className="h-11"
                onClick={() => {
                  setChosen(m);
                  setCustom(false);
                  setTyped('');
                }}
              >
                {m} min
              </Button>
            ))}
          </div>
          <div className="flex items-center gap-2">
            <span className="text-sm text-muted-foreground">or</span>
            <Input
              type="number"
              min={1}
              max={120}
              placeholder="Custom time"
              aria-label="Custom time"
              className={mergeClasses('h-11', custom && 'ring-2 ring-primary')}
              value={typed}
              onChange={(e) => type(e.target.value)}
            />
            <span className="text-sm text-muted-foreground">min</span>
          </div>
          <p className="text-sm">
            Order will be ready in <span className="font-semibold">{custom && !typed ? '? minutes' : counted(custom ? Number(typed) : chosen, 'minute')}</span>
          </p>
        </div>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button className="h-11 gap-2" disabled={accept.isPending} onClick={submit}>
            {accept.isPending ? <Spinner /> : <Check className="h-4 w-4" aria-hidden />}
            Accept Order
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function RejectAggregatorOrderDialog({ open, onClose, order }: Props) {
  const [value, setValue] = useState('');
  const [otherText, setOtherText] = useState('');
  const reject = useRejectAggregatorOrder();
  const name = platformLabel(order.platform);

  const submit = () => {
    const outcome = rejectionReason(value, otherText);
    if ('problem' in outcome) {
      notify.error(outcome.problem);
      return;
    }
    reject.mutate(
      { platform: order.platform, platformOrderId: order.platformOrderId, reason: outcome.reason, posOrderId: order.orderId },
      {
        onSuccess: () => {
          notify.success('Order rejected successfully');
          onClose();
        },
        onError: (e) => notify.error(`Failed to reject order: ${errorMessage(e)}`),
      },
    );
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <TriangleAlert className="h-5 w-5 text-destructive" aria-hidden />
            Reject Order
          </DialogTitle>
          <DialogDescription>
            Reject order from {name} (#{shortNumber(order)})
          </DialogDescription>
        </DialogHeader>
        <p className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-800 dark:bg-amber-950/40 dark:text-amber-100">
          Rejecting orders may affect your restaurant&apos;s rating on {name}. Only reject if absolutely necessary.
        </p>
        <Summary rows={[['Customer:', order.customerName], ['Phone:', order.customerPhone]]} />
        <div className="space-y-2">
          <Label id="reject-reason-label">Rejection Reason</Label>
          <Select value={value} onValueChange={setValue}>
            <SelectTrigger className="h-11" aria-labelledby="reject-reason-label">
              <SelectValue placeholder="Select a reason" />
            </SelectTrigger>
            <SelectContent>
              {rejectionReasons.map((r) => (
                <SelectItem key={r.value} value={r.value} className="min-h-11">
                  {r.label}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
        {value === 'other' && (
          <div className="space-y-2">
            <Label htmlFor="reject-other">Specify Reason</Label>
            <Textarea
              id="reject-other"
              rows={3}
              placeholder="Enter the reason for rejecting this order..."
              value={otherText}
              onChange={(e) => setOtherText(e.target.value)}
            />
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" className="h-11 gap-2" disabled={!value || reject.isPending} onClick={submit}>
            {reject.isPending && <Spinner />}
            Reject Order
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
