// The settings tab where managers keep the kitchen stations that KOTs are routed to.
import { useState } from 'react';
import { Button } from '@/components/ui/button';
import { Switch } from '@/components/ui/form-controls';
import { Check, GripVertical, Pencil, Plus, Trash2, X } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Skeleton } from '@/components/ui/overlays';
import { SettingsSection } from '@/components/ui/settings-section';
import type { KitchenStation } from '@/lib/bindings';
import { notify } from '@/lib/notify';
import { errorMessage } from '@/lib/utils';
import { useAllKitchenStations, useCreateKitchenStation, useDeleteKitchenStation, useUpdateKitchenStation } from '@/lib/kitchen-stations';

const STATION_KEY = /^[a-z0-9_]+$/;

/** The station a new name and label make, or the refusal shown before any call. */
export function newStationInput(name: string, displayName: string): { name: string; displayName: string } | { error: string } {
  const key = name.trim().toLowerCase();
  const label = displayName.trim();
  if (!key || !label) return { error: 'Both name and display name are required' };
  if (!STATION_KEY.test(key)) return { error: 'Name must be lowercase letters, numbers, and underscores only' };
  return { name: key, displayName: label };
}

export function KitchenStationsSettings() {
  const stations = useAllKitchenStations();
  const create = useCreateKitchenStation();
  const update = useUpdateKitchenStation();
  const remove = useDeleteKitchenStation();
  const [name, setName] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [editing, setEditing] = useState<{ id: string; text: string }>();

  const add = async () => {
    const input = newStationInput(name, displayName);
    if ('error' in input) return void notify.error(input.error);
    try {
      await create.mutateAsync(input);
      notify.success(`Station "${input.displayName}" created`);
      setName('');
      setDisplayName('');
    } catch (e) {
      notify.error(errorMessage(e));
    }
  };

  const rename = async () => {
    if (!editing) return;
    const text = editing.text.trim();
    if (!text) return void notify.error('Display name cannot be empty');
    try {
      await update.mutateAsync({ id: editing.id, input: { displayName: text } });
      notify.success('Station updated');
      setEditing(undefined);
    } catch (e) {
      notify.error(errorMessage(e));
    }
  };

  const toggle = async (s: KitchenStation) => {
    try {
      await update.mutateAsync({ id: s.id, input: { isActive: !s.isActive } });
      notify.success(`Station ${s.isActive ? 'deactivated' : 'activated'}`);
    } catch (e) {
      notify.error(errorMessage(e));
    }
  };

  const del = async (s: KitchenStation) => {
    try {
      await remove.mutateAsync(s.id);
      notify.success(`Station "${s.displayName}" deleted`);
    } catch (e) {
      notify.error(errorMessage(e));
    }
  };

  if (stations.isLoading) {
    return (
      <div className="space-y-4">
        <Skeleton className="h-8 w-64" />
        <Skeleton className="h-40 w-full" />
      </div>
    );
  }

  const list = stations.data ?? [];
  return (
    <section className="space-y-6" aria-label="Stations">
      <div>
        <h2 className="text-2xl font-semibold tracking-tight">Kitchen Stations</h2>
        <p className="text-sm text-muted-foreground">Manage kitchen stations used for KOT routing, KDS filtering, and menu item assignment.</p>
      </div>
      <SettingsSection title="Add New Station" description="Create a new kitchen station. The name is used internally (lowercase slug), and the display name is shown in the UI.">
        <div className="flex flex-wrap items-end gap-2">
          <label className="min-w-40 flex-1 space-y-1 text-sm font-medium">
            <span>Name (slug)</span>
            <Input className="h-11" value={name} placeholder="e.g. pasta_station" onChange={(e) => setName(e.target.value)} />
          </label>
          <label className="min-w-40 flex-1 space-y-1 text-sm font-medium">
            <span>Display Name</span>
            <Input className="h-11" value={displayName} placeholder="e.g. Pasta Station" onChange={(e) => setDisplayName(e.target.value)} />
          </label>
          <Button className="h-11" disabled={create.isPending} onClick={() => void add()}>
            <Plus className="h-4 w-4" /> Add
          </Button>
        </div>
      </SettingsSection>
      <SettingsSection title="Existing Stations" description="Edit display names, toggle active status, or delete unused stations.">
        {list.length === 0 ? (
          <p className="text-sm text-muted-foreground">No stations configured. Add one above.</p>
        ) : (
          <ul className="divide-y rounded-md border">
            {list.map((s) => (
              <li key={s.id} className="flex min-h-14 items-center gap-3 px-3 py-1" data-testid="station-row">
                <GripVertical className="h-4 w-4 text-muted-foreground" aria-hidden />
                <span className="rounded border px-1.5 font-mono text-xs">{s.name}</span>
                {editing?.id === s.id ? (
                  <span className="flex flex-1 items-center gap-1">
                    <Input
                      autoFocus
                      aria-label="Display name"
                      className="h-11"
                      value={editing.text}
                      onChange={(e) => setEditing({ id: s.id, text: e.target.value })}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter') void rename();
                        if (e.key === 'Escape') {
                          e.stopPropagation();
                          setEditing(undefined);
                        }
                      }}
                    />
                    <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Save display name" onClick={() => void rename()}>
                      <Check className="h-4 w-4" />
                    </Button>
                    <Button variant="ghost" size="icon" className="h-11 w-11" aria-label="Cancel rename" onClick={() => setEditing(undefined)}>
                      <X className="h-4 w-4" />
                    </Button>
                  </span>
                ) : (
                  <button type="button" className="flex min-h-11 flex-1 items-center gap-2 text-left" onClick={() => setEditing({ id: s.id, text: s.displayName })}>
                    {s.displayName} <Pencil className="h-3 w-3 text-muted-foreground" aria-hidden />
                  </button>
                )}
                <span className="w-16 text-right text-sm text-muted-foreground">{s.isActive ? 'Active' : 'Inactive'}</span>
                <Switch checked={s.isActive} aria-label={`Active ${s.name}`} onCheckedChange={() => void toggle(s)} />
                <Button variant="ghost" size="icon" className="h-11 w-11 text-destructive" aria-label={`Delete ${s.name}`} onClick={() => void del(s)}>
                  <Trash2 className="h-4 w-4" />
                </Button>
              </li>
            ))}
          </ul>
        )}
      </SettingsSection>
    </section>
  );
}
