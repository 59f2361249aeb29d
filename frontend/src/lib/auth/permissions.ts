import { useMemo } from 'react';
import { COMMAND_PERMISSIONS, PERMISSIONS, type CommandName, type PermissionCode } from '@/lib/bindings';
import { useAuthStore, type Role } from './auth-store';

// The codes and what each command needs come from the back end's command
// table (generated into bindings.ts), so a screen asks for the very code the
// command will check.
export { PERMISSIONS, type PermissionCode };

/** Whether `permissions` let a session run `command`: the code its row names, if any, is held. Codes a body chooses among at run time are the screen's to ask for. */
export function mayRun(permissions: readonly string[], command: CommandName): boolean {
  const { code } = COMMAND_PERMISSIONS[command];
  return code === null || permissions.includes(code);
}

const P = PERMISSIONS;

/** The flags derived from a permission list and a role; exact code matches only. */
export function derivePermissionFlags(permissions: readonly string[], role: Role | undefined) {
  const held = new Set(permissions);
  const has = (code: string) => held.has(code);
  const any = (...codes: string[]) => codes.some(has);
  return {
    isOwner: role === 'owner',
    isManager: role === 'manager',
    isOwnerOrManager: role === 'owner' || role === 'manager',
    isCashier: role === 'cashier',
    isWaiter: role === 'waiter',
    isKitchen: role === 'kitchen',
    canAccessBilling: has(P.SCREEN_BILLING),
    canAccessKds: has(P.SCREEN_KDS),
    canAccessTables: has(P.SCREEN_TABLES),
    canAccessReports: has(P.SCREEN_REPORTS),
    canAccessSettings: has(P.SCREEN_SETTINGS),
    canAccessMenu: has(P.SCREEN_MENU),
    canAccessInventory: has(P.SCREEN_INVENTORY),
    canAccessUsers: has(P.SCREEN_USERS),
    canAccessCustomers: has(P.SCREEN_CUSTOMERS),
    canAccessAggregators: has(P.SCREEN_AGGREGATORS),
    canAccessAudit: has(P.SCREEN_AUDIT),
    canAccessDashboard: has(P.SCREEN_DASHBOARD),
    canCreateOrder: has(P.ORDER_CREATE),
    canEditOrder: has(P.ORDER_EDIT),
    canVoidOrder: has(P.ORDER_VOID),
    canHoldOrder: has(P.ORDER_HOLD),
    canRecallOrder: has(P.ORDER_RECALL),
    canTransferOrder: has(P.ORDER_TRANSFER),
    canCancelOrder: has(P.ORDER_CANCEL),
    canProcessPayment: has(P.PAYMENT_PROCESS),
    canProcessCash: has(P.PAYMENT_CASH),
    canProcessCard: has(P.PAYMENT_CARD),
    canProcessUpi: has(P.PAYMENT_UPI),
    canProcessRefund: has(P.PAYMENT_REFUND),
    canAccessCashDrawer: has(P.PAYMENT_CASH_DRAWER),
    canApplyDiscount: has(P.DISCOUNT_APPLY),
    canApplyHighDiscount: has(P.DISCOUNT_ABOVE_LIMIT),
    canCompItem: has(P.DISCOUNT_COMP),
    canRemoveDiscount: has(P.DISCOUNT_REMOVE),
    canCreateKot: has(P.KOT_CREATE),
    canViewKot: has(P.KOT_VIEW),
    canUpdateKotStatus: has(P.KOT_UPDATE_STATUS),
    canCancelKot: has(P.KOT_CANCEL),
    canReprintKot: has(P.KOT_REPRINT),
    canChangePriority: has(P.KOT_PRIORITY),
    canViewMenu: has(P.MENU_VIEW),
    canCreateMenuItem: has(P.MENU_CREATE),
    canEditMenuItem: has(P.MENU_EDIT),
    canDeleteMenuItem: has(P.MENU_DELETE),
    canSetAvailability: has(P.MENU_AVAILABILITY),
    canViewInventory: has(P.INVENTORY_VIEW),
    canCreateInventory: has(P.INVENTORY_CREATE),
    canEditInventory: has(P.INVENTORY_EDIT),
    canDeleteInventory: has(P.INVENTORY_DELETE),
    canAdjustStock: has(P.INVENTORY_ADJUST),
    canTransferStock: has(P.INVENTORY_TRANSFER),
    canApproveWastage: has(P.WASTAGE_APPROVE),
    canViewUsers: has(P.USER_VIEW),
    canCreateUser: has(P.USER_CREATE),
    canEditUser: has(P.USER_EDIT),
    canDeleteUser: has(P.USER_DELETE),
    canAssignRoles: has(P.USER_ASSIGN_ROLE),
    canViewSettings: has(P.SETTINGS_VIEW),
    canEditSettings: has(P.SETTINGS_RESTAURANT),
    canEditBillingSettings: has(P.SETTINGS_BILLING),
    canManagePrinters: has(P.SETTINGS_PRINTER),
    canManageKitchenStations: has(P.SETTINGS_KDS),
    canBackupRestore: has(P.SETTINGS_SECURITY),
    canViewSalesReport: has(P.REPORT_SALES),
    canViewInventoryReport: has(P.REPORT_INVENTORY),
    canExportReports: has(P.REPORT_EXPORT),
    canViewStaffReport: has(P.REPORT_STAFF),
    canViewFullReports: has(P.REPORT_FULL),
    canViewCustomers: has(P.CUSTOMER_VIEW),
    canCreateCustomer: has(P.CUSTOMER_CREATE),
    canEditCustomer: has(P.CUSTOMER_EDIT),
    canDeleteCustomer: has(P.CUSTOMER_DELETE),
    canViewOrderHistory: has(P.CUSTOMER_HISTORY),
    canViewTables: has(P.TABLE_VIEW),
    canManageTable: has(P.TABLE_MANAGE),
    canManageTables: has(P.TABLE_MANAGE),
    canTransferTable: has(P.TABLE_TRANSFER),
    canMergeTables: has(P.TABLE_MERGE),
    canSplitTable: has(P.TABLE_SPLIT),
    canUpdateTableStatus: has(P.TABLE_STATUS),
    canViewAuditLogs: has(P.AUDIT_VIEW),
    canExportAuditLogs: has(P.AUDIT_EXPORT),
    // Recording wastage needs the stock-adjust code, not a wastage code.
    canRecordWastage: has(P.INVENTORY_ADJUST),
    canManageMenu: any(P.MENU_CREATE, P.MENU_EDIT, P.MENU_DELETE),
    canManageUsers: any(P.USER_CREATE, P.USER_EDIT, P.USER_DELETE),
    canManageInventory: any(P.INVENTORY_CREATE, P.INVENTORY_EDIT, P.INVENTORY_DELETE, P.INVENTORY_ADJUST),
    canManageCustomers: any(P.CUSTOMER_CREATE, P.CUSTOMER_EDIT, P.CUSTOMER_DELETE),
    canProcessAnyPayment: any(P.PAYMENT_PROCESS, P.PAYMENT_CASH, P.PAYMENT_CARD, P.PAYMENT_UPI),
    canViewAnyReport: any(P.REPORT_SALES, P.REPORT_INVENTORY),
  };
}

