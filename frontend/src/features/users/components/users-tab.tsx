import { useEffect, useState } from 'react';
import { toast } from 'sonner';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '@/components/ui/dialog';
import { DialogForm } from '@/components/ui/dialog-form';
import { Hash, KeyRound, Pencil, Plus, UserX } from '@/components/ui/icons';
import { Input } from '@/components/ui/input';
import { Label } from '@/components/ui/label';
import { PasswordField } from '@/components/ui/password-field';
import { PinField } from '@/components/ui/pin-input';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui/select';
import { SettingsSection } from '@/components/ui/settings-section';
import { Spinner } from '@/components/ui/spinner';
import type { Role } from '@/lib/auth/auth-store';
import { useAssignableRoles, usePermissions } from '@/lib/auth/permissions';
import type { CreateUserInput, UpdateUserInput, UserWithPermissions } from '@/lib/bindings';
import { PASSWORD_RULES_HINT, passwordRuleError } from '@/lib/password-rules';
import { errorMessage, mergeClasses } from '@/lib/utils';
import {
  useCreateUserMutation,
  useDeactivateUserMutation,
  useResetUserPasswordMutation,
  useSetUserPinMutation,
  useUpdateUserMutation,
  useUsersQuery,
} from '../hooks/use-users';
import { roleBadgeClass, roleLabel } from '../role-labels';

const MANAGEABLE_BY_ANYONE: Role[] = ['cashier', 'waiter', 'kitchen'];

/** A blank text is left out, so the stored value stays. */
const optional = (text: string) => (text.trim() ? text.trim() : undefined);

export function RoleBadge({ role }: { role: Role }) {
  return <Badge className={roleBadgeClass(role)}>{roleLabel(role)}</Badge>;
}

