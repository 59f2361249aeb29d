// The floor's dialogs: adding, editing and deleting a table, and the operations of a
// running table (merge, split, transfer, covers, notes). Each shows the back end's refusal
// as it is and leaves every view to read again after a change.
import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { ErrorBox } from '@/components/ui/error-box';
import { Spinner } from '@/components/ui/spinner';
import type { TableStatusView } from '@/lib/bindings';
import { formatCurrency, formatCurrencyCompact } from '@/lib/format';
import { QUERY_ROOTS } from '@/lib/query-keys';
import { RefusalOrTakeOver } from '@/lib/table-take-over';
import { mergeClasses } from '@/lib/utils';
import { tableApi } from '../api';
import { useAvailableTables, useInvalidateTables, useSections, useTableList } from '../hooks/use-tables';
import { coversError, tableFormError } from '../table-rules';
import type { TableOrders } from '../table-orders';
import type { TableAction } from './table-grid';
import { codeWords } from '@/lib/readable';

export const fieldClass = 'h-11 w-full rounded-md border bg-background px-3 text-sm disabled:opacity-60';
const NEW_SECTION = '__new__';
const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === 'string' ? e : String((e as { message?: string })?.message ?? e));
const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

function Field({ id, label, children }: { id: string; label: string; children: ReactNode }) {
  return (
    <div className="space-y-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children}
    </div>
  );
}

function useSectionChoices() {
  const summaries = useSections().data ?? [];
  return [...new Set([...summaries.map((s) => s.section), 'main', 'outdoor', 'patio'])];
}

function TableFields({ prefix, form, set, disabled }: { prefix: string; form: TableForm; set: (f: TableForm) => void; disabled?: boolean }) {
  const choices = useSectionChoices();
  return (
    <div className="space-y-3">
      <Field id={`${prefix}-number`} label="Table Number">
        <input id={`${prefix}-number`} autoFocus disabled={disabled} className={fieldClass} placeholder="e.g., T1, A1, 101" value={form.number} onChange={(e) => set({ ...form, number: e.target.value })} />
      </Field>
      <Field id={`${prefix}-section`} label="Section">
        <select id={`${prefix}-section`} disabled={disabled} className={fieldClass} value={form.section} onChange={(e) => set({ ...form, section: e.target.value })}>
          {choices.map((s) => (
            <option key={s} value={s}>
              {capital(s)}
            </option>
          ))}
          <option value={NEW_SECTION}>+ New Section</option>
        </select>
        {form.section === NEW_SECTION && (
          <input aria-label="New section name" disabled={disabled} className={fieldClass} placeholder="Enter new section name" value={form.newSection} onChange={(e) => set({ ...form, newSection: e.target.value })} />
        )}
      </Field>
      <Field id={`${prefix}-capacity`} label="Capacity (seats)">
        <input id={`${prefix}-capacity`} type="number" min={1} max={50} disabled={disabled} className={fieldClass} value={form.capacity} onChange={(e) => set({ ...form, capacity: e.target.value })} />
      </Field>
    </div>
  );
}

interface TableForm {
  number: string;
  section: string;
  newSection: string;
  capacity: string;
}
const START: TableForm = { number: '', section: 'main', newSection: '', capacity: '4' };
const sectionOf = (f: TableForm) => (f.section === NEW_SECTION ? f.newSection.trim() : f.section);

