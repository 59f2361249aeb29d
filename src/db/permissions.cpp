/*
 * Keeps the program's permissions and built-in roles as constant tables and works out from them
 * which permission codes a role starts with. Two tables define permissions, and a third defines
 * the roles; short code lists then say what a role gets or, for the manager, what it is denied.
 * default_grant_codes turns a role id into codes using the first permission table and those lists,
 * while find_permission goes from a code back to its definition through both permission tables.
 * Everything is read-only and built at compile time, so there is no shared state to guard and no
 * order in which the functions must be called.
 */
#include "db/permissions.hpp"

#include <algorithm>

namespace tavolyn::db {
namespace {

// The base set, and the one table default_grant_codes walks. A row added here therefore goes to
// the owner and also to the manager, unless its code is put in kManagerWithheld too; the cashier,
// waiter and station roles get it only through their own lists. The id can't be worked out from
// the code: "perm_payment_cash" goes with "payment:process_cash" and "perm_kot_priority" with
// "kot:change_priority". Nor does the group follow the prefix, as "manage:billing" sits in
// PAYMENT_OPS.
constexpr PermissionDef kCatalogue[] = {
    {"perm_screen_billing", "screen:billing", "SCREEN_ACCESS", "Access Billing Screen", "View and use the billing/POS screen"},
    {"perm_screen_kds", "screen:kds", "SCREEN_ACCESS", "Access KDS", "View and use kitchen display system"},
    {"perm_screen_tables", "screen:tables", "SCREEN_ACCESS", "Access Tables", "View and manage table layout"},
    {"perm_screen_reports", "screen:reports", "SCREEN_ACCESS", "Access Reports", "View reports and analytics"},
    {"perm_screen_settings", "screen:settings", "SCREEN_ACCESS", "Access Settings", "View and modify system settings"},
    {"perm_screen_menu", "screen:menu", "SCREEN_ACCESS", "Access Menu Management", "View and edit menu items"},
    {"perm_screen_inventory", "screen:inventory", "SCREEN_ACCESS", "Access Inventory", "View and manage inventory"},
    {"perm_screen_users", "screen:users", "SCREEN_ACCESS", "Access User Management", "View and manage users"},
    {"perm_screen_customers", "screen:customers", "SCREEN_ACCESS", "Access Customers", "View and manage customer records"},
    {"perm_screen_aggregators", "screen:aggregators", "SCREEN_ACCESS", "Access Aggregators", "View and manage aggregator integrations"},
    {"perm_screen_audit", "screen:audit", "SCREEN_ACCESS", "Access Audit Logs", "View system audit logs"},
    {"perm_screen_dashboard", "screen:dashboard", "SCREEN_ACCESS", "Access Dashboard", "View real-time dashboard metrics"},
    {"perm_order_create", "order:create", "ORDER_OPS", "Create Orders", "Create new orders"},
    {"perm_order_edit", "order:edit", "ORDER_OPS", "Edit Orders", "Modify existing orders"},
    {"perm_order_void", "order:void", "ORDER_OPS", "Void Orders", "Void/cancel orders"},
    {"perm_order_hold", "order:hold", "ORDER_OPS", "Hold Orders", "Put orders on hold"},
    {"perm_order_recall", "order:recall", "ORDER_OPS", "Recall Orders", "Recall held orders"},
    {"perm_order_transfer", "order:transfer", "ORDER_OPS", "Transfer Orders", "Transfer orders between tables"},
    {"perm_order_cancel", "order:cancel", "ORDER_OPS", "Cancel Orders", "Cancel orders with reason"},
    {"perm_payment_process", "payment:process", "PAYMENT_OPS", "Process Payments", "Process any payment type"},
    {"perm_payment_cash", "payment:process_cash", "PAYMENT_OPS", "Process Cash", "Accept cash payments"},
    {"perm_payment_card", "payment:process_card", "PAYMENT_OPS", "Process Card", "Accept card payments"},
    {"perm_payment_upi", "payment:process_upi", "PAYMENT_OPS", "Process UPI", "Accept UPI payments"},
    {"perm_payment_credit", "payment:process_credit", "PAYMENT_OPS", "Process Credit", "Extend credit (khata) to customers"},
    {"perm_payment_refund", "payment:refund", "PAYMENT_OPS", "Process Refunds", "Issue refunds"},
    {"perm_payment_cash_drawer", "payment:cash_drawer", "PAYMENT_OPS", "Cash Drawer", "Open cash drawer"},
    {"perm_manage_billing", "manage:billing", "PAYMENT_OPS", "Manage Billing", "Close day-end, amend Z-reports, manage cash entries and settlements"},
    {"perm_discount_apply", "discount:apply", "DISCOUNT_OPS", "Apply Discounts", "Apply discounts within limits"},
    {"perm_discount_above_limit", "discount:apply_above_limit", "DISCOUNT_OPS", "Approve High Discounts", "Apply discounts above threshold"},
    {"perm_discount_comp", "discount:comp_item", "DISCOUNT_OPS", "Comp Items", "Mark items as complimentary"},
    {"perm_discount_remove", "discount:remove", "DISCOUNT_OPS", "Remove Discounts", "Remove applied discounts"},
    {"perm_kot_create", "kot:create", "KOT_OPS", "Create KOT", "Generate kitchen order tickets"},
    {"perm_kot_view", "kot:view", "KOT_OPS", "View KOT", "View kitchen order tickets"},
    {"perm_kot_update_status", "kot:update_status", "KOT_OPS", "Update KOT Status", "Update KOT preparation status"},
    {"perm_kot_cancel", "kot:cancel", "KOT_OPS", "Cancel KOT", "Cancel kitchen order tickets"},
    {"perm_kot_reprint", "kot:reprint", "KOT_OPS", "Reprint KOT", "Reprint kitchen order tickets"},
    {"perm_kot_priority", "kot:change_priority", "KOT_OPS", "Change KOT Priority", "Set rush/priority on KOTs"},
    {"perm_menu_view", "menu:view", "MENU_OPS", "View Menu", "View menu items and categories"},
    {"perm_menu_create", "menu:create", "MENU_OPS", "Create Menu Items", "Add new menu items"},
    {"perm_menu_edit", "menu:edit", "MENU_OPS", "Edit Menu Items", "Modify menu items"},
    {"perm_menu_delete", "menu:delete", "MENU_OPS", "Delete Menu Items", "Remove menu items"},
    {"perm_menu_availability", "menu:set_availability", "MENU_OPS", "Set Availability", "Mark items available/unavailable"},
    {"perm_inventory_view", "inventory:view", "INVENTORY_OPS", "View Inventory", "View stock levels"},
    {"perm_inventory_create", "inventory:create", "INVENTORY_OPS", "Create Stock Items", "Add new stock items"},
    {"perm_inventory_edit", "inventory:edit", "INVENTORY_OPS", "Edit Stock Items", "Modify stock items"},
    {"perm_inventory_delete", "inventory:delete", "INVENTORY_OPS", "Delete Stock Items", "Remove stock items"},
    {"perm_inventory_adjust", "inventory:adjust", "INVENTORY_OPS", "Adjust Stock", "Make stock adjustments"},
    {"perm_inventory_transfer", "inventory:transfer", "INVENTORY_OPS", "Transfer Stock", "Transfer between locations"},
    {"perm_wastage_approve", "wastage:approve", "WASTAGE_OPS", "Approve Wastage", "Approve or reject wastage records"},
    {"perm_user_view", "user:view", "USER_OPS", "View Users", "View user list"},
    {"perm_user_create", "user:create", "USER_OPS", "Create Users", "Add new users"},
    {"perm_user_edit", "user:edit", "USER_OPS", "Edit Users", "Modify user details"},
    {"perm_user_delete", "user:delete", "USER_OPS", "Delete Users", "Deactivate users"},
    {"perm_user_reset_password", "user:reset_password", "USER_OPS", "Reset Passwords", "Reset user passwords"},
    {"perm_user_assign_role", "user:assign_role", "USER_OPS", "Assign Roles", "Change user roles"},
    {"perm_roles_manage", "roles:manage", "ROLE_OPS", "Manage Roles", "Create, update, and delete custom roles"},
    {"perm_user_unlock", "user:unlock_account", "USER_OPS", "Unlock User Account", "Unlock accounts locked due to excessive failed logins"},
    {"perm_settings_view", "settings:view", "SETTINGS_OPS", "View Settings", "View system settings"},
    {"perm_settings_restaurant", "settings:edit_restaurant", "SETTINGS_OPS", "Edit Restaurant Info", "Modify restaurant profile"},
    {"perm_settings_billing", "settings:edit_billing", "SETTINGS_OPS", "Edit Billing Settings", "Modify billing/tax settings"},
    {"perm_settings_printer", "settings:edit_printer", "SETTINGS_OPS", "Edit Printer Settings", "Configure printers"},
    {"perm_settings_kds", "settings:edit_kds", "SETTINGS_OPS", "Edit KDS Settings", "Configure KDS"},
    {"perm_settings_security", "settings:edit_security", "SETTINGS_OPS", "Edit Security Settings", "Modify PIN/security settings"},
    {"perm_settings_aggregators", "settings:edit_aggregators", "SETTINGS_OPS", "Edit Aggregator Settings", "Configure aggregator integrations"},
    {"perm_report_own_shift", "report:own_shift", "REPORT_OPS", "View Own Shift Report", "View own shift summary"},
    {"perm_report_all_shifts", "report:all_shifts", "REPORT_OPS", "View All Shifts", "View all staff shifts"},
    {"perm_report_sales", "report:sales", "REPORT_OPS", "View Sales Reports", "Access sales analytics"},
    {"perm_report_tax", "report:tax", "REPORT_OPS", "View Tax Reports", "Access GST/tax reports"},
    {"perm_report_inventory", "report:inventory", "REPORT_OPS", "View Inventory Reports", "Access stock reports"},
    {"perm_report_financial", "report:financial", "REPORT_OPS", "View Financial Reports", "Access P&L and financial data"},
    {"perm_report_export", "report:export", "REPORT_OPS", "Export Reports", "Export reports to Excel/PDF"},
    {"perm_report_staff", "report:staff", "REPORT_OPS", "View Staff Reports", "Access waiter/staff performance reports"},
    {"perm_report_full", "report:full", "REPORT_OPS", "Full Report Access", "Access all reports, all dates, all exports"},
    {"perm_customer_view", "customer:view", "CUSTOMER_OPS", "View Customers", "View customer records"},
    {"perm_customer_create", "customer:create", "CUSTOMER_OPS", "Create Customers", "Add new customers"},
    {"perm_customer_edit", "customer:edit", "CUSTOMER_OPS", "Edit Customers", "Modify customer details"},
    {"perm_customer_delete", "customer:delete", "CUSTOMER_OPS", "Delete Customers", "Remove customer records"},
    {"perm_customer_history", "customer:view_history", "CUSTOMER_OPS", "View Customer History", "View customer order history"},
    {"perm_table_view", "table:view", "TABLE_OPS", "View Tables", "View table layout"},
    {"perm_table_status", "table:update_status", "TABLE_OPS", "Update Table Status", "Change table status"},
    {"perm_table_merge", "table:merge", "TABLE_OPS", "Merge Tables", "Merge table bills"},
    {"perm_table_split", "table:split", "TABLE_OPS", "Split Tables", "Split table bills"},
    {"perm_table_transfer", "table:transfer", "TABLE_OPS", "Transfer Tables", "Transfer between tables"},
    {"perm_table_manage", "table:manage", "TABLE_OPS", "Manage Tables", "Add/edit table layout"},
    {"perm_audit_view", "audit:view", "AUDIT_OPS", "View Audit Logs", "View system audit trail"},
    {"perm_audit_export", "audit:export", "AUDIT_OPS", "Export Audit Logs", "Export audit data"},
    {"perm_reservation_manage", "reservation:manage", "RESERVATION_OPS", "Manage Reservations", "Create, update, seat, and cancel reservations"},
};

// Permissions that find_permission knows but default_grant_codes doesn't hand out: its loop leaves
// this table alone, so not even the owner's result contains "offer:create". Moving a row from here
// to kCatalogue would change what the owner and manager start with. No code here repeats one in
// kCatalogue, which keeps a lookup by code unambiguous.
constexpr PermissionDef kAdded[] = {
    {"perm_offer_create", "offer:create", "DISCOUNT_OPS", "Create Offers", "Create promotional offers"},
    {"perm_offer_edit", "offer:edit", "DISCOUNT_OPS", "Edit Offers", "Modify promotional offers"},
    {"perm_offer_delete", "offer:delete", "DISCOUNT_OPS", "Delete Offers", "Remove promotional offers"},
    {"perm_purchase_order_manage", "purchase_order:manage", "INVENTORY_OPS", "Manage Purchase Orders",
     "Create, receive and print purchase orders"},
    {"perm_supplier_manage", "supplier:manage", "INVENTORY_OPS", "Manage Suppliers", "Add and edit suppliers"},
    {"perm_report_view", "report:view", "REPORT_OPS", "View Reports",
     "View refund, KOT cancellation and Z reports"},
};

// The first value is the id that default_grant_codes compares against, so the two must change
// together. A role added here without a branch there would start with no permissions, and a
// renamed id would lose the ones it has.
constexpr SystemRoleDef kRoles[] = {
    {"role_owner", "owner", "Full system access"},
    {"role_manager", "manager", "Day-to-day operations management"},
    {"role_cashier", "cashier", "Billing and payment operations"},
    {"role_waiter", "waiter", "Order taking and table service"},
    {"role_kitchen", "kitchen", "Kitchen display and order preparation"},
    {"role_bar", "bar", "Bar display and beverage preparation"},
};

// What the owner may do that a manager may not: people, roles, security and
// the audit trail, plus deleting stock items and customers and the P&L.
constexpr std::string_view kManagerWithheld[] = {
    "screen:settings", "screen:users",         "screen:audit",        "inventory:delete",
    "user:create",     "user:edit",            "user:delete",         "user:reset_password",
    "user:assign_role", "roles:manage",        "settings:edit_security", "settings:edit_aggregators",
    "report:financial", "customer:delete",     "audit:view",          "audit:export",
};

// A list of what is allowed, unlike the manager's list of what is held back: a new catalogue row
// stays out of the cashier's reach until its code is written here. Voids, refunds, credit and
// discounts above the limit are absent, while "order:cancel" and "discount:apply" are present. The
// codes are plain text that nothing here compares with kCatalogue, so they must be spelled exactly
// as there.
constexpr std::string_view kCashier[] = {
    "screen:billing",       "screen:tables",       "screen:customers",    "order:create",
    "order:edit",           "order:hold",          "order:recall",        "order:cancel",
    "payment:process",      "payment:process_cash", "payment:process_card", "payment:process_upi",
    "payment:cash_drawer",  "discount:apply",      "kot:create",          "kot:view",
    "menu:view",            "report:own_shift",    "customer:view",       "customer:create",
    "customer:view_history", "table:view",         "table:update_status", "settings:edit_printer",
};

// Holds no payment or discount code, so a waiter can take and change orders but starts without the
// right to settle a bill. Three codes here are not in the cashier's list: "kot:update_status",
// "kot:change_priority" and "reservation:manage".
constexpr std::string_view kWaiter[] = {
    "screen:billing", "screen:tables", "order:create",      "order:edit",          "order:hold",
    "order:recall",   "kot:create",    "kot:view",          "kot:update_status",   "kot:change_priority",
    "menu:view",      "customer:view", "table:view",        "table:update_status", "reservation:manage",
};

// Shared by role_kitchen and role_bar, so a change here reaches both. If the two are ever to
// differ, the branch that joins them in default_grant_codes has to be split as well.
constexpr std::string_view kStation[] = {
    "screen:kds", "kot:view", "kot:update_status", "menu:view", "settings:edit_printer",
};

}  // namespace

// The span points at the static table and copies nothing, so it stays valid for as long as the
// program runs. It leaves out the rows of kAdded; a caller that needs the full set must read
// added_permissions too.
std::span<const PermissionDef> permission_catalogue() { return kCatalogue; }

// Kept apart from permission_catalogue so that a caller can tell these rows from the ones the
// default grants are drawn from.
std::span<const PermissionDef> added_permissions() { return kAdded; }

// Gives the role definitions without their permissions; pass a role's id to default_grant_codes to
// get those.
std::span<const SystemRoleDef> system_roles() { return kRoles; }

// Expects the role's id, not its name: "role_owner" gives the full catalogue, whereas "owner"
// matches no branch and gives an empty list. The vector belongs to the caller, and the views in it
// point at constant text, so they outlive it. The owner's and manager's codes come in catalogue
// order, the other roles' in the order of their lists.
std::vector<std::string_view> default_grant_codes(std::string_view role_id) {
  std::vector<std::string_view> codes;
  // Owner and manager share one pass because the manager is defined as the owner less some codes.
  // With 87 catalogue rows and 16 withheld codes, the owner gets 87 and the manager 71.
  if (role_id == "role_owner" || role_id == "role_manager") {
    for (const auto& p : kCatalogue) {
      // The role test comes first, so for the owner the list isn't searched and nothing is
      // withheld. For the manager, "roles:manage" is found and dropped, while "order:void" is not
      // found and stays. The match is on the whole code: withholding "user:edit" leaves
      // "user:view" and "user:unlock_account" granted. A code misspelled in kManagerWithheld would
      // match no row, and the manager would keep that permission.
      bool withheld = role_id == "role_manager" &&
                      std::find(std::begin(kManagerWithheld), std::end(kManagerWithheld), p.code) !=
                          std::end(kManagerWithheld);
      if (!withheld) codes.push_back(p.code);
    }
  } else if (role_id == "role_cashier") {
    // Copied as written, with no check against the catalogue.
    codes.assign(std::begin(kCashier), std::end(kCashier));
  } else if (role_id == "role_waiter") {
    codes.assign(std::begin(kWaiter), std::end(kWaiter));
  } else if (role_id == "role_kitchen" || role_id == "role_bar") {
    codes.assign(std::begin(kStation), std::end(kStation));
  }
  // An id that matched no branch, such as a custom role's or an empty one, arrives here with the
  // vector still empty. That means no default permissions and is not reported as an error, so a
  // caller that must tell an unknown role from a known one has to check the id itself.
  return codes;
}

// Returns a pointer into one of the static tables, which the caller must not free and may keep.
// The comparison is exact and case-sensitive, and it is made on the code, not the id: "order:void"
// is found, "perm_order_void" is not.
const PermissionDef* find_permission(std::string_view code) {
  // The catalogue is searched first, so if a code were ever in both tables its row here would win.
  for (const auto& p : kCatalogue)
    if (p.code == code) return &p;
  // Without this second pass, codes such as "supplier:manage" would look unknown although they are
  // defined.
  for (const auto& p : kAdded)
    if (p.code == code) return &p;
  // Null is the normal answer for an unknown or empty code, so the result must be tested before it
  // is used.
  return nullptr;
}

}  // namespace tavolyn::db