function RolePicker({ id, value, onChange, roles }: { id: string; value: Role; onChange: (role: Role) => void; roles: Role[] }) {
  return (
    <Select value={value} onValueChange={(v) => onChange(v as Role)}>
      <SelectTrigger id={id} className="h-11">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {roles.map((r) => (
          <SelectItem key={r} value={r} className="min-h-11">
            {roleLabel(r)}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

function TextField({ id, label, value, onChange, type = 'text', placeholder }: { id: string; label: string; value: string; onChange: (v: string) => void; type?: string; placeholder?: string }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={id}>{label}</Label>
      <Input id={id} className="h-11" type={type} value={value} placeholder={placeholder} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

function CreateUserDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const roles = useAssignableRoles();
  const create = useCreateUserMutation();
  const [username, setUsername] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [role, setRole] = useState<Role>('cashier');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [shown, setShown] = useState(false);
  const [email, setEmail] = useState('');
  const [phone, setPhone] = useState('');
  // The password's rules are told beside it once it has been left or submitted.
  const [checkPassword, setCheckPassword] = useState(false);
  const passwordProblem = checkPassword && password ? passwordRuleError(password) : null;

  // Each opening starts from a new form, however the last one was left.
  useEffect(() => {
    if (!open) return;
    setUsername('');
    setDisplayName('');
    setRole('cashier');
    setPassword('');
    setConfirm('');
    setShown(false);
    setEmail('');
    setPhone('');
    setCheckPassword(false);
  }, [open]);

  const submit = () => {
    setCheckPassword(true);
    if (passwordRuleError(password)) return;
    if (password !== confirm) return void toast.error('Passwords do not match');
    const input: CreateUserInput = { username: username.trim(), displayName: displayName.trim(), password, role, email: optional(email), phone: optional(phone) };
    create.mutate(input, {
      onSuccess: () => {
        toast.success(`User "${input.displayName}" created`);
        onOpenChange(false);
      },
      onError: (e) => toast.error(`Failed to create user: ${errorMessage(e)}`),
    });
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[90vh] overflow-y-auto sm:max-w-lg">
        <DialogHeader>
          <DialogTitle>Create New User</DialogTitle>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={() => onOpenChange(false)} submitLabel="Create User" submitDisabled={create.isPending || !username.trim() || !displayName.trim() || !password}>
          <TextField id="new-username" label="Username" value={username} onChange={(v) => setUsername(v.toLowerCase().replace(/\s/g, ''))} />
          <TextField id="new-display-name" label="Display Name" value={displayName} onChange={setDisplayName} />
          <div className="space-y-2">
            <Label htmlFor="new-role">Role</Label>
            <RolePicker id="new-role" value={role} onChange={setRole} roles={roles} />
          </div>
          <PasswordField
            id="new-password"
            label="Password"
            value={password}
            onChange={setPassword}
            onBlur={() => setCheckPassword(Boolean(password))}
            autoComplete="new-password"
            toggle
            shown={shown}
            onToggle={() => setShown((s) => !s)}
            hint={PASSWORD_RULES_HINT}
            error={passwordProblem}
          />
          <PasswordField id="new-confirm" label="Confirm Password" value={confirm} onChange={setConfirm} autoComplete="new-password" shown={shown} />
          <TextField id="new-email" label="Email (optional)" type="email" value={email} onChange={setEmail} />
          <TextField id="new-phone" label="Phone (optional)" type="tel" value={phone} onChange={setPhone} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function EditUserDialog({ user, onClose }: { user: UserWithPermissions; onClose: () => void }) {
  const assignable = useAssignableRoles();
  const roles = assignable.includes(user.role) ? assignable : [user.role, ...assignable];
  const update = useUpdateUserMutation();
  const [displayName, setDisplayName] = useState(user.displayName);
  const [role, setRole] = useState<Role>(user.role);
  const [email, setEmail] = useState(user.email ?? '');
  const [phone, setPhone] = useState(user.phone ?? '');

  const submit = () => {
    const input: UpdateUserInput = { displayName: displayName.trim(), role, email: optional(email), phone: optional(phone) };
    update.mutate(
      { id: user.id, input },
      {
        onSuccess: () => {
          toast.success(`User "${input.displayName}" updated`);
          onClose();
        },
        onError: (e) => toast.error(`Failed to update user: ${errorMessage(e)}`),
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="sm:max-w-lg">
        <DialogHeader>
          <DialogTitle>Edit User</DialogTitle>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={onClose} submitLabel="Save Changes" submitDisabled={update.isPending || !displayName.trim()}>
          <TextField id="edit-display-name" label="Display Name" value={displayName} onChange={setDisplayName} />
          <div className="space-y-2">
            <Label htmlFor="edit-role">Role</Label>
            <RolePicker id="edit-role" value={role} onChange={setRole} roles={roles} />
          </div>
          <TextField id="edit-email" label="Email (optional)" type="email" value={email} onChange={setEmail} />
          <TextField id="edit-phone" label="Phone (optional)" type="tel" value={phone} onChange={setPhone} />
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function ResetPasswordDialog({ user, onClose }: { user: UserWithPermissions; onClose: () => void }) {
  const reset = useResetUserPasswordMutation();
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [shown, setShown] = useState(false);
  const mismatch = Boolean(password && confirm && password !== confirm);

  const submit = () => {
    reset.mutate(
      { userId: user.id, newPassword: password },
      {
        onSuccess: ({ own }) => {
          onClose();
          // One's own reset is answered by the warning of the coming sign-out instead.
          if (!own) toast.success('Password reset successfully');
        },
        onError: (e) => toast.error(`Failed to reset password: ${errorMessage(e)}`),
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Reset Password</DialogTitle>
          <DialogDescription>
            Resetting password for <strong className="text-foreground">{user.displayName}</strong>
          </DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={onClose} submitLabel="Reset Password" submitDisabled={reset.isPending || password.length < 8 || password !== confirm}>
          <PasswordField id="reset-password" label="New Password" value={password} onChange={setPassword} autoComplete="new-password" toggle shown={shown} onToggle={() => setShown((s) => !s)} />
          <PasswordField id="reset-confirm" label="Confirm New Password" value={confirm} onChange={setConfirm} autoComplete="new-password" shown={shown} />
          {mismatch && <p className="text-sm text-destructive dark:text-red-300">Passwords do not match</p>}
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function SetPinDialog({ user, onClose }: { user: UserWithPermissions; onClose: () => void }) {
  const setPinMutation = useSetUserPinMutation();
  const [pin, setPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const mismatch = Boolean(pin && confirm && pin !== confirm);

  const submit = () => {
    if (pin !== confirm) return void toast.error('PINs do not match');
    if (pin.length < 4 || pin.length > 6) return void toast.error('PIN must be 4-6 digits');
    setPinMutation.mutate(
      { userId: user.id, pin },
      {
        onSuccess: () => {
          toast.success('PIN set successfully');
          onClose();
        },
        onError: (e) => toast.error(`Failed to set PIN: ${errorMessage(e)}`),
      },
    );
  };

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent className="sm:max-w-md">
        <DialogHeader>
          <DialogTitle>Set Quick Login PIN</DialogTitle>
          <DialogDescription>
            Setting PIN for <strong className="text-foreground">{user.displayName}</strong>
          </DialogDescription>
        </DialogHeader>
        <DialogForm onSubmit={submit} onCancel={onClose} submitLabel="Set PIN" submitDisabled={setPinMutation.isPending || pin.length < 4 || pin !== confirm}>
          <PinField id="user-pin" label="PIN (4-6 digits)" value={pin} onChange={setPin} />
          <PinField id="user-pin-confirm" label="Confirm PIN" value={confirm} onChange={setConfirm} />
          {mismatch && <p className="text-sm text-destructive dark:text-red-300">PINs do not match</p>}
          <p className="text-xs text-muted-foreground">This PIN will be used for quick user switching during shifts.</p>
        </DialogForm>
      </DialogContent>
    </Dialog>
  );
}

function RowAction({ label, onClick, children, destructive }: { label: string; onClick: () => void; children: React.ReactNode; destructive?: boolean }) {
  return (
    <Button type="button" variant="ghost" size="icon" className={mergeClasses('h-11 w-11', destructive && 'text-destructive hover:text-destructive dark:text-red-400')} aria-label={label} title={label} onClick={onClick}>
      {children}
    </Button>
  );
}

type Open = { kind: 'edit' | 'reset' | 'pin'; user: UserWithPermissions } | null;

export function UsersTab() {
  const { user: me, isOwner, canManageUsers } = usePermissions();
  const users = useUsersQuery();
  const deactivate = useDeactivateUserMutation();
  const [creating, setCreating] = useState(false);
  const [open, setOpen] = useState<Open>(null);

  if (users.isLoading) return <Spinner className="mx-auto my-12 h-8 w-8" label="Loading users" />;
  if (!canManageUsers) return <p className="py-12 text-center text-muted-foreground">You don't have permission to manage users.</p>;

  const all = users.data ?? [];
  const active = all.filter((u) => u.isActive);
  const inactive = all.filter((u) => !u.isActive);

  const doDeactivate = (u: UserWithPermissions) => {
    if (u.id === me?.id) return void toast.error('You cannot deactivate yourself');
    deactivate.mutate(u.id, {
      onSuccess: () => toast.success(`User "${u.displayName}" deactivated`),
      onError: (e) => toast.error(`Failed to deactivate user: ${errorMessage(e)}`),
    });
  };

  const row = (u: UserWithPermissions, actionable: boolean) => {
    const mine = u.id === me?.id;
    const manageable = actionable && (isOwner || MANAGEABLE_BY_ANYONE.includes(u.role));
    return (
      <li key={u.id} data-testid={`user-row-${u.username}`} className={mergeClasses('flex flex-wrap items-center justify-between gap-3 py-3', !actionable && 'opacity-60')}>
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-2">
            <span className="font-medium">{u.displayName}</span>
            {mine && <Badge variant="outline">You</Badge>}
          </div>
          <div className="mt-1 flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
            <span>@{u.username}</span>
            <RoleBadge role={u.role} />
            {u.hasPin && <Badge variant="secondary">PIN</Badge>}
          </div>
        </div>
        {manageable && (
          <div className="flex items-center gap-1">
            <RowAction label="Edit user" onClick={() => setOpen({ kind: 'edit', user: u })}>
              <Pencil className="h-4 w-4" />
            </RowAction>
            <RowAction label="Reset password" onClick={() => setOpen({ kind: 'reset', user: u })}>
              <KeyRound className="h-4 w-4" />
            </RowAction>
            <RowAction label="Set PIN" onClick={() => setOpen({ kind: 'pin', user: u })}>
              <Hash className="h-4 w-4" />
            </RowAction>
            {mine ? (
              // Keeps the own row's actions in the same columns as the others'.
              <span className="h-11 w-11" aria-hidden />
            ) : (
              <RowAction label="Deactivate user" destructive onClick={() => doDeactivate(u)}>
                <UserX className="h-4 w-4" />
              </RowAction>
            )}
          </div>
        )}
      </li>
    );
  };

  return (
    <div className="space-y-6" data-testid="users-tab">
      <div className="flex flex-wrap items-start justify-between gap-4">
        <div>
          <h2 className="text-xl font-semibold">User Management</h2>
          <p className="text-sm text-muted-foreground">Manage users and their roles for the POS system.</p>
        </div>
        <Button size="lg" onClick={() => setCreating(true)}>
          <Plus className="mr-2 h-4 w-4" />
          Add User
        </Button>
      </div>
      <SettingsSection title="Active Users" description={`${active.length} user${active.length === 1 ? '' : 's'} active`}>
        <ul className="divide-y">{active.map((u) => row(u, true))}</ul>
      </SettingsSection>
      {inactive.length > 0 && (
        <SettingsSection title="Inactive Users" description="These users can no longer log in">
          <ul className="divide-y">{inactive.map((u) => row(u, false))}</ul>
        </SettingsSection>
      )}
      <CreateUserDialog open={creating} onOpenChange={setCreating} />
      {open?.kind === 'edit' && <EditUserDialog user={open.user} onClose={() => setOpen(null)} />}
      {open?.kind === 'reset' && <ResetPasswordDialog user={open.user} onClose={() => setOpen(null)} />}
      {open?.kind === 'pin' && <SetPinDialog user={open.user} onClose={() => setOpen(null)} />}
    </div>
  );
}
