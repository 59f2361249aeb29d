// "Credit Statement": a customer's ledger over a period, with the void panel under a row.
import { Fragment, useState } from 'react';
import { Button } from '@/components/ui/button';
import { ArrowDown, ArrowUp, Ban, Printer, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { ManagerPinField } from '@/components/ui/manager-pin-field';
import { Sheet, SheetContent, SheetTitle } from '@/components/ui/sheet';
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from '@/components/ui/table';
import type { CustomerSummary } from '@/lib/bindings';
import { formatCurrency, formatDate } from '@/lib/format';
import { notify } from '@/lib/notify';
import { mergeClasses } from '@/lib/utils';
import { useCreditStatement, useVoidCreditTransaction } from '../hooks/use-credit';
import { isVoided, localDate, pinComplete, voidable } from '../rules';
import type { SettlementCustomer } from '../stores/settlement-store';
import { CustomerSearchBox } from './customer-search-box';

const message = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export function CreditStatementSheet({
  open,
  onOpenChange,
  customer,
  printStatement,
}: {
  open: boolean;
  onOpenChange: (o: boolean) => void;
  customer: SettlementCustomer;
  printStatement: (customerId: string, startDate: string, endDate: string) => Promise<unknown>;
}) {
  const [start, setStart] = useState(() => localDate(30));
  const [end, setEnd] = useState(() => localDate(0));
  const [voiding, setVoiding] = useState<string | null>(null);
  const statement = useCreditStatement(customer.id, start, end);
  const st = statement.data;
  const print = () =>
    printStatement(customer.id, start, end)
      .then(() => notify.success('Statement sent to printer'))
      .catch((e) => notify.error(message(e) || 'Print failed'));
  return (
    <Sheet open={open} onOpenChange={onOpenChange}>
      <SheetContent className="w-full overflow-y-auto sm:max-w-2xl" data-testid="credit-statement">
        <SheetTitle>Credit Statement</SheetTitle>
        <div className="mt-4 flex gap-3">
          <div className="space-y-1">
            <Label htmlFor="statement-from">From</Label>
            <Input id="statement-from" type="date" value={start} onChange={(e) => setStart(e.target.value)} />
          </div>
          <div className="space-y-1">
            <Label htmlFor="statement-to">To</Label>
            <Input id="statement-to" type="date" value={end} onChange={(e) => setEnd(e.target.value)} />
          </div>
        </div>
        {statement.isLoading || !st ? (
          <p className="mt-4 text-muted-foreground">{statement.isError ? message(statement.error) : 'Loading statement...'}</p>
        ) : (
          <div className="mt-4 space-y-4">
            <div>
              <div className="font-medium">{st.customerName}</div>
              <div className="text-sm text-muted-foreground">{st.customerPhone}</div>
            </div>
            <div className="grid grid-cols-2 gap-2 text-sm sm:grid-cols-4">
              <Figure label="Opening Balance">{formatCurrency(st.openingBalance)}</Figure>
              <Figure label="Total Charges (+)">
                <span className="text-red-600">+{formatCurrency(st.totalCharges)}</span>
              </Figure>
              <Figure label="Total Payments (-)">
                <span className="text-green-600">-{formatCurrency(st.totalPayments)}</span>
              </Figure>
              <Figure label="Closing Balance">
                <span className="font-bold text-orange-600">{formatCurrency(st.closingBalance)}</span>
              </Figure>
            </div>
            {st.entries.length === 0 ? (
              <p className="text-muted-foreground">No transactions in this period</p>
            ) : (
              <Table>
                <TableHeader>
                  <TableRow>
                    <TableHead>Date</TableHead>
                    <TableHead>Type</TableHead>
                    <TableHead>Charge</TableHead>
                    <TableHead>Payment</TableHead>
                    <TableHead>Balance</TableHead>
                    <TableHead />
                  </TableRow>
                </TableHeader>
                <TableBody>
                  {st.entries.map((e) => (
                    <Fragment key={e.id}>
                      <TableRow data-testid="statement-row" data-voided={isVoided(e) ? 'true' : undefined} className={mergeClasses(isVoided(e) && 'line-through opacity-50')}>
                        <TableCell>
                          <div>{formatDate(e.date)}</div>
                          {e.orderNumber && <div className="text-xs text-muted-foreground">Order {e.orderNumber}</div>}
                        </TableCell>
                        <TableCell>
                          <span className="inline-flex items-center gap-1 capitalize">
                            {e.chargeAmount ? <ArrowUp className="h-3 w-3 text-red-600" /> : <ArrowDown className="h-3 w-3 text-green-600" />}
                            {e.transactionType}
                          </span>
                        </TableCell>
                        <TableCell>{e.chargeAmount ? formatCurrency(e.chargeAmount) : '-'}</TableCell>
                        <TableCell>{e.paymentAmount ? formatCurrency(e.paymentAmount) : '-'}</TableCell>
                        <TableCell>{formatCurrency(e.balance)}</TableCell>
                        <TableCell>
                          {voidable(e) && (
                            <Button variant="ghost" size="icon" title="Void transaction" aria-label="Void transaction" onClick={() => setVoiding(voiding === e.id ? null : e.id)}>
                              <Ban className="h-4 w-4" />
                            </Button>
                          )}
                        </TableCell>
                      </TableRow>
                      {voiding === e.id && (
                        <TableRow>
                          <TableCell colSpan={6}>
                            <VoidPanel transactionId={e.id} ownCustomerId={customer.id} onDone={() => setVoiding(null)} />
                          </TableCell>
                        </TableRow>
                      )}
                    </Fragment>
                  ))}
                </TableBody>
              </Table>
            )}
            <Button variant="outline" onClick={() => void print()}>
              <Printer className="mr-2 h-4 w-4" />
              Print Statement
            </Button>
          </div>
        )}
      </SheetContent>
    </Sheet>
  );
}

function Figure({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="rounded-md border p-2">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div>{children}</div>
    </div>
  );
}

/** Manager-approved void of one row, optionally moving its amount to another customer. */
function VoidPanel({ transactionId, ownCustomerId, onDone }: { transactionId: string; ownCustomerId: string; onDone: () => void }) {
  const [pin, setPin] = useState('');
  const [reason, setReason] = useState('');
  const [target, setTarget] = useState<CustomerSummary | null>(null);
  const doVoid = useVoidCreditTransaction();
  const ready = pinComplete(pin) && !doVoid.isPending;
  const submit = () => {
    if (!ready) return;
    doVoid.mutate(
      { transactionId, managerPin: pin, ...(reason.trim() ? { reason: reason.trim() } : {}), ...(target ? { redirectCustomerId: target.id } : {}) },
      {
        onSuccess: () => {
          notify.success(target ? `Transaction voided and redirected to ${target.name}` : 'Transaction voided');
          onDone();
        },
        onError: (e) => notify.error(message(e) || 'Void failed'),
      },
    );
  };
  const enter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submit();
    }
  };
  return (
    <div className="space-y-3 rounded-md border bg-muted/40 p-3" data-testid="void-panel">
      <div className="grid gap-3 sm:grid-cols-2">
        <ManagerPinField id="void-pin" label="Manager PIN" value={pin} onChange={setPin} onKeyDown={enter} />
        <div className="space-y-1">
          <Label htmlFor="void-reason">Reason (optional)</Label>
          <Input id="void-reason" value={reason} onChange={(e) => setReason(e.target.value)} onKeyDown={enter} />
        </div>
      </div>
      {target ? (
        <div className="flex items-center justify-between rounded-md border bg-background p-2 text-sm">
          <span>
            Redirect to: <span className="font-medium">{target.name}</span> <span className="text-muted-foreground">{target.phone}</span>
          </span>
          <Button variant="ghost" size="icon" aria-label="Remove redirect customer" onClick={() => setTarget(null)}>
            <X className="h-4 w-4" />
          </Button>
        </div>
      ) : (
        <div className="space-y-1">
          <Label>Redirect to another customer (optional)</Label>
          <CustomerSearchBox exclude={ownCustomerId} placeholder="Search customer (phone/name)..." label="Redirect to another customer (optional)" onPick={setTarget} />
        </div>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onDone}>
          Cancel
        </Button>
        <Button variant="destructive" disabled={!ready} onClick={submit}>
          {doVoid.isPending ? 'Voiding...' : target ? 'Void & Redirect' : 'Confirm Void'}
        </Button>
      </div>
    </div>
  );
}
