// The "Suppliers" tab: every supplier, inactive ones dimmed so that they can be switched on
// again, with the add and edit dialogs and the delete confirmation.
import { useEffect, useState } from 'react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { DeactivateDialog } from '@/components/ui/deactivate-dialog';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { ErrorLine, Field, SwitchField } from '@/components/ui/field';
import { Building2, Mail, Pencil, Phone, Plus, Trash2 } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import type { CreateSupplierInput, Supplier } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { purchasingKeys, supplierApi } from '../api';
import { useSuppliers } from '../hooks/use-purchasing-lists';

const FIELDS = ['name', 'contactPerson', 'phone', 'email', 'address', 'gstNumber', 'paymentTerms', 'notes'] as const;
type Form = Record<(typeof FIELDS)[number], string>;
const emptyForm = (): Form => Object.fromEntries(FIELDS.map((k) => [k, ''])) as Form;
const formOf = (s: Supplier): Form => Object.fromEntries(FIELDS.map((k) => [k, s[k] ?? ''])) as Form;

/** Each field trimmed; one that trims to nothing is left out, so an edit keeps its stored value. */
function inputOf(f: Form): CreateSupplierInput {
  const input: Record<string, string> = {};
  for (const k of FIELDS) if (f[k].trim()) input[k] = f[k].trim();
  return input as unknown as CreateSupplierInput;
}

function useSupplierChange<V, R>(call: (v: V) => Promise<R>, stale: (v: V) => readonly (readonly unknown[])[]) {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: call, onSuccess: (_, v) => Promise.all(stale(v).map((queryKey) => queryClient.invalidateQueries({ queryKey }))) });
}

