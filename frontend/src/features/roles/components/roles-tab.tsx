import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ui/confirm-dialog';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { Eye, Pencil, Plus, ShieldAlert, Shield, Trash2 } from '@/components/ui/icons';
import { Input, Textarea } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { SettingsSection } from '@/components/ui/settings-section';
import { Spinner } from '@/components/ui/spinner';
import { usePermissions } from '@/lib/auth/permissions';
import type { Role, UpdateRoleInput } from '@/lib/bindings';
import { errorMessage, mergeClasses } from '@/lib/utils';
import {
  roleQuery,
  useCreateRoleMutation,
  useDeleteRoleMutation,
  usePermissionsCatalogue,
  useRoleQuery,
  useRolesQuery,
  useUpdateRoleMutation,
} from '../hooks/use-roles';
import { PermissionPicker } from './permission-picker';

type Mode = 'create' | 'edit' | 'view';
const SCRATCH = '__scratch__';

/** The dialog's own check of a role before saving; null when it may be sent. */
export function roleFormError(name: string, selected: number): string | null {
  const trimmed = name.trim();
  if (!trimmed) return 'Role name is required';
  if (trimmed.length < 2 || trimmed.length > 50) return 'Role name must be 2-50 characters';
  if (selected === 0) return 'At least one permission is required';
  return null;
}

