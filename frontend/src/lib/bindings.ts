// Hand-written stand-in, in the shape of the file that is generated from the back end's
// declarations: enumerations as unions of their texts, records by their declared name,
// input keys that may be left out marked `?:`, and one entry per command of the command
// table with its arguments and result. The generated file replaces this one.

export type TerminalRole = 'primary' | 'backup' | 'client';

export interface User {
  id: string;
  username: string;
  displayName: string;
  role: string;
  email: string | null;
  phone: string | null;
  isActive: boolean;
  lastLoginAt: string | null;
  createdBy: string | null;
  createdAt: string;
  updatedAt: string;
  mustChangePassword: boolean;
  hasPin: boolean;
  alertSoundEnabled: boolean;
}

export interface UserWithPermissions {
  id: string;
  username: string;
  displayName: string;
  role: string;
  email: string | null;
  phone: string | null;
  isActive: boolean;
  hasPin: boolean;
  lastLoginAt: string | null;
  createdBy: string | null;
  createdAt: string;
  updatedAt: string;
  mustChangePassword: boolean;
  alertSoundEnabled: boolean;
  permissions: string[];
}

export interface LoginUser {
  id: string;
  username: string;
  displayName: string;
  role: string;
}

export interface LoginResult {
  user: User;
  token: string;
  expiresAt: string;
  permissions: string[];
}