export function AddTableDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [form, setForm] = useState(START);
  const close = () => {
    setForm(START);
    setError(undefined);
    onClose();
  };
  const { busy, error, setError, run } = useRun(close);
  const add = async () => {
    const refusal = tableFormError(form.number, sectionOf(form), form.capacity);
    if (refusal) return setError(refusal);
    await run(() => tableApi.createTable(form.number.trim(), sectionOf(form), Number(form.capacity)));
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && close()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Add New Table</DialogTitle>
          <DialogDescription className="sr-only">A table of the floor</DialogDescription>
        </DialogHeader>
        <TableFields prefix="add-table" form={form} set={setForm} />
        <ErrorBox>{error}</ErrorBox>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={close}>
            Cancel
          </Button>
          <Button className="h-11" disabled={busy} onClick={() => void add()}>
            {busy ? 'Adding...' : 'Add Table'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

export function EditTableDialog({ table, onClose }: { table: TableStatusView | null; onClose: () => void }) {
  const choices = useSectionChoices();
  const [form, setForm] = useState(START);
  const { busy, error, setError, run } = useRun(onClose);
  const [deleting, setDeleting] = useState(false);
  useEffect(() => {
    if (!table) return;
    const known = choices.includes(table.section);
    setForm({ number: table.tableNumber, section: known ? table.section : NEW_SECTION, newSection: known ? '' : table.section, capacity: String(table.capacity) });
    setError(undefined);
  }, [table]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!table) return null;
  const occupied = table.status === 'occupied';
  const save = async () => {
    const refusal = tableFormError(form.number, sectionOf(form), form.capacity);
    if (refusal) return setError(refusal);
    await run(() => tableApi.updateTable(table.id, { tableNumber: form.number.trim(), section: sectionOf(form), capacity: Number(form.capacity) }));
  };
  return (
    <>
      <Dialog open onOpenChange={(o) => !o && onClose()}>
        <DialogContent className="max-w-md">
          <DialogHeader>
            <DialogTitle>Edit Table {table.tableNumber}</DialogTitle>
            <DialogDescription className="sr-only">Number, section and seats of the table</DialogDescription>
          </DialogHeader>
          {occupied && <p className="rounded-md bg-amber-100 p-3 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">Table is occupied. You can only edit notes while occupied.</p>}
          <TableFields prefix="edit-table" form={form} set={setForm} disabled={occupied} />
          <ErrorBox>{error}</ErrorBox>
          <DialogFooter>
            <Button variant="destructive" className="h-11 sm:mr-auto" onClick={() => setDeleting(true)}>
              Delete
            </Button>
            <Button variant="outline" className="h-11" onClick={onClose}>
              Cancel
            </Button>
            <Button className="h-11" disabled={busy || occupied} onClick={() => void save()}>
              {busy ? 'Saving...' : 'Save Changes'}
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
      {deleting && (
        <DeleteTableDialog
          table={table}
          onClose={() => setDeleting(false)}
          onDeleted={() => {
            setDeleting(false);
            onClose();
          }}
        />
      )}
    </>
  );
}

function DeleteTableDialog({ table, onClose, onDeleted }: { table: TableStatusView; onClose: () => void; onDeleted: () => void }) {
  const { busy, error, run } = useRun(onDeleted);
  const occupied = table.status === 'occupied';
  const remove = () => run(() => tableApi.deleteTable(table.id));
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>Delete Table {table.tableNumber}?</DialogTitle>
          <DialogDescription>This action cannot be undone.</DialogDescription>
        </DialogHeader>
        {occupied && (
          <p className="text-sm text-destructive">
            <strong>Cannot delete:</strong> This table has an active order. Complete or transfer the order first.
          </p>
        )}
        {table.status === 'reserved' && (
          <p className="text-sm">
            <strong>Warning:</strong> This table has a reservation. It cannot be deleted while a reservation still refers to it.
          </p>
        )}
        {!occupied && (
          <p className="text-sm">
            <strong>Note:</strong> Historical orders will retain the table number &quot;{table.tableNumber}&quot; in their records.
          </p>
        )}
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 text-sm">
          <dt>Section:</dt>
          <dd>{table.section}</dd>
          <dt>Capacity:</dt>
          <dd>{table.capacity} seats</dd>
          <dt>Status:</dt>
          <dd>{table.status}</dd>
        </dl>
        <ErrorBox>{error}</ErrorBox>
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" className="h-11" disabled={busy || occupied} onClick={() => void remove()}>
            {busy ? 'Deleting...' : 'Delete Table'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** One action dialog for the table the operations menu chose. */
export function TableActionDialog({ action, table, orders, onClose }: { action: TableAction | null; table: TableStatusView | null; orders: TableOrders; onClose: () => void }) {
  if (!action || !table) return null;
  const Body = { merge: MergeBody, split: SplitBody, transfer: TransferBody, covers: CoversBody, notes: NotesBody }[action];
  return <Body table={table} orders={orders} onClose={onClose} />;
}

/** A move of a table's order, which a table held elsewhere refuses: the take-over goes on with it. */
interface HeldMove {
  act: string;
  table: string;
  retry: () => Promise<void>;
}

function ActionFrame({
  title,
  subtitle,
  error,
  children,
  footer,
  onClose,
  move,
}: {
  title: string;
  subtitle: string;
  error?: string;
  children: ReactNode;
  footer: ReactNode;
  onClose: () => void;
  move?: HeldMove;
}) {
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-lg overflow-y-auto">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{subtitle}</DialogDescription>
        </DialogHeader>
        {children}
        {move ? <RefusalOrTakeOver error={error} tableNumber={move.table} act={move.act} onTakenOver={move.retry} /> : <ErrorBox>{error}</ErrorBox>}
        <DialogFooter>
          <Button variant="outline" className="h-11" onClick={onClose}>
            Cancel
          </Button>
          {footer}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function useRun(onClose: () => void) {
  const invalidate = useInvalidateTables();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string>();
  const last = useRef<(() => Promise<unknown>) | null>(null);
  const run = async (call: () => Promise<unknown>) => {
    last.current = call;
    setBusy(true);
    setError(undefined);
    try {
      await call();
      await invalidate();
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  // The last call again, once a table that refused it is this till's.
  const retry = async () => {
    if (last.current) await run(last.current);
  };
  return { busy, error, setError, run, retry };
}

const tableLine = (t: TableStatusView) => `${t.tableNumber} (${codeWords(t.section)}) - ${t.capacity} seats`;

function MergeBody({ table, onClose }: { table: TableStatusView; onClose: () => void }) {
  const all = useTableList(null).data ?? [];
  const targets = all.filter((t) => t.status === 'occupied' && t.id !== table.id);
  const [target, setTarget] = useState<TableStatusView>();
  const [asking, setAsking] = useState(false);
  const { busy, error, setError, run, retry } = useRun(onClose);
  return (
    <ActionFrame
      title="Merge Tables"
      subtitle={`Merge ${table.tableNumber}'s order into another table's bill`}
      error={error}
      move={{ act: 'Merge Tables', table: table.tableNumber, retry }}
      onClose={onClose}
      footer={
        <Button className="h-11" disabled={!target || busy} onClick={() => (target ? setAsking(true) : setError('Please select the target table'))}>
          {busy ? 'Merging...' : 'Merge Tables'}
        </Button>
      }
    >
      <p className="text-sm font-medium">Merge Into</p>
      {targets.length === 0 ? (
        <p className="text-sm text-muted-foreground">No other occupied tables available</p>
      ) : (
        <div className="grid grid-cols-3 gap-2">
          {targets.map((t) => (
            <button key={t.id} type="button" aria-pressed={target?.id === t.id} onClick={() => setTarget(t)} className={mergeClasses('min-h-14 rounded-md border-2 p-2', target?.id === t.id ? 'border-primary bg-primary/10' : '')}>
              <span className="block font-bold">{t.tableNumber}</span>
              {(t.orderTotal ?? 0) !== 0 && <span className="text-xs">{formatCurrencyCompact(t.orderTotal ?? 0)}</span>}
            </button>
          ))}
        </div>
      )}
      <ConfirmDialog
        open={asking}
        onClose={() => setAsking(false)}
        title="Confirm Merge"
        description={`Merge ${table.tableNumber}'s order into ${target?.tableNumber}? ${table.tableNumber} will be marked as available after merge.`}
        confirmText="Merge Tables"
        loading={busy}
        onConfirm={() => {
          setAsking(false);
          if (target) void run(() => tableApi.mergeTables({ sourceTableIds: [table.id], targetTableId: target.id }));
        }}
      />
    </ActionFrame>
  );
}

function SplitBody({ table, orders, onClose }: { table: TableStatusView; orders: TableOrders; onClose: () => void }) {
  const occupied = table.status === 'occupied';
  const lines = useQuery({
    queryKey: [QUERY_ROOTS.orders, 'items', table.currentOrderId],
    queryFn: () => orders.getOrderItems(table.currentOrderId as string),
    enabled: occupied && Boolean(table.currentOrderId),
    staleTime: 0,
  });
  const free = (useAvailableTables().data ?? []).filter((t) => t.id !== table.id);
  const [chosen, setChosen] = useState<string[]>([]);
  const [to, setTo] = useState('');
  const [asking, setAsking] = useState(false);
  const { busy, error, setError, run, retry } = useRun(onClose);
  const items = lines.data ?? [];
  const worth = items.filter((l) => chosen.includes(l.id)).reduce((n, l) => n + l.unitPrice * l.quantity, 0);
  const all = items.length > 0 && chosen.length === items.length;
  const toTable = free.find((t) => t.id === to);
  const submit = () => {
    if (chosen.length === 0) return setError('Please select at least one item to split');
    if (all) return setError('Cannot split all items. Use Transfer instead.');
    setAsking(true);
  };
  return (
    <ActionFrame
      title={`Split Table - ${table.tableNumber}`}
      subtitle="Move selected items to a different table or new check"
      error={error ?? (lines.isError ? 'Failed to load order items' : undefined)}
      move={{ act: 'Split Items', table: table.tableNumber, retry }}
      onClose={onClose}
      footer={
        <Button className="h-11" disabled={busy || chosen.length === 0 || !occupied} onClick={submit}>
          {busy ? 'Splitting...' : 'Split Items'}
        </Button>
      }
    >
      {!occupied && <p className="text-sm">This table has no active order to split.</p>}
      {lines.isLoading && <Spinner className="h-6 w-6" />}
      {lines.isSuccess && items.length === 0 && <p className="text-sm text-muted-foreground">No items in this order</p>}
      {items.length > 0 && (
        <>
          <div className="flex items-center justify-between">
            <span className="text-sm font-medium">Select Items to Split</span>
            <Button variant="ghost" className="h-11" onClick={() => setChosen(all ? [] : items.map((l) => l.id))}>
              {all ? 'Deselect All' : 'Select All'}
            </Button>
          </div>
          <ul className="space-y-1">
            {items.map((l) => (
              <li key={l.id}>
                <button
                  type="button"
                  aria-pressed={chosen.includes(l.id)}
                  onClick={() => setChosen(chosen.includes(l.id) ? chosen.filter((x) => x !== l.id) : [...chosen, l.id])}
                  className={mergeClasses('flex min-h-12 w-full items-center justify-between rounded-md border p-2 text-left text-sm', chosen.includes(l.id) && 'border-primary bg-primary/10')}
                >
                  <span>
                    {l.itemName}
                    {l.variantName ? ` (${l.variantName})` : ''}
                    {l.addonIds?.length ? ` + ${l.addonIds.length} ${l.addonIds.length > 1 ? 'addons' : 'addon'}` : ''}
                  </span>
                  <span className="text-right">
                    {formatCurrency(l.unitPrice * l.quantity)}
                    <span className="block text-xs text-muted-foreground">x{l.quantity}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
          <p className="text-sm">
            {chosen.length} item(s) selected · {formatCurrency(worth)}
          </p>
          <Field id="split-to" label="Split To">
            <select id="split-to" className={fieldClass} value={to} onChange={(e) => setTo(e.target.value)}>
              <option value="">New Check (No Table)</option>
              {free.map((t) => (
                <option key={t.id} value={t.id}>
                  {tableLine(t)}
                </option>
              ))}
            </select>
          </Field>
        </>
      )}
      <ConfirmDialog
        open={asking}
        onClose={() => setAsking(false)}
        title="Confirm Split"
        description={`Split ${chosen.length} item(s) worth ${formatCurrency(worth)} to ${toTable ? `table ${toTable.tableNumber}` : 'a new check'}?`}
        confirmText="Split Items"
        loading={busy}
        onConfirm={() => {
          setAsking(false);
          void run(() => tableApi.splitTable({ tableId: table.id, orderItemIds: chosen, targetTableId: to || undefined }));
        }}
      />
    </ActionFrame>
  );
}

function TransferBody({ table, onClose }: { table: TableStatusView; onClose: () => void }) {
  const occupied = table.status === 'occupied';
  const free = useAvailableTables();
  const targets = (free.data ?? []).filter((t) => t.id !== table.id);
  const [to, setTo] = useState('');
  const [asking, setAsking] = useState(false);
  const { busy, error, setError, run, retry } = useRun(onClose);
  const target = targets.find((t) => t.id === to);
  return (
    <ActionFrame
      title={`Transfer Table - ${table.tableNumber}`}
      subtitle="Move the current order to a different table"
      error={error}
      move={{ act: 'Transfer Order', table: table.tableNumber, retry }}
      onClose={() => {
        setTo('');
        onClose();
      }}
      footer={
        <Button className="h-11" disabled={busy || !to || !occupied} onClick={() => (to ? setAsking(true) : setError('Please select a target table'))}>
          {busy ? 'Transferring...' : 'Transfer Order'}
        </Button>
      }
    >
      {!occupied && <p className="text-sm">This table has no active order to transfer.</p>}
      <p className="text-sm">
        <span className="font-medium">From Table</span> {table.tableNumber} ({table.section}) - {table.capacity} seats
      </p>
      <Field id="transfer-to" label="To Table">
        <select id="transfer-to" className={fieldClass} value={to} onChange={(e) => setTo(e.target.value)}>
          <option value="">{free.isLoading ? 'Loading tables...' : 'Select target table'}</option>
          {targets.map((t) => (
            <option key={t.id} value={t.id}>
              {tableLine(t)}
            </option>
          ))}
        </select>
      </Field>
      {free.isLoading && <p className="text-sm text-muted-foreground">Loading available tables...</p>}
      {free.isSuccess && targets.length === 0 && <p className="text-sm text-muted-foreground">No available tables</p>}
      <ConfirmDialog
        open={asking}
        onClose={() => setAsking(false)}
        title="Confirm Transfer"
        description={`Transfer order from ${table.tableNumber} to ${target?.tableNumber}? The order will be moved and ${table.tableNumber} will become available.`}
        confirmText="Transfer"
        loading={busy}
        onConfirm={() => {
          setAsking(false);
          void run(() => tableApi.transferTable(table.id, to));
        }}
      />
    </ActionFrame>
  );
}

function CoversBody({ table, onClose }: { table: TableStatusView; onClose: () => void }) {
  const [value, setValue] = useState(String(table.covers ?? 2));
  const { busy, error, setError, run } = useRun(onClose);
  const n = Number(value);
  const save = () => {
    const refusal = coversError(value, table.capacity);
    if (refusal) return setError(refusal);
    void run(() => tableApi.updateCovers(table.id, n));
  };
  return (
    <ActionFrame
      title={`Update Covers - ${table.tableNumber}`}
      subtitle="Set the number of guests at this table"
      error={error}
      onClose={onClose}
      footer={
        <Button className="h-11" disabled={busy} onClick={save}>
          {busy ? 'Updating...' : 'Update Covers'}
        </Button>
      }
    >
      <Field id="covers" label="Number of Guests">
        <div className="flex items-center gap-2">
          <Button variant="outline" className="h-11 w-11" aria-label="Fewer guests" disabled={n <= 1} onClick={() => n > 1 && setValue(String(n - 1))}>
            -
          </Button>
          <input id="covers" type="number" min={1} max={table.capacity} className={mergeClasses(fieldClass, 'w-24 text-center')} value={value} onChange={(e) => setValue(e.target.value)} />
          <Button variant="outline" className="h-11 w-11" aria-label="More guests" disabled={n >= table.capacity} onClick={() => n < table.capacity && setValue(String(n + 1))}>
            +
          </Button>
        </div>
      </Field>
      <p className="text-sm text-muted-foreground">Table capacity: {table.capacity} seats</p>
    </ActionFrame>
  );
}

function NotesBody({ table, onClose }: { table: TableStatusView; onClose: () => void }) {
  const [notes, setNotes] = useState(table.notes ?? '');
  const { busy, error, run } = useRun(onClose);
  return (
    <ActionFrame
      title={`Table Notes - ${table.tableNumber}`}
      subtitle="Add notes about this table (e.g., VIP guest, special requests)"
      error={error}
      onClose={onClose}
      footer={
        <>
          {notes.trim() && (
            <Button
              variant="outline"
              className="h-11"
              disabled={busy}
              onClick={() => {
                setNotes('');
                void run(() => tableApi.updateTableNotes(table.id, null));
              }}
            >
              Clear Notes
            </Button>
          )}
          <Button className="h-11" disabled={busy} onClick={() => void run(() => tableApi.updateTableNotes(table.id, notes.trim() || null))}>
            {busy ? 'Saving...' : 'Save Notes'}
          </Button>
        </>
      }
    >
      <Field id="table-notes" label="Notes">
        <textarea id="table-notes" autoFocus maxLength={500} rows={4} className="w-full rounded-md border bg-background p-3 text-sm" placeholder="Enter notes about this table..." value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
      <p className="text-right text-xs text-muted-foreground">{notes.length}/500</p>
    </ActionFrame>
  );
}