function RoleDialog({ mode, role, roles, onClose }: { mode: Mode; role: Role | null; roles: Role[]; onClose: () => void }) {
  const client = useQueryClient();
  const catalogue = usePermissionsCatalogue();
  const detail = useRoleQuery(mode === 'create' ? null : role?.id);
  const create = useCreateRoleMutation();
  const update = useUpdateRoleMutation();
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [cloneFrom, setCloneFrom] = useState(SCRATCH);

  useEffect(() => {
    if (mode === 'create' || !detail.data) return;
    setName(detail.data.role.name);
    setDescription(detail.data.role.description ?? '');
    setSelected(new Set(detail.data.permissions.map((p) => p.id)));
  }, [mode, detail.data]);

  const system = Boolean(role?.isSystem);
  const readOnly = mode === 'view';
  const fixedText = readOnly || system;
  const busy = create.isPending || update.isPending;
  const loading = catalogue.isLoading || (mode !== 'create' && detail.isLoading);
  const title = mode === 'create' ? 'Create New Role' : mode === 'view' ? 'View Role' : system ? `Edit ${role?.name ?? ''} Permissions` : 'Edit Role';

  const clone = async (id: string) => {
    setCloneFrom(id);
    if (id === SCRATCH) return;
    try {
      const source = await client.fetchQuery(roleQuery(id));
      setSelected(new Set(source.permissions.map((p) => p.id)));
    } catch (e) {
      toast.error(errorMessage(e));
    }
  };

  const save = () => {
    const problem = roleFormError(name, selected.size);
    if (problem) return void toast.error(problem);
    const trimmed = name.trim();
    const desc = description.trim() || undefined;
    const permissionIds = [...selected];
    const pending = toast.loading(mode === 'create' ? 'Creating role...' : 'Saving changes...');
    const done = (verb: string) => () => {
      toast.success(`Role "${system ? role?.name : trimmed}" ${verb}`, { id: pending });
      onClose();
    };
    if (mode === 'create') {
      create.mutate({ name: trimmed, description: desc, permissionIds }, { onSuccess: done('created'), onError: (e) => toast.error(`Failed to create role: ${errorMessage(e)}`, { id: pending }) });
    } else if (role) {
      const input: UpdateRoleInput = system ? { permissionIds } : { name: trimmed, description: desc, permissionIds };
      update.mutate({ roleId: role.id, input }, { onSuccess: done('updated'), onError: (e) => toast.error(`Failed to update role: ${errorMessage(e)}`, { id: pending }) });
    }
  };

  const shown = readOnly ? (catalogue.data ?? []).filter((p) => selected.has(p.id)) : (catalogue.data ?? []);

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        className="max-h-[90vh] overflow-y-auto sm:max-w-3xl"
        // The form comes after its data loads and focuses its name itself; until then the
        // dialog holds the focus rather than its close button.
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          const content = event.currentTarget as HTMLElement;
          if (!content.contains(document.activeElement)) content.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        {loading ? (
          <Spinner className="mx-auto my-12 h-8 w-8" />
        ) : (
          <form
            className="space-y-4"
            onSubmit={(e) => {
              e.preventDefault();
              if (!readOnly) save();
            }}
          >
            {mode === 'create' && roles.length > 0 && (
              <div className="space-y-2">
                <Label htmlFor="role-clone">Clone From (optional)</Label>
                <Select value={cloneFrom} onValueChange={(v) => void clone(v)}>
                  <SelectTrigger id="role-clone" className="h-11">
                    <SelectValue />
                  </SelectTrigger>
                  <SelectContent>
                    <SelectItem value={SCRATCH} className="min-h-11">
                      Start from scratch
                    </SelectItem>
                    {roles.map((r) => (
                      <SelectItem key={r.id} value={r.id} className="min-h-11">
                        {r.isSystem ? `${r.name} (System)` : r.name}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
                <p className="text-xs text-muted-foreground">Copy permissions from an existing role to get started quickly</p>
              </div>
            )}
            <div className="space-y-2">
              <Label htmlFor="role-name">Name</Label>
              <Input id="role-name" className="h-11" placeholder="e.g., Supervisor" maxLength={50} readOnly={fixedText} autoFocus={!fixedText} value={name} onChange={(e) => setName(e.target.value)} />
              {mode === 'edit' && system && <p className="text-xs text-muted-foreground">System role names cannot be changed</p>}
            </div>
            <div className="space-y-2">
              <Label htmlFor="role-description">Description (optional)</Label>
              <Textarea
                id="role-description"
                placeholder="Brief description of this role's purpose"
                maxLength={200}
                readOnly={fixedText}
                value={description}
                onChange={(e) => setDescription(e.target.value)}
              />
            </div>
            <div className="space-y-2">
              <Label>{`Permissions (${selected.size} selected)`}</Label>
              <PermissionPicker permissions={shown} selected={selected} onChange={setSelected} readOnly={readOnly} />
            </div>
            <DialogFooter className="gap-2">
              {readOnly ? (
                <Button type="button" size="lg" onClick={onClose}>
                  Close
                </Button>
              ) : (
                <>
                  <Button type="button" variant="outline" size="lg" onClick={onClose}>
                    Cancel
                  </Button>
                  <Button type="submit" size="lg" disabled={busy || !name.trim() || selected.size === 0}>
                    {mode === 'create' ? 'Create Role' : 'Save Changes'}
                  </Button>
                </>
              )}
            </DialogFooter>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}

function RoleRow({ role, canEdit, canDelete, onOpen, onDelete }: { role: Role; canEdit: boolean; canDelete: boolean; onOpen: (mode: Mode) => void; onDelete: () => void }) {
  const detail = useRoleQuery(role.id);
  const count = detail.data?.permissions.length ?? 0;
  return (
    <li className="flex items-center justify-between gap-3 py-3" data-testid={`role-row-${role.name}`}>
      <div className="min-w-0">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-medium">{role.name}</span>
          {role.isSystem && <Badge variant="secondary">System</Badge>}
          <Badge variant="outline">{`${count} permission${count === 1 ? '' : 's'}`}</Badge>
        </div>
        {role.description && <p className="truncate text-sm text-muted-foreground">{role.description}</p>}
      </div>
      <div className="flex shrink-0 items-center gap-1">
        <Button type="button" variant="ghost" size="icon" className="h-11 w-11" aria-label="View role" title="View role" onClick={() => onOpen('view')}>
          <Eye className="h-4 w-4" />
        </Button>
        {canEdit && (
          <Button type="button" variant="ghost" size="icon" className="h-11 w-11" aria-label="Edit role" title="Edit role" onClick={() => onOpen('edit')}>
            <Pencil className="h-4 w-4" />
          </Button>
        )}
        {canDelete && (
          <Button type="button" variant="ghost" size="icon" className="h-11 w-11 text-destructive hover:text-destructive dark:text-red-400" aria-label="Delete role" title="Delete role" onClick={onDelete}>
            <Trash2 className="h-4 w-4" />
          </Button>
        )}
      </div>
    </li>
  );
}

export function RolesTab() {
  const { isOwner, canManageUsers } = usePermissions();
  const roles = useRolesQuery();
  const remove = useDeleteRoleMutation();
  const [dialog, setDialog] = useState<{ mode: Mode; role: Role | null } | null>(null);
  const [deleting, setDeleting] = useState<Role | null>(null);

  if (roles.isLoading) return <Spinner className="mx-auto my-12 h-8 w-8" label="Loading roles" />;
  if (!canManageUsers) {
    return (
      <div className="flex flex-col items-center gap-3 py-12 text-muted-foreground">
        <ShieldAlert className="h-10 w-10" aria-hidden />
        <p>You don't have permission to manage roles.</p>
      </div>
    );
  }

  const all = roles.data ?? [];
  const system = all.filter((r) => r.isSystem);
  const custom = all.filter((r) => !r.isSystem);
  const openCreate = () => setDialog({ mode: 'create', role: null });

  const row = (r: Role) => (
    <RoleRow
      key={r.id}
      role={r}
      canEdit={isOwner || (canManageUsers && !r.isSystem)}
      canDelete={isOwner && !r.isSystem}
      onOpen={(mode) => setDialog({ mode, role: r })}
      onDelete={() => setDeleting(r)}
    />
  );

  const confirmDelete = () => {
    const target = deleting;
    if (!target) return;
    remove.mutate(target.id, {
      onSuccess: () => {
        toast.success(`Role "${target.name}" deleted`);
        setDeleting(null);
      },
      onError: (e) => toast.error(`Failed to delete role: ${errorMessage(e)}`),
    });
  };

  return (
    <div className="space-y-6" data-testid="roles-tab">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h2 className="text-xl font-semibold">Role Management</h2>
          <p className="text-sm text-muted-foreground">Manage roles and their permissions for the POS system.</p>
        </div>
        {isOwner && (
          <Button size="lg" onClick={openCreate}>
            <Plus className="mr-2 h-4 w-4" />
            Add Role
          </Button>
        )}
      </div>
      <SettingsSection title="System Roles" description="Built-in roles that cannot be deleted">
        <ul className="divide-y">{system.map(row)}</ul>
      </SettingsSection>
      <SettingsSection
        title="Custom Roles"
        description={custom.length ? `${custom.length} custom role${custom.length === 1 ? '' : 's'} created` : 'Create custom roles to define specific permission sets'}
      >
        {custom.length === 0 ? (
          <div className={mergeClasses('flex flex-col items-center gap-3 py-6 text-muted-foreground')}>
            <Shield className="h-10 w-10" aria-hidden />
            <p>No custom roles yet</p>
            {isOwner && (
              <Button variant="outline" size="lg" onClick={openCreate}>
                Create First Role
              </Button>
            )}
          </div>
        ) : (
          <ul className="divide-y">{custom.map(row)}</ul>
        )}
      </SettingsSection>
      {dialog && <RoleDialog mode={dialog.mode} role={dialog.role} roles={all} onClose={() => setDialog(null)} />}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && setDeleting(null)}
        title="Delete Role"
        description={deleting ? `Are you sure you want to delete the role "${deleting.name}"? This action cannot be undone. If any users are assigned to this role, the deletion will fail.` : ''}
        confirmText="Delete"
        cancelText="Cancel"
        variant="destructive"
        loading={remove.isPending}
        loadingText="Delete"
        onConfirm={confirmDelete}
      />
    </div>
  );
}
