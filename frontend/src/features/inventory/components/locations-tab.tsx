// The "Locations" tab: the storage locations, added and edited from one dialog and retired
// after a confirmation. A retired location keeps its name and its stock rows.
import { useState } from 'react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { DeactivateDialog } from '@/components/ui/deactivate-dialog';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Field } from '@/components/ui/field';
import { MapPin, Pencil, Plus, Trash2 } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import type { StorageLocation } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage, mergeClasses } from '@/lib/utils';
import { DialogButtons } from './stock-dialog-parts';
import { useCreateLocation, useDeleteLocation, useStorageLocations, useUpdateLocation } from '../hooks/use-stock';

function LocationDialog({ location, onClose }: { location: StorageLocation | null; onClose: () => void }) {
  const [name, setName] = useState(location?.name ?? '');
  const [description, setDescription] = useState(location?.description ?? '');
  const [error, setError] = useState<string>();
  const create = useCreateLocation();
  const update = useUpdateLocation();
  const busy = create.isPending || update.isPending;
  const submit = async () => {
    setError(undefined);
    if (!name.trim()) return setError('Name is required');
    const input = { name: name.trim(), description: description.trim() || undefined };
    try {
      if (location) await update.mutateAsync({ id: location.id, input });
      else await create.mutateAsync(input);
      notify.success(location ? 'Location updated' : 'Location created', { description: input.name });
      onClose();
    } catch (e) {
      setError(errorMessage(e) || 'Failed to save location');
    }
  };
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{location ? 'Edit Location' : 'Add Location'}</DialogTitle>
          <DialogDescription className="sr-only">A place where stock is kept</DialogDescription>
        </DialogHeader>
        <form
          className="space-y-3"
          onSubmit={(e) => {
            e.preventDefault();
            if (!busy) void submit();
          }}
        >
          <Field id="location-name" label="Name *">
            <Input id="location-name" placeholder="e.g., Main Kitchen" value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
          <Field id="location-description" label="Description">
            <Input id="location-description" placeholder="Optional description" value={description} onChange={(e) => setDescription(e.target.value)} />
          </Field>
          <DialogButtons error={error} busy={busy} label={location ? 'Save' : 'Create'} busyLabel="Saving..." onCancel={onClose} />
        </form>
      </DialogContent>
    </Dialog>
  );
}

export function LocationsTab() {
  const locations = useStorageLocations(false);
  const [editing, setEditing] = useState<StorageLocation | 'new' | null>(null);
  const [deleting, setDeleting] = useState<StorageLocation | null>(null);
  const remove = useDeleteLocation();
  const all = locations.data ?? [];
  const active = all.filter((l) => l.isActive).length;
  return (
    <div className="space-y-3 p-4" data-testid="locations-tab">
      <div className="flex items-center justify-between">
        <p className="text-sm text-muted-foreground">{active} active locations</p>
        <Button className="h-11" onClick={() => setEditing('new')}>
          <Plus className="h-4 w-4" /> Add Location
        </Button>
      </div>
      {locations.isLoading ? (
        <p className="text-muted-foreground">Loading locations...</p>
      ) : locations.isError ? (
        <p className="text-destructive">Failed to load locations: {errorMessage(locations.error)}</p>
      ) : all.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">No storage locations yet. Add one to start tracking stock by place.</p>
      ) : (
        <ul className="grid gap-2 sm:grid-cols-2 lg:grid-cols-3">
          {all.map((l) => (
            <li key={l.id} className={mergeClasses('flex items-center gap-3 rounded-lg border p-3', !l.isActive && 'opacity-60')} data-testid="location-row">
              <MapPin className="h-5 w-5 shrink-0 text-muted-foreground" />
              <div className="min-w-0 flex-1">
                <div className="flex items-center gap-2 font-medium">
                  {l.name}
                  {!l.isActive && <Badge variant="secondary">Inactive</Badge>}
                </div>
                {l.description && <div className="truncate text-sm text-muted-foreground">{l.description}</div>}
              </div>
              <Button variant="ghost" size="icon" className="h-11 w-11" aria-label={`Edit ${l.name}`} onClick={() => setEditing(l)}>
                <Pencil className="h-4 w-4" />
              </Button>
              {l.isActive && (
                <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${l.name}`} onClick={() => setDeleting(l)}>
                  <Trash2 className="h-4 w-4" />
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      {editing && <LocationDialog location={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
      <DeactivateDialog
        target={deleting}
        title="Delete Location"
        consequence="It will be marked as inactive."
        failure="Failed to delete location"
        pending={remove.isPending}
        onClose={() => setDeleting(null)}
        deactivate={(id, callbacks) => remove.mutate(id, callbacks)}
      />
    </div>
  );
}
