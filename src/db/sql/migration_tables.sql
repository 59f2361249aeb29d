-- Tables that the migration passes create. Each section, opened by a line
-- "-- @@ name", is one batch that one migration step runs. A line
-- "-- @base name" stands for the base schema's statement that creates the
-- table or index of that name; "-- @base t as t_new" is the same table under
-- another name, and "-- @base t without a, b" the table as older releases
-- created it, before columns a and b, which later column steps add.
--
-- Sections without IF NOT EXISTS run only behind a probe that found the table
-- missing; the rebuild sections create the *_new table that replaces one.

-- @@ discount_tables
-- @base coupons without applicable_days, applicable_hours, updated_at
-- @base coupon_usages
-- @base discount_reasons without created_at
-- @base discount_logs without required_approval, terminal_id, created_by

-- @@ reservations
-- @base reservations
-- @base idx_reservations_date
-- @base idx_reservations_status
-- @base idx_reservations_table

-- @@ recipes_rebuild
-- @base recipes as recipes_new

-- @@ customers
CREATE TABLE IF NOT EXISTS customers (
    id TEXT PRIMARY KEY,
    phone TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    email TEXT,
    notes TEXT,
    total_orders INTEGER DEFAULT 0,
    total_spent REAL DEFAULT 0,
    last_order_at TEXT,
    loyalty_points INTEGER DEFAULT 0,
    loyalty_tier TEXT DEFAULT 'bronze',
    lifetime_spent REAL DEFAULT 0,
    consent_marketing INTEGER DEFAULT 0,
    consent_data_storage INTEGER DEFAULT 1,
    consent_given_at TEXT,
    created_by TEXT REFERENCES users(id),
    terminal_id TEXT,
    version INTEGER DEFAULT 1,
    synced INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    deleted_at TEXT,
    deleted_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_customers_active ON customers(is_active);
CREATE INDEX IF NOT EXISTS idx_customers_last_order ON customers(last_order_at);
CREATE INDEX IF NOT EXISTS idx_customers_name ON customers(name);
CREATE INDEX IF NOT EXISTS idx_customers_phone ON customers(phone);

-- @@ loyalty_tiers
-- @base loyalty_tiers
-- @base idx_loyalty_tiers_display

-- @@ loyalty_transactions
-- @base loyalty_transactions without reference_id
-- @base idx_loyalty_transactions_customer
-- @base idx_loyalty_transactions_order
-- @base idx_loyalty_transactions_type
-- @base idx_loyalty_transactions_date

-- @@ daily_aggregates
CREATE TABLE IF NOT EXISTS daily_aggregates (
    id TEXT PRIMARY KEY,
    aggregate_date TEXT NOT NULL UNIQUE,
    total_orders INTEGER DEFAULT 0,
    completed_orders INTEGER DEFAULT 0,
    cancelled_orders INTEGER DEFAULT 0,
    gross_sales REAL DEFAULT 0,
    net_sales REAL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    tax_collected REAL DEFAULT 0,
    cgst_amount REAL DEFAULT 0,
    sgst_amount REAL DEFAULT 0,
    service_charge REAL DEFAULT 0,
    packaging_charge REAL DEFAULT 0,
    total_items_sold INTEGER DEFAULT 0,
    by_payment_method TEXT,
    by_order_type TEXT,
    by_category TEXT,
    hourly_sales TEXT,
    peak_hour INTEGER,
    peak_hour_sales REAL,
    computed_at TEXT DEFAULT CURRENT_TIMESTAMP,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_daily_aggregates_date ON daily_aggregates(aggregate_date);

-- @@ bar_transfer
CREATE TABLE IF NOT EXISTS bar_transfer_config (
    id TEXT PRIMARY KEY DEFAULT 'default',
    api_url TEXT NOT NULL DEFAULT '',
    api_key TEXT NOT NULL DEFAULT '',
    bar_location_id TEXT DEFAULT 'loc_bar',
    last_synced_transfer_id INTEGER DEFAULT 0,
    last_sync_at TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS bar_transfer_item_mappings (
    id TEXT PRIMARY KEY,
    php_item_id INTEGER NOT NULL,
    php_item_name TEXT,
    php_item_barcode TEXT,
    php_item_size TEXT,
    php_brand_name TEXT,
    local_stock_item_id TEXT REFERENCES stock_items(id),
    auto_created INTEGER DEFAULT 0,
    last_synced_at TEXT,
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(php_item_id)
);
CREATE TABLE IF NOT EXISTS bar_transfer_sync_log (
    id TEXT PRIMARY KEY,
    php_transfer_id INTEGER NOT NULL UNIQUE,
    transfer_date TEXT,
    items_processed INTEGER DEFAULT 0,
    items_skipped INTEGER DEFAULT 0,
    status TEXT DEFAULT 'completed',
    error_message TEXT,
    synced_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_bar_transfer_mappings_local ON bar_transfer_item_mappings(local_stock_item_id);
CREATE INDEX IF NOT EXISTS idx_bar_transfer_sync_log_date ON bar_transfer_sync_log(synced_at);
CREATE INDEX IF NOT EXISTS idx_bar_transfer_sync_log_status ON bar_transfer_sync_log(status);
-- The items of one transfer are read by its reference; a year of movements is too many to scan.
CREATE INDEX IF NOT EXISTS idx_stock_movements_reference ON stock_movements(reference_type, reference_id);

-- @@ bar_stock
-- @base drink_recipes
-- @base drink_recipe_ingredients
-- @base open_bottles
-- @base bottle_pours
-- @base bar_wastage_records without business_date
-- @base physical_counts
-- @base physical_count_items
-- @base idx_drink_recipes_menu_item
-- @base idx_drink_recipe_ingredients_recipe
-- @base idx_open_bottles_stock_item
-- @base idx_open_bottles_location
-- @base idx_open_bottles_status
-- @base idx_bottle_pours_bottle
-- @base idx_bottle_pours_order_item
-- @base idx_bar_wastage_status
-- @base idx_bar_wastage_type
-- @base idx_physical_counts_date
-- @base idx_physical_counts_status
-- @base idx_physical_count_items_count
CREATE INDEX IF NOT EXISTS idx_stock_items_is_liquor ON stock_items(is_liquor);

-- @@ kot_items_rebuild
-- @base kot_items as kot_items_new

-- @@ order_cancellations
CREATE TABLE IF NOT EXISTS order_cancellations (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id),
    order_item_id TEXT,
    item_name TEXT,
    original_qty INTEGER,
    cancelled_qty INTEGER NOT NULL,
    cancel_type TEXT NOT NULL,
    reason TEXT NOT NULL,
    cancelled_by TEXT,
    cancelled_by_name TEXT,
    auth_level TEXT NOT NULL,
    amount_impact REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_order_cancellations_created_at ON order_cancellations(created_at);
CREATE INDEX IF NOT EXISTS idx_order_cancellations_order_id ON order_cancellations(order_id);

-- @@ credit_notes
CREATE TABLE IF NOT EXISTS credit_notes (
    id TEXT PRIMARY KEY,
    credit_note_number TEXT NOT NULL UNIQUE,
    original_order_id TEXT NOT NULL REFERENCES orders(id),
    original_order_number TEXT NOT NULL,
    reason TEXT NOT NULL,
    subtotal REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    cgst_amount REAL NOT NULL DEFAULT 0,
    sgst_amount REAL NOT NULL DEFAULT 0,
    total_amount REAL NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'issued',
    issued_by TEXT,
    issued_by_name TEXT,
    terminal_id TEXT,
    business_date TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_credit_notes_created_at ON credit_notes(created_at);
CREATE INDEX IF NOT EXISTS idx_credit_notes_order_id ON credit_notes(original_order_id);

-- @@ kot_logs
CREATE TABLE IF NOT EXISTS kot_status_changes (
    id TEXT PRIMARY KEY,
    kot_id TEXT NOT NULL REFERENCES kots(id),
    order_id TEXT NOT NULL,
    old_status TEXT NOT NULL,
    new_status TEXT NOT NULL,
    changed_by TEXT,
    changed_by_name TEXT,
    reason TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_kot_status_changes_created_at ON kot_status_changes(created_at);
CREATE INDEX IF NOT EXISTS idx_kot_status_changes_kot_id ON kot_status_changes(kot_id);
CREATE TABLE IF NOT EXISTS kot_cancellations (
    id TEXT PRIMARY KEY,
    kot_id TEXT NOT NULL REFERENCES kots(id),
    order_id TEXT NOT NULL,
    reason TEXT NOT NULL,
    cancelled_by TEXT,
    cancelled_by_name TEXT,
    auth_level TEXT NOT NULL,
    items_cancelled INTEGER NOT NULL DEFAULT 0,
    amount_impact REAL NOT NULL DEFAULT 0,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_kot_cancellations_created_at ON kot_cancellations(created_at);
CREATE INDEX IF NOT EXISTS idx_kot_cancellations_kot_id ON kot_cancellations(kot_id);

-- @@ payment_refunds
CREATE TABLE IF NOT EXISTS payment_refunds (
    id TEXT PRIMARY KEY,
    original_payment_id TEXT NOT NULL REFERENCES payments(id),
    order_id TEXT NOT NULL REFERENCES orders(id),
    credit_note_id TEXT REFERENCES credit_notes(id),
    amount REAL NOT NULL,
    reason TEXT NOT NULL,
    refund_method TEXT NOT NULL,
    authorized_by TEXT,
    authorized_by_name TEXT,
    status TEXT NOT NULL DEFAULT 'completed',
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_payment_refunds_created_at ON payment_refunds(created_at);
CREATE INDEX IF NOT EXISTS idx_payment_refunds_credit_note_id ON payment_refunds(credit_note_id);
CREATE INDEX IF NOT EXISTS idx_payment_refunds_order_id ON payment_refunds(order_id);

-- @@ archive_logs
CREATE TABLE IF NOT EXISTS archive_logs (
    id TEXT PRIMARY KEY,
    archive_type TEXT NOT NULL,
    table_name TEXT NOT NULL,
    records_affected INTEGER NOT NULL DEFAULT 0,
    date_cutoff TEXT NOT NULL,
    file_path TEXT,
    performed_by TEXT,
    performed_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_archive_logs_created_at ON archive_logs(created_at);

-- @@ settings_audit
CREATE TABLE IF NOT EXISTS settings_audit (
    id TEXT PRIMARY KEY,
    setting_key TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    changed_by TEXT,
    changed_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_settings_audit_created_at ON settings_audit(created_at);
CREATE INDEX IF NOT EXISTS idx_settings_audit_key ON settings_audit(setting_key);

-- @@ menu_item_audit
CREATE TABLE IF NOT EXISTS menu_item_audit (
    id TEXT PRIMARY KEY,
    item_id TEXT NOT NULL,
    item_name TEXT NOT NULL,
    field_changed TEXT NOT NULL,
    old_value TEXT,
    new_value TEXT,
    changed_by TEXT,
    changed_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_menu_item_audit_created_at ON menu_item_audit(created_at);
CREATE INDEX IF NOT EXISTS idx_menu_item_audit_item_id ON menu_item_audit(item_id);

-- @@ z_reports
CREATE TABLE IF NOT EXISTS z_reports (
    id TEXT PRIMARY KEY,
    report_date TEXT NOT NULL UNIQUE,
    opening_cash REAL NOT NULL DEFAULT 0,
    closing_cash REAL NOT NULL DEFAULT 0,
    total_orders INTEGER NOT NULL DEFAULT 0,
    completed_orders INTEGER NOT NULL DEFAULT 0,
    cancelled_orders INTEGER NOT NULL DEFAULT 0,
    void_count INTEGER NOT NULL DEFAULT 0,
    refund_count INTEGER NOT NULL DEFAULT 0,
    refund_amount REAL NOT NULL DEFAULT 0,
    gross_sales REAL NOT NULL DEFAULT 0,
    subtotal REAL DEFAULT 0,
    service_charge_total REAL DEFAULT 0,
    packaging_charge_total REAL DEFAULT 0,
    discount_total REAL NOT NULL DEFAULT 0,
    net_sales REAL NOT NULL DEFAULT 0,
    tax_total REAL NOT NULL DEFAULT 0,
    cgst_total REAL NOT NULL DEFAULT 0,
    sgst_total REAL NOT NULL DEFAULT 0,
    payment_breakdown TEXT,
    expected_cash REAL NOT NULL DEFAULT 0,
    declared_cash REAL,
    cash_variance REAL,
    food_subtotal REAL DEFAULT 0,
    liquor_subtotal REAL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'open',
    closed_by TEXT,
    closed_by_name TEXT,
    closed_at TEXT,
    notes TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_z_reports_date ON z_reports(report_date);
CREATE INDEX IF NOT EXISTS idx_z_reports_status ON z_reports(status);

-- @@ shifts
CREATE TABLE IF NOT EXISTS shifts (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    user_name TEXT NOT NULL,
    start_at TEXT NOT NULL,
    end_at TEXT,
    opening_cash REAL NOT NULL DEFAULT 0,
    closing_cash REAL,
    expected_cash REAL,
    cash_variance REAL,
    status TEXT NOT NULL DEFAULT 'open',
    notes TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_shifts_start_at ON shifts(start_at);
CREATE INDEX IF NOT EXISTS idx_shifts_status ON shifts(status);
CREATE INDEX IF NOT EXISTS idx_shifts_user_id ON shifts(user_id);

-- @@ table_operations_audit
CREATE TABLE IF NOT EXISTS table_operations_audit (
    id TEXT PRIMARY KEY,
    operation_type TEXT NOT NULL,
    details TEXT,
    performed_by TEXT,
    performed_by_name TEXT,
    reason TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_table_ops_audit_created_at ON table_operations_audit(created_at);
CREATE INDEX IF NOT EXISTS idx_table_ops_audit_type ON table_operations_audit(operation_type);

-- @@ credit_note_items
CREATE TABLE IF NOT EXISTS credit_note_items (
    id TEXT PRIMARY KEY,
    credit_note_id TEXT NOT NULL REFERENCES credit_notes(id),
    order_item_id TEXT NOT NULL REFERENCES order_items(id),
    item_name TEXT NOT NULL,
    variant_name TEXT,
    quantity INTEGER NOT NULL,
    unit_price REAL NOT NULL,
    tax_rate REAL NOT NULL DEFAULT 0,
    total_price REAL NOT NULL DEFAULT 0,
    hsn_code TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_credit_note_items_cn_id ON credit_note_items(credit_note_id);
CREATE INDEX IF NOT EXISTS idx_credit_note_items_order_item_id ON credit_note_items(order_item_id);

-- @@ food_wastage
CREATE TABLE IF NOT EXISTS food_waste_categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    description TEXT,
    is_active INTEGER DEFAULT 1,
    sort_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS food_wastage_records (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    category_id TEXT NOT NULL REFERENCES food_waste_categories(id),
    quantity REAL NOT NULL,
    unit TEXT NOT NULL,
    estimated_value REAL NOT NULL,
    reason TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    approved_by TEXT,
    approval_at TEXT,
    rejected_reason TEXT,
    recorded_by TEXT NOT NULL,
    terminal_id TEXT,
    notes TEXT,
    photo_path TEXT,
    business_date TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_food_wastage_category ON food_wastage_records(category_id);
CREATE INDEX IF NOT EXISTS idx_food_wastage_created ON food_wastage_records(created_at);
CREATE INDEX IF NOT EXISTS idx_food_wastage_status ON food_wastage_records(status);

-- @@ station_printers
-- @base station_printers without counter_address, counter_paper_width

-- @@ payment_refund_tax_breakdown
-- @base payment_refund_tax_breakdown
-- @base idx_prtb_refund

-- @@ z_report_tax_breakdown
-- @base z_report_tax_breakdown
-- @base idx_zrtb_report

-- @@ credit_transactions
CREATE TABLE IF NOT EXISTS credit_transactions (
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL REFERENCES customers(id),
    transaction_type TEXT NOT NULL,
    amount REAL NOT NULL,
    balance_after REAL NOT NULL,
    order_id TEXT,
    payment_method TEXT,
    reference_number TEXT,
    notes TEXT,
    idempotency_key TEXT,
    created_by TEXT,
    created_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_credit_tx_customer ON credit_transactions(customer_id);
CREATE INDEX IF NOT EXISTS idx_credit_tx_customer_type ON credit_transactions(customer_id, transaction_type, created_at);
CREATE INDEX IF NOT EXISTS idx_credit_tx_date ON credit_transactions(created_at);
CREATE INDEX IF NOT EXISTS idx_credit_tx_order ON credit_transactions(order_id);

-- @@ unit_conversions
CREATE TABLE IF NOT EXISTS unit_conversions (
    id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16)))),
    from_unit_id TEXT NOT NULL REFERENCES units(id),
    to_unit_id TEXT NOT NULL REFERENCES units(id),
    factor REAL NOT NULL,
    created_at TEXT DEFAULT (datetime('now', 'localtime')),
    UNIQUE(from_unit_id, to_unit_id)
);

-- @@ inventory_periods
CREATE TABLE IF NOT EXISTS inventory_periods (
    id TEXT PRIMARY KEY DEFAULT (lower(hex(randomblob(16)))),
    period_start TEXT NOT NULL,
    period_end TEXT NOT NULL,
    frozen_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    frozen_by TEXT NOT NULL,
    closing_stock_snapshot TEXT,
    notes TEXT,
    UNIQUE(period_end)
);

-- @@ z_report_amendments
CREATE TABLE z_report_amendments (
    id TEXT PRIMARY KEY,
    z_report_id TEXT NOT NULL REFERENCES z_reports(id),
    report_date TEXT NOT NULL,
    amendment_number INTEGER NOT NULL,
    old_declared_cash REAL NOT NULL,
    new_declared_cash REAL NOT NULL,
    old_cash_variance REAL NOT NULL,
    new_cash_variance REAL NOT NULL,
    reason TEXT NOT NULL,
    amended_by TEXT,
    amended_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX idx_z_report_amendments_date ON z_report_amendments(report_date);
CREATE INDEX idx_z_report_amendments_report_id ON z_report_amendments(z_report_id);

-- @@ cash_entries
CREATE TABLE cash_entries (
    id TEXT PRIMARY KEY,
    entry_type TEXT NOT NULL CHECK(entry_type IN ('cash_in', 'cash_out')),
    amount REAL NOT NULL CHECK(amount > 0),
    reason TEXT NOT NULL,
    notes TEXT,
    user_id TEXT NOT NULL,
    user_name TEXT NOT NULL,
    terminal_id TEXT,
    business_date TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX idx_cash_entries_date ON cash_entries(created_at);

-- @@ settlement_records
CREATE TABLE settlement_records (
    id TEXT PRIMARY KEY,
    settlement_date TEXT NOT NULL,
    payment_method TEXT NOT NULL,
    gateway_name TEXT,
    pos_amount REAL NOT NULL DEFAULT 0,
    settled_amount REAL NOT NULL DEFAULT 0,
    gateway_fees REAL NOT NULL DEFAULT 0,
    difference REAL NOT NULL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'settled' CHECK(status IN ('pending', 'settled', 'disputed')),
    bank_reference TEXT,
    notes TEXT,
    settled_by TEXT,
    settled_by_name TEXT,
    terminal_id TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX idx_settlement_records_date ON settlement_records(settlement_date);
CREATE INDEX idx_settlement_records_status ON settlement_records(status);
CREATE UNIQUE INDEX idx_settlement_records_unique ON settlement_records(settlement_date, payment_method, COALESCE(gateway_name, ''));

-- @@ z_reports_rebuild
CREATE TABLE z_reports_new (
    id TEXT PRIMARY KEY,
    report_date TEXT NOT NULL,
    opening_cash REAL NOT NULL DEFAULT 0,
    closing_cash REAL NOT NULL DEFAULT 0,
    total_orders INTEGER NOT NULL DEFAULT 0,
    completed_orders INTEGER NOT NULL DEFAULT 0,
    cancelled_orders INTEGER NOT NULL DEFAULT 0,
    void_count INTEGER NOT NULL DEFAULT 0,
    refund_count INTEGER NOT NULL DEFAULT 0,
    refund_amount REAL NOT NULL DEFAULT 0,
    gross_sales REAL NOT NULL DEFAULT 0,
    subtotal REAL DEFAULT 0,
    service_charge_total REAL DEFAULT 0,
    packaging_charge_total REAL DEFAULT 0,
    discount_total REAL NOT NULL DEFAULT 0,
    net_sales REAL NOT NULL DEFAULT 0,
    tax_total REAL NOT NULL DEFAULT 0,
    cgst_total REAL NOT NULL DEFAULT 0,
    sgst_total REAL NOT NULL DEFAULT 0,
    payment_breakdown TEXT,
    expected_cash REAL NOT NULL DEFAULT 0,
    declared_cash REAL,
    cash_variance REAL,
    food_subtotal REAL DEFAULT 0,
    liquor_subtotal REAL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'open',
    closed_by TEXT,
    closed_by_name TEXT,
    closed_at TEXT,
    notes TEXT,
    terminal_id TEXT NOT NULL DEFAULT 'T1',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    vat_total REAL DEFAULT 0,
    round_off_total REAL DEFAULT 0,
    unsettled_orders INTEGER DEFAULT 0,
    active_orders INTEGER DEFAULT 0,
    held_orders INTEGER DEFAULT 0,
    amendment_count INTEGER DEFAULT 0,
    same_day_refund_count INTEGER DEFAULT 0,
    same_day_refund_amount REAL DEFAULT 0,
    prior_period_refund_count INTEGER DEFAULT 0,
    prior_period_refund_amount REAL DEFAULT 0,
    cash_in_total REAL DEFAULT 0,
    cash_out_total REAL DEFAULT 0,
    manual_discount_total REAL DEFAULT 0,
    offer_discount_total REAL DEFAULT 0,
    direct_order_tax REAL DEFAULT 0,
    aggregator_order_tax REAL DEFAULT 0,
    exempt_order_count INTEGER DEFAULT 0,
    exempt_order_amount REAL DEFAULT 0,
    loyalty_redemption_total REAL DEFAULT 0,
    no_shift_opened INTEGER DEFAULT 0,
    denomination_breakdown TEXT
);

-- @@ waitlist
-- @base waitlist
-- @base idx_waitlist_status
-- @base idx_waitlist_created_at

-- @@ tax_breakdowns
-- @base order_tax_breakdown
-- @base idx_otb_order
-- @base credit_note_tax_breakdown
-- @base idx_cntb_cn

-- @@ gateway_rates
CREATE TABLE IF NOT EXISTS gateway_rates (
    id TEXT PRIMARY KEY,
    payment_method TEXT NOT NULL,
    gateway_name TEXT NOT NULL DEFAULT '',
    rate_percent REAL NOT NULL DEFAULT 0,
    per_txn_fee REAL NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);

-- @@ aggregator_reconciliation
CREATE TABLE IF NOT EXISTS aggregator_reconciliations (
    id TEXT PRIMARY KEY,
    platform TEXT NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    filename TEXT NOT NULL,
    total_rows INTEGER NOT NULL DEFAULT 0,
    matched_count INTEGER DEFAULT 0,
    mismatch_count INTEGER DEFAULT 0,
    missing_in_pos_count INTEGER DEFAULT 0,
    missing_in_payout_count INTEGER DEFAULT 0,
    resolved_count INTEGER DEFAULT 0,
    disputed_count INTEGER DEFAULT 0,
    total_payout_amount REAL DEFAULT 0,
    total_pos_amount REAL DEFAULT 0,
    total_commission_csv REAL DEFAULT 0,
    total_commission_expected REAL DEFAULT 0,
    status TEXT NOT NULL DEFAULT 'imported',
    settlement_record_id TEXT,
    created_by TEXT,
    created_by_name TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_agg_recon_dates ON aggregator_reconciliations(start_date, end_date);
CREATE INDEX IF NOT EXISTS idx_agg_recon_platform ON aggregator_reconciliations(platform);
CREATE TABLE IF NOT EXISTS aggregator_payout_rows (
    id TEXT PRIMARY KEY,
    reconciliation_id TEXT NOT NULL REFERENCES aggregator_reconciliations(id),
    platform_order_id TEXT,
    order_date TEXT,
    order_amount REAL DEFAULT 0,
    commission_amount REAL DEFAULT 0,
    payout_amount REAL DEFAULT 0,
    other_deductions REAL DEFAULT 0,
    raw_data TEXT,
    row_number INTEGER,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_payout_rows_platform_order ON aggregator_payout_rows(platform_order_id);
CREATE INDEX IF NOT EXISTS idx_payout_rows_recon ON aggregator_payout_rows(reconciliation_id);
CREATE TABLE IF NOT EXISTS aggregator_recon_results (
    id TEXT PRIMARY KEY,
    reconciliation_id TEXT NOT NULL REFERENCES aggregator_reconciliations(id),
    payout_row_id TEXT REFERENCES aggregator_payout_rows(id),
    order_id TEXT,
    aggregator_order_id TEXT,
    platform_order_id TEXT,
    match_status TEXT NOT NULL,
    csv_order_amount REAL,
    csv_commission REAL,
    csv_payout REAL,
    pos_order_amount REAL,
    pos_commission REAL,
    amount_difference REAL DEFAULT 0,
    commission_difference REAL DEFAULT 0,
    payout_difference REAL DEFAULT 0,
    resolution_status TEXT DEFAULT 'pending',
    dispute_reason TEXT,
    resolution_notes TEXT,
    resolved_by TEXT,
    resolved_by_name TEXT,
    resolved_at TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_recon_results_recon ON aggregator_recon_results(reconciliation_id);
CREATE INDEX IF NOT EXISTS idx_recon_results_status ON aggregator_recon_results(match_status);
-- Deleting a payout row makes SQLite look for results that still name it:
-- without this index every row of a session's delete reads all results.
CREATE INDEX IF NOT EXISTS idx_recon_results_payout_row ON aggregator_recon_results(payout_row_id);

-- @@ session_tables
-- @base user_sessions
-- @base idx_user_sessions_token
-- @base idx_user_sessions_user
-- @base idx_user_sessions_active
-- @base kds_sessions
-- @base idx_kds_sessions_token
-- @base idx_kds_sessions_device
-- @base idx_kds_sessions_active
CREATE INDEX IF NOT EXISTS idx_kds_sessions_user ON kds_sessions(user_id);
-- @base captain_sessions
-- @base idx_captain_sessions_token
-- @base idx_captain_sessions_device
-- @base idx_captain_sessions_active
-- @base idx_captain_sessions_user

-- @@ cash_declarations_rebuild
CREATE TABLE cash_declarations_new (
    id TEXT PRIMARY KEY,
    declaration_date TEXT NOT NULL,
    denominations TEXT NOT NULL,
    declared_total REAL NOT NULL,
    expected_cash REAL NOT NULL,
    variance REAL NOT NULL,
    notes TEXT,
    created_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    terminal_id TEXT NOT NULL DEFAULT 'T1'
);