export interface Role {
  id: string;
  name: string;
  description: string | null;
  isSystem: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface Permission {
  id: string;
  code: string;
  category: string;
  name: string;
  description: string | null;
}

export interface RoleWithPermissions {
  role: Role;
  permissions: Permission[];
}

export interface AssignRoleInput {
  userId: string;
  roleId: string;
}

export interface ChangePasswordInput {
  currentPassword?: string | null;
  newPassword: string;
}

export interface CreateRoleInput {
  name: string;
  description?: string | null;
  permissionIds: string[];
}

export interface CreateUserInput {
  username: string;
  password: string;
  displayName: string;
  role: string;
  pin?: string | null;
  email?: string | null;
  phone?: string | null;
}

export interface LoginInput {
  username: string;
  password: string;
}

export interface PinLoginInput {
  username: string;
  pin: string;
}

export interface SetPinInput {
  pin: string;
}

export interface UpdateProfileInput {
  displayName?: string | null;
  email?: string | null;
  phone?: string | null;
  alertSoundEnabled?: boolean | null;
}

export interface UpdateRoleInput {
  name?: string | null;
  description?: string | null;
  permissionIds?: string[] | null;
}

export interface UpdateUserInput {
  displayName?: string | null;
  role?: string | null;
  email?: string | null;
  phone?: string | null;
  isActive?: boolean | null;
}

export interface SetupStatus {
  setupCompleted: boolean;
}

export interface SetupWizardInput {
  restaurantName: string;
  address?: string | null;
  phone?: string | null;
  gstNumber?: string | null;
  fssaiNumber?: string | null;
  displayName: string;
  username: string;
  password: string;
  pin: string;
  managerPin: string;
  keepSampleData?: boolean;
  terminalName?: string | null;
}

export interface SetupWizardResult {
  setupCompleted: boolean;
  recoveryKey: string;
}

export interface JoinSetupInput {
  primaryAddress: string;
  managerPin: string;
  terminalName: string;
  role?: string | null;
}

export interface PrimaryCandidate {
  terminalId: string;
  terminalName: string;
  address: string;
  port: number;
}

export interface Settings {
  id: number;
  appName: string;
  restaurantName: string;
  address: string | null;
  phone: string | null;
  gstNumber: string | null;
  fssaiNumber: string | null;
  currency: string;
  locale: string;
  autoLockTimeoutMinutes: number;
  backupEnabled: boolean;
  lastBackupError: string | null;
  backupConsecutiveFailures: number;
}

export interface UpdateSettingsInput {
  appName?: string | null;
  restaurantName?: string | null;
  address?: string | null;
  phone?: string | null;
  gstNumber?: string | null;
  fssaiNumber?: string | null;
  currency?: string | null;
  locale?: string | null;
  autoLockTimeoutMinutes?: number | null;
  backupEnabled?: boolean | null;
}

export interface TerminalConfig {
  terminalId: string;
  terminalName: string;
  role: TerminalRole;
  primaryAddress?: string | null;
  backupAddress?: string | null;
  websocketPort?: number;
  restPort?: number;
  createdAt?: string | null;
  updatedAt?: string | null;
}

export interface SyncState {
  status: string;
  connectedClients: number;
  queuedMessages: number;
  error: string | null;
  lastSyncAt: string | null;
  config: TerminalConfig;
}

export interface TableLock {
  id: string;
  tableId: string;
  terminalId: string;
  orderId: string | null;
  captainUserId: string | null;
  lockedAt: string;
  expiresAt: string;
}

export interface Commands {
  // Users, roles and sign-in
  assign_role_to_user: { args: { token: string; input: AssignRoleInput }; result: boolean };
  change_password: { args: { token: string; userId: string; input: ChangePasswordInput; changedBy: string }; result: boolean };
  check_permission: { args: { token: string; permission: string }; result: boolean };
  create_role: { args: { token: string; input: CreateRoleInput }; result: Role };
  create_user: { args: { token: string; input: CreateUserInput; createdBy: string }; result: User };
  deactivate_user: { args: { token: string; id: string; deactivatedBy: string }; result: boolean };
  delete_role: { args: { token: string; roleId: string }; result: boolean };
  get_active_users_for_login: { args: {}; result: LoginUser[] };
  get_current_user_permissions: { args: { token: string }; result: string[] };
  get_permissions: { args: { token: string }; result: Permission[] };
  get_role: { args: { token: string; roleId: string }; result: RoleWithPermissions };
  get_roles: { args: { token: string }; result: Role[] };
  get_user: { args: { token: string; id: string }; result: UserWithPermissions };
  get_user_permissions: { args: { token: string; userId: string }; result: string[] };
  get_users: { args: { token: string; activeOnly?: boolean | null }; result: UserWithPermissions[] };
  login: { args: { input: LoginInput }; result: LoginResult };
  logout: { args: { token: string }; result: boolean };
  pin_login: { args: { input: PinLoginInput }; result: LoginResult };
  recover_with_key: { args: { recoveryKey: string; newPassword: string }; result: string };
  refresh_session: { args: { token: string }; result: LoginResult };
  regenerate_recovery_key: { args: { token: string; managerPin: string }; result: string };
  reset_user_password: { args: { token: string; userId: string; newPassword: string; resetBy: string }; result: boolean };
  save_recovery_key_file: { args: { filePath: string; recoveryKey: string }; result: null };
  set_user_pin: { args: { token: string; userId: string; input: SetPinInput }; result: boolean };
  unlock_user_account: { args: { token: string; userId: string; managerPin: string }; result: boolean };
  update_own_profile: { args: { token: string; input: UpdateProfileInput }; result: User };
  update_role: { args: { token: string; roleId: string; input: UpdateRoleInput }; result: Role };
  update_user: { args: { token: string; id: string; input: UpdateUserInput; updatedBy: string }; result: User };
  validate_session: { args: { token: string }; result: LoginResult };
  verify_user_pin: { args: { token: string; pin: string }; result: boolean };
  // Settings and set-up
  check_setup_status: { args: {}; result: SetupStatus };
  complete_setup_wizard: { args: { input: SetupWizardInput }; result: SetupWizardResult };
  get_current_business_date: { args: { token: string }; result: string };
  get_default_login_mode: { args: {}; result: string };
  get_kds_access_info: { args: { token: string }; result: unknown };
  get_kds_settings: { args: { token: string }; result: unknown };
  get_settings: { args: { token: string }; result: Settings };
  has_manager_pin: { args: { token: string }; result: boolean };
  join_existing_setup: { args: { input: JoinSetupInput }; result: unknown };
  restart_app: { args: {}; result: null };
  scan_for_primary: { args: {}; result: PrimaryCandidate[] };
  start_post_setup_services: { args: {}; result: null };
  update_kds_settings: { args: { token: string; warningThreshold?: number | null; overdueThreshold?: number | null }; result: unknown };
  update_settings: { args: { token: string; input: UpdateSettingsInput }; result: Settings };
  // Terminal sync
  get_all_table_locks: { args: { token: string }; result: TableLock[] };
  get_sync_state: { args: { token: string }; result: SyncState };
  get_terminal_config: { args: { token: string }; result: TerminalConfig };
  is_primary: { args: { token: string }; result: boolean };
  update_terminal_config: { args: { token: string; config: TerminalConfig }; result: unknown };
  // Audit log
  acknowledge_audit_integrity_failure: { args: { token: string; managerPin: string; failureReason: string; failureId: string }; result: unknown };
  // Commands without a screen yet
  accept_aggregator_order: { args: { token: string; aggregatorOrderId?: unknown; prepTimeMinutes?: unknown }; result: unknown };
  add_cash_entry: { args: { token: string; input?: unknown }; result: unknown };
  add_order_item: { args: { token: string; orderId?: unknown; input?: unknown }; result: unknown };
  add_purchase_order_item: { args: { token: string; poId?: unknown; input?: unknown }; result: unknown };
  add_special_instruction: { args: { token: string; input?: unknown; managerPin?: unknown }; result: unknown };
  add_to_waitlist: { args: { token: string; input?: unknown }; result: unknown };
  adjust_credit_balance: { args: { token: string; customerId?: unknown; amount?: unknown; notes?: unknown; managerPin?: unknown; idempotencyKey?: unknown }; result: unknown };
  amend_z_report: { args: { token: string; date?: unknown; input?: unknown }; result: unknown };
  apply_bill_discount: { args: { token: string; orderId?: unknown; input?: unknown }; result: unknown };
  apply_coupon: { args: { token: string; orderId?: unknown; input?: unknown }; result: unknown };
  apply_item_discount: { args: { token: string; orderItemId?: unknown; input?: unknown }; result: unknown };
  apply_offer: { args: { token: string; orderId?: unknown; offerId?: unknown }; result: unknown };
  approve_bar_wastage: { args: { token: string; id?: unknown; managerPin?: unknown }; result: unknown };
  approve_food_wastage: { args: { token: string; id?: unknown; managerPin?: unknown }; result: unknown };
  auto_complete_stale_kots: { args: { token: string }; result: unknown };
  auto_expire_reservations: { args: { token: string }; result: unknown };
  auto_seed_gateway_rates: { args: { token: string }; result: unknown };
  bulk_import_opening_stock: { args: { token: string; items?: unknown }; result: unknown };
  calculate_food_cost: { args: { token: string; menuItemId?: unknown }; result: unknown };
  calculate_points_preview: { args: { token: string; orderId?: unknown }; result: unknown };
  cancel_food_physical_count: { args: { token: string; countId?: unknown }; result: unknown };
  cancel_kot: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  cancel_order: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  cancel_order_item: { args: { token: string; orderId?: unknown; orderItemId?: unknown; input?: unknown }; result: unknown };
  cancel_payment: { args: { token: string; id?: unknown; reason?: unknown }; result: unknown };
  cancel_physical_count: { args: { token: string; countId?: unknown }; result: unknown };
  cancel_purchase_order: { args: { token: string; id?: unknown; reason?: unknown }; result: unknown };
  cancel_reservation: { args: { token: string; id?: unknown; reason?: unknown }; result: unknown };
  cancel_waitlist_entry: { args: { token: string; id?: unknown }; result: unknown };
  check_credit_eligibility: { args: { token: string; customerId?: unknown; amount?: unknown }; result: unknown };
  check_discount_approval_required: { args: { token: string; discountAmount?: unknown; reasonId?: unknown }; result: unknown };
  check_expiry_alerts: { args: { token: string }; result: unknown };
  check_ingredient_availability: { args: { token: string; menuItemId?: unknown; quantity?: unknown }; result: unknown };
  check_low_stock_alerts: { args: { token: string }; result: unknown };
  check_points_expiry: { args: { token: string }; result: unknown };
  check_redemption_eligibility: { args: { token: string; input?: unknown }; result: unknown };
  check_z_report_closed: { args: { token: string; date?: unknown }; result: unknown };
  cleanup_old_alerts: { args: { token: string; daysOld?: unknown }; result: unknown };
  close_bottle: { args: { token: string; id?: unknown; reason?: unknown; notes?: unknown }; result: unknown };
  close_expo_window: { args: {}; result: unknown };
  close_purchase_order_with_shortage: { args: { token: string; id?: unknown; reason?: unknown }; result: unknown };
  close_shift: { args: { token: string; shiftId?: unknown; input?: unknown }; result: unknown };
  close_z_report: { args: { token: string; date?: unknown; input?: unknown }; result: unknown };
  comp_item: { args: { token: string; orderItemId?: unknown; input?: unknown }; result: unknown };
  complete_food_physical_count: { args: { token: string; countId?: unknown; managerPin?: unknown }; result: unknown };
  complete_physical_count: { args: { token: string; countId?: unknown; managerPin?: unknown }; result: unknown };
  compute_daily_aggregate: { args: { token: string; date?: unknown }; result: unknown };
  create_addon: { args: { token: string; input?: unknown }; result: unknown };
  create_aggregator_item_mapping: { args: { token: string; input?: unknown }; result: unknown };
  create_aggregator_reconciliation: { args: { token: string; input?: unknown }; result: unknown };
  create_audit_log: { args: { token: string; userId?: unknown; action?: unknown; entityType?: unknown; entityId?: unknown; details?: unknown }; result: unknown };
  create_bar_transfer_item_mapping: { args: { token: string; input?: unknown }; result: unknown };
  create_category: { args: { token: string; input?: unknown }; result: unknown };
  create_customer: { args: { token: string; input?: unknown }; result: unknown };
  create_database_backup: { args: { token: string; exportPath?: unknown }; result: unknown };
  create_food_waste_category: { args: { token: string; input?: unknown }; result: unknown };
  create_gateway_rate: { args: { token: string; input?: unknown }; result: unknown };
  create_kitchen_station: { args: { token: string; input?: unknown }; result: unknown };
  create_kot: { args: { token: string; input?: unknown }; result: unknown };
  create_manual_aggregator_order: { args: { token: string; input?: unknown }; result: unknown };
  create_menu_item: { args: { token: string; input?: unknown }; result: unknown };
  create_offer: { args: { token: string; input?: unknown }; result: unknown };
  create_order: { args: { token: string; input?: unknown }; result: unknown };
  create_payment: { args: { token: string; input?: unknown }; result: unknown };
  create_purchase_order: { args: { token: string; input?: unknown }; result: unknown };
  create_reservation: { args: { token: string; input?: unknown }; result: unknown };
  create_stock_item: { args: { token: string; input?: unknown }; result: unknown };
  create_stock_items_from_bar_mappings: { args: { token: string; input?: unknown }; result: unknown };
  create_storage_location: { args: { token: string; input?: unknown }; result: unknown };
  create_supplier: { args: { token: string; input?: unknown }; result: unknown };
  create_table: { args: { token: string; tableNumber?: unknown; section?: unknown; capacity?: unknown }; result: unknown };
  create_unit: { args: { token: string; input?: unknown }; result: unknown };
  create_variant: { args: { token: string; input?: unknown }; result: unknown };
  deduct_bar_consumption: { args: { token: string; kotId?: unknown }; result: unknown };
  delete_addon: { args: { token: string; id?: unknown }; result: unknown };
  delete_aggregator_item_mapping: { args: { token: string; id?: unknown }; result: unknown };
  delete_aggregator_reconciliation: { args: { token: string; id?: unknown }; result: unknown };
  delete_bar_transfer_item_mapping: { args: { token: string; id?: unknown }; result: unknown };
  delete_cash_entry: { args: { token: string; entryId?: unknown }; result: unknown };
  delete_category: { args: { token: string; id?: unknown }; result: unknown };
  delete_customer: { args: { token: string; id?: unknown }; result: unknown };
  delete_drink_recipe: { args: { token: string; id?: unknown }; result: unknown };
  delete_gateway_rate: { args: { token: string; id?: unknown }; result: unknown };
  delete_kitchen_station: { args: { token: string; id?: unknown }; result: unknown };
  delete_menu_item: { args: { token: string; id?: unknown }; result: unknown };
  delete_offer: { args: { token: string; offerId?: unknown }; result: unknown };
  delete_purchase_order: { args: { token: string; id?: unknown }; result: unknown };
  delete_settlement_record: { args: { token: string; recordId?: unknown }; result: unknown };
  delete_special_instruction: { args: { token: string; id?: unknown; managerPin?: unknown }; result: unknown };
  delete_station_printer: { args: { token: string; station?: unknown }; result: unknown };
  delete_stock_item: { args: { token: string; id?: unknown }; result: unknown };
  delete_storage_location: { args: { token: string; id?: unknown }; result: unknown };
  delete_supplier: { args: { token: string; id?: unknown }; result: unknown };
  delete_table: { args: { token: string; id?: unknown }; result: unknown };
  delete_variant: { args: { token: string; id?: unknown }; result: unknown };
  expire_customer_points: { args: { token: string; customerId?: unknown }; result: unknown };
  expire_old_waitlist_entries: { args: { token: string }; result: unknown };
  freeze_inventory_period: { args: { token: string; periodEndDate?: unknown; managerPin?: unknown; notes?: unknown }; result: unknown };
  generate_z_report: { args: { token: string; date?: unknown }; result: unknown };
  get_addon_recipe: { args: { token: string; addonId?: unknown }; result: unknown };
  get_aggregator_configs: { args: { token: string }; result: unknown };
  get_aggregator_item_mappings: { args: { token: string; platform?: unknown }; result: unknown };
  get_aggregator_orders: { args: { token: string; platform?: unknown; status?: unknown; limit?: unknown }; result: unknown };
  get_aggregator_outlet_status: { args: { token: string; platform?: unknown }; result: unknown };
  get_aggregator_reconciliation: { args: { token: string; id?: unknown }; result: unknown };
  get_aggregator_report: { args: { token: string; startDate?: unknown; endDate?: unknown; platform?: unknown }; result: unknown };
  get_all_categories: { args: { token: string }; result: unknown };
  get_all_item_addons: { args: { token: string; itemId?: unknown }; result: unknown };
  get_all_item_variants: { args: { token: string; itemId?: unknown }; result: unknown };
  get_all_kitchen_stations: { args: { token: string }; result: unknown };
  get_all_menu_items: { args: { token: string; categoryId?: unknown }; result: unknown };
  get_all_special_instructions: { args: { token: string }; result: unknown };
  get_applicable_offers: { args: { token: string; context?: unknown; items?: unknown }; result: unknown };
  get_audit_logs: { args: { token: string; filter?: unknown }; result: unknown };
  get_authorization_log: { args: { token: string; startDate?: unknown; endDate?: unknown; actionFilter?: unknown; limit?: unknown }; result: unknown };
  get_available_printers: { args: { token: string }; result: unknown };
  get_backup_list: { args: { token: string }; result: unknown };
  get_bar_transfer_config: { args: { token: string }; result: unknown };
  get_bar_transfer_cursor_for_date: { args: { token: string; date?: unknown }; result: unknown };
  get_bar_transfer_item_mappings: { args: { token: string }; result: unknown };
  get_bar_transfer_summary: { args: { token: string }; result: unknown };
  get_bar_transfer_sync_log_items: { args: { token: string; phpTransferId?: unknown }; result: unknown };
  get_bar_transfer_sync_logs: { args: { token: string; limit?: unknown }; result: unknown };
  get_bottle_pours: { args: { token: string; bottleId?: unknown }; result: unknown };
  get_cancellation_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_cash_declaration: { args: { token: string; date?: unknown }; result: unknown };
  get_cash_drawer_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_cash_entries: { args: { token: string; date?: unknown }; result: unknown };
  get_cash_summary: { args: { token: string; date?: unknown }; result: unknown };
  get_categories: { args: { token: string }; result: unknown };
  get_consolidated_previous_business_date: { args: { token: string; date?: unknown }; result: unknown };
  get_consolidated_unsettled_dates: { args: { token: string }; result: unknown };
  get_consolidated_z_report: { args: { token: string; date?: unknown }; result: unknown };
  get_consolidated_z_report_history: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_credit_account_summary: { args: { token: string; customerId?: unknown }; result: unknown };
  get_credit_note_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_credit_notes: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_credit_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_credit_statement: { args: { token: string; customerId?: unknown; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_credit_transactions: { args: { token: string; customerId?: unknown; startDate?: unknown; endDate?: unknown; limit?: unknown }; result: unknown };
  get_current_shift: { args: { token: string }; result: unknown };
  get_customer: { args: { token: string; id?: unknown }; result: unknown };
  get_customer_by_phone: { args: { token: string; phone?: unknown }; result: unknown };
  get_customer_loyalty: { args: { token: string; customerId?: unknown }; result: unknown };
  get_customer_orders: { args: { token: string; customerId?: unknown; limit?: unknown }; result: unknown };
  get_daily_wastage_summary: { args: { token: string }; result: unknown };
  get_dashboard_summary: { args: { token: string }; result: unknown };
  get_day_end_summary: { args: { token: string; date?: unknown }; result: unknown };
  get_discount_limits: { args: { token: string }; result: unknown };
  get_discount_reasons: { args: { token: string }; result: unknown };
  get_discount_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_distinct_stations: { args: { token: string }; result: unknown };
  get_drink_recipes: { args: { token: string; menuItemId?: unknown; variantId?: unknown }; result: unknown };
  get_entity_audit_logs: { args: { token: string; entityType?: unknown; entityId?: unknown; limit?: unknown }; result: unknown };
  get_excise_bl_report: { args: { token: string; startDate?: unknown; endDate?: unknown; groupBy?: unknown }; result: unknown };
  get_excise_daily_stock_register: { args: { token: string; date?: unknown; groupBy?: unknown }; result: unknown };
  get_expiry_alerts: { args: { token: string; expiryWarningDays?: unknown }; result: unknown };
  get_food_cost_by_category_report: { args: { token: string; startDate?: unknown; endDate?: unknown; costMode?: unknown }; result: unknown };
  get_food_cost_report: { args: { token: string; startDate?: unknown; endDate?: unknown; targetPercentage?: unknown; costMode?: unknown }; result: unknown };
  get_food_physical_count: { args: { token: string; countId?: unknown }; result: unknown };
  get_food_physical_count_history: { args: { token: string; locationId?: unknown }; result: unknown };
  get_food_wastage_history: { args: { token: string; dateFrom?: unknown; dateTo?: unknown; limit?: unknown }; result: unknown };
  get_food_wastage_history_full: { args: { token: string; filter?: unknown }; result: unknown };
  get_food_waste_categories: { args: { token: string; activeOnly?: unknown }; result: unknown };
  get_gateway_rates: { args: { token: string }; result: unknown };
  get_gstr1_data: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_hourly_distribution: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_hourly_sales: { args: { token: string; date?: unknown }; result: unknown };
  get_hsn_summary: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_inventory_periods: { args: { token: string }; result: unknown };
  get_item_addons: { args: { token: string; itemId?: unknown }; result: unknown };
  get_item_kot_status: { args: { token: string; orderItemId?: unknown }; result: unknown };
  get_item_profitability: { args: { token: string; startDate?: unknown; endDate?: unknown; categoryId?: unknown; sortBy?: unknown; sortOrder?: unknown; limit?: unknown }; result: unknown };
  get_item_sales_report: { args: { token: string; startDate?: unknown; endDate?: unknown; categoryId?: unknown; limit?: unknown; searchQuery?: unknown; sortBy?: unknown; sortOrder?: unknown }; result: unknown };
  get_item_variants: { args: { token: string; itemId?: unknown }; result: unknown };
  get_kds_metrics: { args: { token: string; station?: unknown }; result: unknown };
  get_kitchen_stations: { args: { token: string }; result: unknown };
  get_kot_timing_report: { args: { token: string; startDate?: unknown; endDate?: unknown; station?: unknown }; result: unknown };
  get_kots: { args: { token: string; orderId?: unknown; station?: unknown; status?: unknown }; result: unknown };
  get_liquor_items_with_complete_recipes: { args: { token: string }; result: unknown };
  get_liquor_stock_items: { args: { token: string }; result: unknown };
  get_liquor_stock_report: { args: { token: string; startDate?: unknown; endDate?: unknown; locationId?: unknown }; result: unknown };
  get_location_stock: { args: { token: string; stockItemId?: unknown }; result: unknown };
  get_low_stock_alerts: { args: { token: string }; result: unknown };
  get_loyalty_settings: { args: { token: string }; result: unknown };
  get_loyalty_tiers: { args: { token: string }; result: unknown };
  get_loyalty_transactions: { args: { token: string; customerId?: unknown; limit?: unknown }; result: unknown };
  get_menu_items: { args: { token: string; categoryId?: unknown; parentCategoryId?: unknown }; result: unknown };
  get_menu_items_with_recipe_status: { args: { token: string }; result: unknown };
  get_offer: { args: { token: string; offerId?: unknown }; result: unknown };
  get_offers: { args: { token: string; filter?: unknown }; result: unknown };
  get_open_bottles: { args: { token: string; filter?: unknown }; result: unknown };
  get_open_order_count: { args: { token: string }; result: unknown };
  get_opening_balance_report: { args: { token: string }; result: unknown };
  get_order: { args: { token: string; id?: unknown }; result: unknown };
  get_order_items: { args: { token: string; orderId?: unknown }; result: unknown };
  get_outstanding_accounts: { args: { token: string; sortBy?: unknown; limit?: unknown }; result: unknown };
  get_payment_summary: { args: { token: string; orderId?: unknown }; result: unknown };
  get_payments: { args: { token: string; orderId?: unknown }; result: unknown };
  get_pending_bar_transfer_mappings: { args: { token: string }; result: unknown };
  get_pending_food_wastages: { args: { token: string; locationId?: unknown }; result: unknown };
  get_pending_wastages: { args: { token: string; locationId?: unknown }; result: unknown };
  get_period_closing_stock: { args: { token: string; periodId?: unknown }; result: unknown };
  get_physical_count: { args: { token: string; countId?: unknown }; result: unknown };
  get_physical_count_history: { args: { token: string; filter?: unknown }; result: unknown };
  get_previous_business_date: { args: { token: string; date?: unknown }; result: unknown };
  get_print_relay_status: { args: {}; result: unknown };
  get_printer_config: { args: { token: string }; result: unknown };
  get_prior_period_adjustments: { args: { token: string; date?: unknown }; result: unknown };
  get_purchase_order: { args: { token: string; id?: unknown }; result: unknown };
  get_purchase_orders: { args: { token: string; status?: unknown; supplierId?: unknown }; result: unknown };
  get_recent_orders: { args: { token: string; limit?: unknown }; result: unknown };
  get_recipe: { args: { token: string; menuItemId?: unknown }; result: unknown };
  get_refund_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_reservation: { args: { token: string; id?: unknown }; result: unknown };
  get_reservation_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_reservations: { args: { token: string; date?: unknown; status?: unknown }; result: unknown };
  get_sales_by_order_type: { args: { token: string; date?: unknown }; result: unknown };
  get_sales_by_payment_method: { args: { token: string; date?: unknown }; result: unknown };
  get_sales_comparison: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_sales_heatmap: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_sales_report: { args: { token: string; startDate?: unknown; endDate?: unknown; orderType?: unknown }; result: unknown };
  get_sections: { args: { token: string }; result: unknown };
  get_settlement_report: { args: { token: string; startDate?: unknown; endDate?: unknown; methodFilter?: unknown; gatewayFilter?: unknown; statusFilter?: unknown }; result: unknown };
  get_shift_summary: { args: { token: string; shiftId?: unknown }; result: unknown };
  get_special_instructions: { args: { token: string }; result: unknown };
  get_staff_attendance_summary: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_station_location_mappings: { args: { token: string }; result: unknown };
  get_stock_alerts: { args: { token: string; isRead?: unknown; isResolved?: unknown }; result: unknown };
  get_stock_at_location: { args: { token: string; locationId?: unknown }; result: unknown };
  get_stock_item: { args: { token: string; id?: unknown }; result: unknown };
  get_stock_item_by_sku: { args: { token: string; sku?: unknown }; result: unknown };
  get_stock_items: { args: { token: string; filter?: unknown }; result: unknown };
  get_stock_movement_report: { args: { token: string; startDate?: unknown; endDate?: unknown; movementType?: unknown; stockItemId?: unknown; reason?: unknown }; result: unknown };
  get_stock_movements: { args: { token: string; filter?: unknown }; result: unknown };
  get_storage_locations: { args: { token: string; activeOnly?: unknown }; result: unknown };
  get_supplier: { args: { token: string; id?: unknown }; result: unknown };
  get_supplier_performance_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_suppliers: { args: { token: string; isActive?: unknown }; result: unknown };
  get_table: { args: { token: string; id?: unknown }; result: unknown };
  get_table_by_number: { args: { token: string; tableNumber?: unknown }; result: unknown };
  get_table_operations_audit: { args: { token: string; dateFrom?: unknown; dateTo?: unknown; operationType?: unknown; limit?: unknown }; result: unknown };
  get_table_report: { args: { token: string; startDate?: unknown; endDate?: unknown; section?: unknown }; result: unknown };
  get_tables: { args: { token: string; section?: unknown; status?: unknown }; result: unknown };
  get_tax_report_extended: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_tax_summary: { args: { token: string; date?: unknown }; result: unknown };
  get_units: { args: { token: string; activeOnly?: unknown }; result: unknown };
  get_unread_alert_count: { args: { token: string }; result: unknown };
  get_unsettled_dates: { args: { token: string }; result: unknown };
  get_unsettled_orders_count: { args: { token: string; date?: unknown }; result: unknown };
  get_upcoming_reservations: { args: { token: string }; result: unknown };
  get_waiter_performance: { args: { token: string; startDate?: unknown; endDate?: unknown; staffId?: unknown }; result: unknown };
  get_waiter_sales_report: { args: { token: string; startDate?: unknown; endDate?: unknown; waiterId?: unknown }; result: unknown };
  get_waitlist: { args: { token: string; status?: unknown }; result: unknown };
  get_waitlist_estimate: { args: { token: string; partySize?: unknown }; result: unknown };
  get_waitlist_position: { args: { token: string; id?: unknown }; result: unknown };
  get_wastage_history: { args: { token: string; filter?: unknown }; result: unknown };
  get_wastage_photo: { args: { token: string; relativePath?: unknown }; result: unknown };
  get_wastage_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  get_z_report: { args: { token: string; date?: unknown }; result: unknown };
  get_z_report_amendments: { args: { token: string; date?: unknown }; result: unknown };
  get_z_report_history: { args: { token: string; limit?: unknown; startDate?: unknown; endDate?: unknown }; result: unknown };
  has_opening_stock_been_used: { args: { token: string }; result: unknown };
  import_payout_rows: { args: { token: string; reconciliationId?: unknown; rows?: unknown }; result: unknown };
  link_aggregator_order: { args: { token: string; input?: unknown }; result: unknown };
  link_customer_history: { args: { token: string; customerId?: unknown }; result: unknown };
  link_reconciliation_to_settlement: { args: { token: string; reconciliationId?: unknown; settlementRecordId?: unknown }; result: unknown };
  list_aggregator_reconciliations: { args: { token: string; platform?: unknown; startDate?: unknown; endDate?: unknown }; result: unknown };
  list_customers: { args: { token: string; filter?: unknown }; result: unknown };
  list_customers_paginated: { args: { token: string; input?: unknown }; result: unknown };
  list_needs_repayment_orders: { args: { token: string }; result: unknown };
  list_orders: { args: { token: string; status?: unknown; limit?: unknown }; result: unknown };
  list_pending_cod_orders: { args: { token: string }; result: unknown };
  list_ready_for_pickup_orders: { args: { token: string }; result: unknown };
  mark_alert_read: { args: { token: string; id?: unknown }; result: unknown };
  mark_all_alerts_read: { args: { token: string }; result: unknown };
  mark_kot_printed: { args: { token: string; id?: unknown }; result: unknown };
  mark_order_picked_up: { args: { token: string; orderId?: unknown }; result: unknown };
  merge_tables: { args: { token: string; input?: unknown }; result: unknown };
  migrate_local_instructions: { args: { token: string; input?: unknown }; result: unknown };
  mock_receive_aggregator_order: { args: { token: string; platform?: unknown; data?: unknown }; result: unknown };
  open_expo_window: { args: {}; result: unknown };
  open_new_bottle: { args: { token: string; input?: unknown }; result: unknown };
  open_shift: { args: { token: string; input?: unknown }; result: unknown };
  override_order_charge: { args: { token: string; orderId?: unknown; input?: unknown }; result: unknown };
  partial_refund_order: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  pickup_kot_from_terminal: { args: { token: string; kotId?: unknown }; result: unknown };
  preview_aggregator_report: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_bar_sync_history: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_bill: { args: { token: string; orderId?: unknown }; result: unknown };
  preview_cash_declaration: { args: { token: string; date?: unknown }; result: unknown };
  preview_consolidated_z_report: { args: { token: string; date?: unknown; paperWidth?: unknown }; result: unknown };
  preview_counter_copy: { args: { token: string; orderId?: unknown }; result: unknown };
  preview_credit_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  preview_day_end_report: { args: { token: string; date?: unknown; paperWidth?: unknown }; result: unknown };
  preview_excise_register: { args: { token: string; date?: unknown; paperWidth?: unknown }; result: unknown };
  preview_items_report: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_kot: { args: { token: string; kotId?: unknown }; result: unknown };
  preview_liquor_stock_report: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_purchase_order: { args: { token: string; poId?: unknown; paperWidth?: unknown }; result: unknown };
  preview_sales_report: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_shift_close_report: { args: { token: string; shiftId?: unknown; paperWidth?: unknown }; result: unknown };
  preview_shift_report: { args: { token: string; startDate?: unknown; endDate?: unknown; staffId?: unknown }; result: unknown };
  preview_stock_overview: { args: { token: string; itemType?: unknown; paperWidth?: unknown }; result: unknown };
  preview_token_slip: { args: { token: string; orderId?: unknown }; result: unknown };
  preview_wastage_report: { args: { token: string; startDate?: unknown; endDate?: unknown; paperWidth?: unknown }; result: unknown };
  preview_z_report: { args: { token: string; date?: unknown; paperWidth?: unknown }; result: unknown };
  print_aggregator_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_bar_sync_history: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_bill: { args: { token: string; orderId?: unknown }; result: unknown };
  print_cash_declaration: { args: { token: string; date?: unknown }; result: unknown };
  print_consolidated_z_report: { args: { token: string; date?: unknown }; result: unknown };
  print_counter_copy: { args: { token: string; orderId?: unknown }; result: unknown };
  print_credit_payment_receipt: { args: { token: string; transactionId?: unknown }; result: unknown };
  print_credit_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_credit_statement: { args: { token: string; customerId?: unknown; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_day_end_report: { args: { token: string; date?: unknown }; result: unknown };
  print_excise_register: { args: { token: string; date?: unknown }; result: unknown };
  print_items_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_kot: { args: { token: string; kotId?: unknown }; result: unknown };
  print_liquor_stock_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_purchase_order: { args: { token: string; poId?: unknown }; result: unknown };
  print_sales_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_shift_close_report: { args: { token: string; shiftId?: unknown }; result: unknown };
  print_shift_report: { args: { token: string; startDate?: unknown; endDate?: unknown; staffId?: unknown }; result: unknown };
  print_stock_overview: { args: { token: string; itemType?: unknown }; result: unknown };
  print_token_slip: { args: { token: string; orderId?: unknown }; result: unknown };
  print_wastage_report: { args: { token: string; startDate?: unknown; endDate?: unknown }; result: unknown };
  print_z_report: { args: { token: string; date?: unknown }; result: unknown };
  queue_order_rejected_event: { args: { token: string; platform?: unknown; platformOrderId?: unknown; reason?: unknown; posOrderId?: unknown }; result: unknown };
  receive_purchase_order: { args: { token: string; id?: unknown; items?: unknown; locationId?: unknown; idempotencyKey?: unknown }; result: unknown };
  reconcile_loyalty_reversals: { args: { token: string }; result: unknown };
  record_bar_wastage: { args: { token: string; input?: unknown }; result: unknown };
  record_credit_payment: { args: { token: string; input?: unknown }; result: unknown };
  record_food_count_item: { args: { token: string; countId?: unknown; stockItemId?: unknown; countedQuantity?: unknown }; result: unknown };
  record_food_wastage: { args: { token: string; input?: unknown }; result: unknown };
  record_offer_usage: { args: { token: string; orderId?: unknown }; result: unknown };
  record_physical_count_item: { args: { token: string; input?: unknown }; result: unknown };
  record_settlement: { args: { token: string; input?: unknown }; result: unknown };
  record_stock_adjustment: { args: { token: string; input?: unknown }; result: unknown };
  record_stock_in: { args: { token: string; input?: unknown }; result: unknown };
  record_stock_out: { args: { token: string; input?: unknown }; result: unknown };
  record_stock_transfer: { args: { token: string; input?: unknown }; result: unknown };
  refund_order: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  reject_bar_wastage: { args: { token: string; id?: unknown; reason?: unknown; managerPin?: unknown }; result: unknown };
  reject_food_wastage: { args: { token: string; id?: unknown; reason?: unknown; managerPin?: unknown }; result: unknown };
  remove_bill_discount: { args: { token: string; orderId?: unknown }; result: unknown };
  remove_coupon: { args: { token: string; orderId?: unknown }; result: unknown };
  remove_item_discount: { args: { token: string; orderItemId?: unknown }; result: unknown };
  remove_offer: { args: { token: string; orderId?: unknown }; result: unknown };
  remove_purchase_order_item: { args: { token: string; itemId?: unknown }; result: unknown };
  reorder_categories: { args: { token: string; ids?: unknown }; result: unknown };
  reorder_special_instructions: { args: { token: string; input?: unknown; managerPin?: unknown }; result: unknown };
  reset_bar_transfer_sync_cursor: { args: { token: string }; result: unknown };
  reset_manager_pin: { args: { token: string; ownerPassword: string; newPin: string }; result: boolean };
  reset_order_charge: { args: { token: string; orderId?: unknown; chargeType?: unknown }; result: unknown };
  reset_special_instructions: { args: { token: string; managerPin?: unknown }; result: unknown };
  resolve_alert: { args: { token: string; id?: unknown; resolvedBy?: unknown }; result: unknown };
  restore_database_backup: { args: { token: string; managerPin?: unknown; backupFilename?: unknown }; result: unknown };
  reverse_po_receipt: { args: { token: string; input: { purchaseOrderId?: unknown; items?: unknown; managerPin?: unknown; idempotencyKey?: unknown } }; result: unknown };
  run_points_expiry_batch: { args: { token: string }; result: unknown };
  run_reconciliation_matching: { args: { token: string; reconciliationId?: unknown }; result: unknown };
  save_addon_recipe: { args: { token: string; addonId?: unknown; ingredients?: unknown }; result: unknown };
  save_cash_declaration: { args: { token: string; input?: unknown }; result: unknown };
  save_drink_recipe: { args: { token: string; input?: unknown }; result: unknown };
  save_export_file: { args: { token: string; folderPath?: unknown; filename?: unknown; data?: unknown }; result: unknown };
  save_print_relay_config: { args: { token: string; enabled?: unknown; port?: unknown }; result: unknown };
  save_printer_config: { args: { token: string; printerType?: unknown; address?: unknown; paperWidth?: unknown }; result: unknown };
  save_recipe: { args: { token: string; menuItemId?: unknown; ingredients?: unknown }; result: unknown };
  save_station_printer: { args: { token: string; station?: unknown; address?: unknown; paperWidth?: unknown; counterAddress?: unknown; counterPaperWidth?: unknown }; result: unknown };
  save_wastage_photo: { args: { token: string; imageData?: unknown }; result: unknown };
  search_customers: { args: { token: string; query?: unknown }; result: unknown };
  search_menu_items: { args: { token: string; query?: unknown }; result: unknown };
  seat_from_waitlist: { args: { token: string; id?: unknown; tableId?: unknown }; result: unknown };
  seat_reservation: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  set_aggregator_outlet_status: { args: { token: string; platform?: unknown; status?: unknown; reason?: unknown }; result: unknown };
  set_bar_transfer_cursor: { args: { token: string; input?: unknown }; result: unknown };
  set_location_stock: { args: { token: string; input?: unknown }; result: unknown };
  split_table: { args: { token: string; input?: unknown }; result: unknown };
  start_food_physical_count: { args: { token: string; locationId?: unknown }; result: unknown };
  start_physical_count: { args: { token: string; input?: unknown }; result: unknown };
  start_print_relay: { args: { token: string }; result: unknown };
  stop_print_relay: { args: {}; result: unknown };
  submit_purchase_order: { args: { token: string; id?: unknown }; result: unknown };
  sync_bar_transfers: { args: { token: string; force?: unknown }; result: unknown };
  sync_purchase_data: { args: { token: string }; result: unknown };
  test_bar_transfer_connection: { args: { token: string }; result: unknown };
  test_printer: { args: { token: string; config?: unknown }; result: unknown };
  toggle_addon_availability: { args: { token: string; id?: unknown }; result: unknown };
  toggle_food_waste_category: { args: { token: string; id?: unknown }; result: unknown };
  toggle_item_availability: { args: { token: string; id?: unknown }; result: unknown };
  toggle_variant_availability: { args: { token: string; id?: unknown }; result: unknown };
  transfer_table: { args: { token: string; fromTableId?: unknown; toTableId?: unknown }; result: unknown };
  uncomp_item: { args: { token: string; orderItemId?: unknown }; result: unknown };
  update_addon: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_aggregator_config: { args: { token: string; platform?: unknown; input?: unknown }; result: unknown };
  update_bar_transfer_config: { args: { token: string; input?: unknown }; result: unknown };
  update_category: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_covers: { args: { token: string; id?: unknown; covers?: unknown }; result: unknown };
  update_customer: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_customer_credit_settings: { args: { token: string; customerId?: unknown; creditLimit?: unknown; creditEnabled?: unknown }; result: unknown };
  update_discount_limits: { args: { token: string; input?: unknown }; result: unknown };
  update_food_waste_category: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_gateway_rate: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_kitchen_station: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_kot_item_status: { args: { token: string; kotId?: unknown; itemId?: unknown; input?: unknown }; result: unknown };
  update_kot_priority: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_kot_status: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_loyalty_settings: { args: { token: string; input?: unknown }; result: unknown };
  update_manager_pin: { args: { token: string; currentPin?: string | null; newPin: string }; result: boolean };
  update_menu_item: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_offer: { args: { token: string; offerId?: unknown; input?: unknown }; result: unknown };
  update_order: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_purchase_order: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_recon_result_status: { args: { token: string; resultId?: unknown; input?: unknown }; result: unknown };
  update_reservation: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_reservation_status: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_settlement_status: { args: { token: string; recordId?: unknown; status?: unknown; notes?: unknown }; result: unknown };
  update_special_instruction: { args: { token: string; id?: unknown; input?: unknown; managerPin?: unknown }; result: unknown };
  update_station_location_mapping: { args: { token: string; station?: unknown; locationId?: unknown }; result: unknown };
  update_stock_item: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_storage_location: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_supplier: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_table: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_table_notes: { args: { token: string; id?: unknown; notes?: unknown }; result: unknown };
  update_table_status: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_variant: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  update_waitlist_entry: { args: { token: string; id?: unknown; input?: unknown }; result: unknown };
  validate_coupon: { args: { token: string; code?: unknown; orderAmount?: unknown; orderType?: unknown; customerPhone?: unknown }; result: unknown };
  validate_settlement: { args: { token: string; input?: unknown }; result: unknown };
  verify_audit_log_integrity: { args: { token: string }; result: unknown };
  verify_manager_pin: { args: { token: string; pin: string }; result: boolean };
  void_credit_note: { args: { token: string; id?: unknown; reason?: unknown; managerPin?: unknown }; result: unknown };
  void_credit_transaction: { args: { token: string; transactionId?: unknown; managerPin?: unknown; reason?: unknown; redirectCustomerId?: unknown; idempotencyKey?: unknown }; result: unknown };
}

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ResultOf<K extends CommandName> = Commands[K]['result'];