function SupplierFields({ form, set, placeholders }: { form: Form; set: (p: Partial<Form>) => void; placeholders: boolean }) {
  const ph = (text: string) => (placeholders ? text : undefined);
  return (
    <div className="grid gap-3 sm:grid-cols-2">
      <Field id="supplier-name" label="Supplier Name *" className="sm:col-span-2">
        <Input id="supplier-name" autoFocus placeholder={ph('e.g., Fresh Produce Suppliers')} value={form.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field id="supplier-contact" label="Contact Person">
        <Input id="supplier-contact" placeholder={ph('e.g., Ravi Kumar')} value={form.contactPerson} onChange={(e) => set({ contactPerson: e.target.value })} />
      </Field>
      <Field id="supplier-phone" label="Phone">
        <Input id="supplier-phone" placeholder={ph('e.g., +91 98765 43210')} value={form.phone} onChange={(e) => set({ phone: e.target.value })} />
      </Field>
      <Field id="supplier-email" label="Email">
        <Input id="supplier-email" type="email" placeholder={ph('e.g., orders@freshproduce.in')} value={form.email} onChange={(e) => set({ email: e.target.value })} />
      </Field>
      <Field id="supplier-gst" label="GST Number">
        <Input id="supplier-gst" placeholder={ph('e.g., 27AAPFU0939F1ZV')} value={form.gstNumber} onChange={(e) => set({ gstNumber: e.target.value })} />
      </Field>
      <Field id="supplier-address" label="Address" className="sm:col-span-2">
        <Textarea id="supplier-address" rows={2} placeholder={ph('Full address...')} value={form.address} onChange={(e) => set({ address: e.target.value })} />
      </Field>
      <Field id="supplier-terms" label="Payment Terms" className="sm:col-span-2">
        <Input id="supplier-terms" placeholder={ph('e.g., Net 30, COD')} value={form.paymentTerms} onChange={(e) => set({ paymentTerms: e.target.value })} />
      </Field>
      <Field id="supplier-notes" label="Notes" className="sm:col-span-2">
        <Textarea id="supplier-notes" rows={2} placeholder={ph('Additional notes...')} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
      </Field>
    </div>
  );
}

function SupplierDialog({ supplier, open, onClose }: { supplier: Supplier | null; open: boolean; onClose: () => void }) {
  const [form, setForm] = useState<Form>(emptyForm);
  const [active, setActive] = useState(true);
  const [error, setError] = useState<string>();
  const create = useSupplierChange((input: CreateSupplierInput) => supplierApi.createSupplier(input), () => [purchasingKeys.suppliers]);
  const update = useSupplierChange(
    ({ id, input }: { id: string; input: Parameters<typeof supplierApi.updateSupplier>[1] }) => supplierApi.updateSupplier(id, input),
    () => [purchasingKeys.suppliers],
  );
  useEffect(() => {
    setForm(open && supplier ? formOf(supplier) : emptyForm());
    setActive(supplier?.isActive ?? true);
    setError(undefined);
  }, [open, supplier]);
  const busy = create.isPending || update.isPending;
  const submit = async () => {
    setError(undefined);
    if (!form.name.trim()) return setError('Supplier name is required');
    try {
      if (supplier) {
        const saved = await update.mutateAsync({ id: supplier.id, input: { ...inputOf(form), isActive: active } });
        notify.success('Supplier updated', { description: `${saved.name} has been updated successfully.` });
      } else {
        const made = await create.mutateAsync(inputOf(form));
        notify.success('Supplier created', { description: `${made.name} has been added to suppliers.` });
      }
      onClose();
    } catch (e) {
      const text = errorMessage(e) || (supplier ? 'Failed to update supplier' : 'Failed to create supplier');
      setError(text);
      notify.error(supplier ? 'Update failed' : 'Creation failed', { description: text });
    }
  };
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-h-[90vh] max-w-xl overflow-y-auto">
        <DialogHeader>
          <DialogTitle>{supplier ? 'Edit Supplier' : 'Add Supplier'}</DialogTitle>
          <DialogDescription className="sr-only">The supplier's name and contact details</DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={() => void submit()} onCancel={onClose} submitLabel={busy ? (supplier ? 'Saving...' : 'Creating...') : supplier ? 'Save' : 'Create'} submitDisabled={busy}>
          <SupplierFields form={form} set={(p) => setForm((f) => ({ ...f, ...p }))} placeholders={!supplier} />
          {supplier && <SwitchField label="Active" checked={active} onChange={setActive} />}
          <ErrorLine>{error}</ErrorLine>
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

export function SuppliersTab() {
  // Every supplier, not only the active ones: a switched-off supplier stays reachable.
  const suppliers = useSuppliers(undefined);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Supplier | null>(null);
  const [adding, setAdding] = useState(false);
  const [deleting, setDeleting] = useState<Supplier | null>(null);
  const remove = useSupplierChange((id: string) => supplierApi.deleteSupplier(id), () => [purchasingKeys.suppliers]);
  const needle = search.trim().toLowerCase();
  const shown = (suppliers.data ?? []).filter((s) => !needle || [s.name, s.contactPerson, s.phone, s.email].some((t) => t?.toLowerCase().includes(needle)));
  return (
    <div className="space-y-3 p-4" data-testid="suppliers-tab">
      <div className="flex flex-wrap items-center gap-2">
        <Input className="h-11 max-w-xs" placeholder="Search suppliers..." aria-label="Search suppliers..." value={search} onChange={(e) => setSearch(e.target.value)} />
        <span className="text-sm text-muted-foreground">{shown.length} suppliers</span>
        <Button className="ml-auto h-11" onClick={() => setAdding(true)}>
          <Plus className="h-4 w-4" /> Add Supplier
        </Button>
      </div>
      {suppliers.isLoading ? (
        <p className="text-muted-foreground">Loading suppliers...</p>
      ) : suppliers.isError ? (
        <p className="text-destructive">Failed to load suppliers: {errorMessage(suppliers.error)}</p>
      ) : shown.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-lg border py-10 text-muted-foreground">
          <Building2 className="h-8 w-8" />
          {search.trim() ? `No suppliers matching "${search}"` : 'No suppliers yet. Add your first supplier to get started.'}
        </div>
      ) : (
        <ul className="grid gap-2 lg:grid-cols-2">
          {shown.map((s) => (
            <li key={s.id} className={mergeClasses('flex items-center gap-3 rounded-lg border p-3', !s.isActive && 'opacity-60')} data-testid="supplier-card">
              <Building2 className="h-5 w-5 shrink-0 text-muted-foreground" />
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-2">
                  <span className="truncate font-medium">{s.name}</span>
                  {!s.isActive && <Badge variant="secondary">Inactive</Badge>}
                </div>
                {s.contactPerson && <div className="text-sm">{s.contactPerson}</div>}
                <div className="flex flex-wrap gap-x-3 text-xs text-muted-foreground">
                  {s.phone && (
                    <span className="flex items-center gap-1">
                      <Phone className="h-3 w-3" /> {s.phone}
                    </span>
                  )}
                  {s.email && (
                    <span className="flex items-center gap-1">
                      <Mail className="h-3 w-3" /> {s.email}
                    </span>
                  )}
                  {s.gstNumber && <span>GST: {s.gstNumber}</span>}
                </div>
              </div>
              <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${s.name}`} onClick={() => setEditing(s)}>
                <Pencil className="h-4 w-4" />
              </Button>
              {s.isActive && (
                <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${s.name}`} onClick={() => setDeleting(s)}>
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      <SupplierDialog supplier={null} open={adding} onClose={() => setAdding(false)} />
      <SupplierDialog supplier={editing} open={editing !== null} onClose={() => setEditing(null)} />
      <DeactivateDialog
        target={deleting}
        title="Delete Supplier"
        consequence="This will mark the supplier as inactive."
        failure="Failed to delete supplier"
        pending={remove.isPending}
        onClose={() => setDeleting(null)}
        deactivate={(id, callbacks) => remove.mutate(id, callbacks)}
      />
    </div>
  );
}
