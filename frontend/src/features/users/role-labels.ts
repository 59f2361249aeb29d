import type { Role } from '@/lib/auth/auth-store';

const ROLE_LOOK: Record<string, { label: string; className: string }> = {
  owner: { label: 'Owner', className: 'bg-purple-600 text-white hover:bg-purple-600' },
  manager: { label: 'Manager', className: 'bg-blue-600 text-white hover:bg-blue-600' },
  cashier: { label: 'Cashier', className: 'bg-green-600 text-white hover:bg-green-600' },
  waiter: { label: 'Waiter', className: 'bg-amber-500 text-black hover:bg-amber-500' },
  kitchen: { label: 'Kitchen', className: 'bg-red-600 text-white hover:bg-red-600' },
  bar: { label: 'Bar', className: 'bg-cyan-600 text-white hover:bg-cyan-600' },
};

export function roleLabel(role: Role): string {
  return ROLE_LOOK[role]?.label ?? role;
}

export function roleBadgeClass(role: Role): string {
  return ROLE_LOOK[role]?.className ?? '';
}