export function usePermissions() {
  const user = useAuthStore((s) => s.user);
  const permissions = useAuthStore((s) => s.permissions);
  const role = user?.role;
  const flags = useMemo(() => derivePermissionFlags(permissions, role), [permissions, role]);
  const held = useMemo(() => new Set(permissions), [permissions]);
  return {
    user,
    role,
    permissions,
    hasPermission: (code: string) => held.has(code),
    hasAnyPermission: (codes: readonly string[]) => codes.some((c) => held.has(c)),
    hasAllPermissions: (codes: readonly string[]) => codes.every((c) => held.has(c)),
    hasRole: (r: Role) => role === r,
    mayRun: (command: CommandName) => mayRun(permissions, command),
    ...flags,
  };
}

const OWNER_ASSIGNABLE: Role[] = ['owner', 'manager', 'cashier', 'waiter', 'kitchen', 'bar'];
const MANAGER_ASSIGNABLE: Role[] = ['cashier', 'waiter', 'kitchen', 'bar'];

/** The roles a user of `role` may give to others. */
export function assignableRoles(role: Role | undefined): Role[] {
  if (role === 'owner') return [...OWNER_ASSIGNABLE];
  if (role === 'manager') return [...MANAGER_ASSIGNABLE];
  return [];
}

export function useAssignableRoles(): Role[] {
  const role = useAuthStore((s) => s.user?.role);
  return useMemo(() => assignableRoles(role), [role]);
}
