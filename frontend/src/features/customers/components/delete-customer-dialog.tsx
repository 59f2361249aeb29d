import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogTitle } from '@/components/ui/dialog';
import type { Customer } from '@/lib/bindings';
import { formatCurrency } from '@/lib/format';
import { notify } from '@/lib/notify';
import { useDeleteCustomer } from '../hooks/use-customers';

export function DeleteCustomerDialog({ customer, onClose }: { customer: Customer | null; onClose: () => void }) {
  const remove = useDeleteCustomer();
  const balance = customer?.creditBalance ?? 0;
  const blocked = balance !== 0;
  const confirm = () => {
    if (!customer || blocked) return;
    remove.mutate(customer.id, {
      onSuccess: () => {
        notify.success('Customer deleted successfully', { description: 'Personal data has been anonymized' });
        onClose();
      },
      onError: (e) => notify.error('Failed to delete customer', { description: e instanceof Error ? e.message : String(e) }),
    });
  };
  return (
    <Dialog open={customer !== null} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogTitle>Delete Customer</DialogTitle>
        <p>
          Are you sure you want to delete <strong>{customer?.name}</strong> ({customer?.phone})?
        </p>
        {blocked ? (
          <div className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-800 dark:bg-red-950 dark:text-red-200">
            <p>
              Outstanding credit balance: {formatCurrency(Math.abs(balance))}
              {balance > 0 ? ' (customer owes)' : ' (restaurant owes customer)'}
            </p>
            <p className="font-medium">Settle the balance before deleting this customer.</p>
          </div>
        ) : (
          <div className="text-sm">
            <p className="font-medium">What happens:</p>
            <ul className="ml-5 list-disc text-muted-foreground">
              <li>Personal data (name, phone, email) will be anonymized</li>
              <li>Order history will be preserved for reporting</li>
              <li>This action cannot be undone</li>
            </ul>
          </div>
        )}
        <DialogFooter>
          <Button variant="outline" size="lg" className="px-4" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="destructive" size="lg" className="px-4" disabled={blocked || remove.isPending} onClick={confirm}>
            {remove.isPending ? 'Deleting...' : 'Yes, Delete Customer'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
