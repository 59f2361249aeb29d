-- The base layout of "pos.db". Runs as one batch on every opening: each
-- statement creates only what is missing, and seed rows with fixed keys are
-- inserted only when absent, so a row a user has edited stays as it is.
-- Columns added later come from the migration steps, not from here.

CREATE TABLE IF NOT EXISTS settings (
    id INTEGER PRIMARY KEY DEFAULT 1,
    restaurant_name TEXT NOT NULL,
    address TEXT,
    phone TEXT,
    gst_number TEXT,
    currency TEXT DEFAULT 'INR',
    locale TEXT DEFAULT 'en-IN',
    tax_inclusive INTEGER DEFAULT 0,
    service_charge_type TEXT DEFAULT 'percent',
    service_charge_percent REAL DEFAULT 0,
    service_charge_amount REAL DEFAULT 0,
    apply_service_charge_dine_in INTEGER DEFAULT 1,
    apply_service_charge_takeaway INTEGER DEFAULT 0,
    apply_service_charge_delivery INTEGER DEFAULT 0,
    packaging_charge REAL DEFAULT 0,
    apply_packaging_charge_dine_in INTEGER DEFAULT 0,
    apply_packaging_charge_takeaway INTEGER DEFAULT 1,
    apply_packaging_charge_delivery INTEGER DEFAULT 1,
    round_off_to REAL DEFAULT 1.00,
    bill_prefix TEXT DEFAULT 'B',
    kot_prefix TEXT DEFAULT 'K',
    printer_bill TEXT,
    printer_kot TEXT,
    bill_paper_width TEXT DEFAULT 'width80mm',
    kot_paper_width TEXT DEFAULT 'width80mm',
    manager_pin TEXT,
    max_discount_percent REAL DEFAULT 50.0,
    max_discount_amount REAL DEFAULT 5000.0,
    discount_approval_threshold REAL DEFAULT 500.0,
    auto_deduction_enabled INTEGER DEFAULT 1,
    low_stock_alert_enabled INTEGER DEFAULT 1,
    kot_ready_sound_enabled INTEGER DEFAULT 1,
    kot_auto_complete_minutes INTEGER DEFAULT 10,
    loyalty_enabled INTEGER DEFAULT 0,
    points_per_rupee REAL DEFAULT 0.1,
    redemption_rate REAL DEFAULT 0.1,
    max_redemption_percent REAL DEFAULT 50.0,
    points_expiry_months INTEGER DEFAULT 12,
    token_slip_enabled INTEGER DEFAULT 0,
    token_slip_mode TEXT DEFAULT 'bill_as_token',
    token_slip_for_takeaway INTEGER DEFAULT 1,
    token_slip_for_delivery INTEGER DEFAULT 1,
    token_slip_for_dine_in INTEGER DEFAULT 0,
    printer_counter TEXT,
    counter_paper_width TEXT DEFAULT 'width80mm',
    recovery_key_hash TEXT,
    default_login_mode TEXT DEFAULT 'pin',
    setup_completed INTEGER DEFAULT 0,
    upi_id TEXT,
    upi_qr_on_bill INTEGER DEFAULT 0,
    print_relay_enabled INTEGER DEFAULT 0,
    print_relay_port INTEGER DEFAULT 9100,
    print_preview_enabled INTEGER DEFAULT 1,
    liquor_vat_rate REAL DEFAULT 0,
    default_gst_rate REAL DEFAULT 5.0,
    shifts_enabled INTEGER DEFAULT 0,
    reservation_duration_minutes INTEGER DEFAULT 90,
    reservation_buffer_minutes INTEGER DEFAULT 15,
    avg_table_turnover_minutes INTEGER DEFAULT 45,
    auto_no_show_enabled INTEGER DEFAULT 0,
    no_show_grace_minutes INTEGER DEFAULT 30,
    max_reservations_per_slot INTEGER DEFAULT 0,
    tax_regime TEXT DEFAULT 'india_gst',
    vat_rate REAL DEFAULT 0,
    vat_reduced_rate REAL DEFAULT 0,
    state_tax_rate REAL DEFAULT 0,
    city_tax_rate REAL DEFAULT 0,
    county_tax_rate REAL DEFAULT 0,
    alcohol_additional_tax_rate REAL DEFAULT 0,
    tax_identification_number TEXT DEFAULT '',
    tax_region TEXT DEFAULT '',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS counters (
    id TEXT PRIMARY KEY,
    prefix TEXT NOT NULL,
    current_value INTEGER NOT NULL DEFAULT 0,
    reset_daily INTEGER DEFAULT 1,
    last_reset_date TEXT,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('order_number', 'B', 0, 1);

INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('kot_number', 'K', 0, 1);

INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('token_number', 'TK', 0, 1);

INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('po_number', 'PO', 0, 0);

CREATE TABLE IF NOT EXISTS terminal_config (
    id INTEGER PRIMARY KEY DEFAULT 1,
    terminal_id TEXT NOT NULL UNIQUE,
    terminal_name TEXT,
    role TEXT NOT NULL DEFAULT 'client',
    primary_address TEXT,
    backup_address TEXT,
    websocket_port INTEGER DEFAULT 8765,
    rest_port INTEGER DEFAULT 8766,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS table_locks (
    id TEXT PRIMARY KEY,
    table_id TEXT NOT NULL UNIQUE,
    terminal_id TEXT NOT NULL,
    order_id TEXT,
    locked_at TEXT NOT NULL,
    expires_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_table_locks_table ON table_locks(table_id);

CREATE INDEX IF NOT EXISTS idx_table_locks_terminal ON table_locks(terminal_id);

CREATE TABLE IF NOT EXISTS sync_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    table_name TEXT NOT NULL,
    record_id TEXT NOT NULL,
    operation TEXT NOT NULL,
    data TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    attempts INTEGER DEFAULT 0,
    last_attempt TEXT,
    error_message TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_sync_queue_status ON sync_queue(status);

CREATE TABLE IF NOT EXISTS sync_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    payload TEXT NOT NULL,
    terminal_id TEXT NOT NULL,
    sequence_num INTEGER NOT NULL,
    processed INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_sync_events_type ON sync_events(event_type);

CREATE INDEX IF NOT EXISTS idx_sync_events_entity ON sync_events(entity_type, entity_id);

CREATE INDEX IF NOT EXISTS idx_sync_events_terminal ON sync_events(terminal_id, sequence_num);

CREATE INDEX IF NOT EXISTS idx_sync_events_processed ON sync_events(processed);

CREATE TABLE IF NOT EXISTS terminal_heartbeats (
    terminal_id TEXT PRIMARY KEY,
    terminal_name TEXT,
    role TEXT,
    ip_address TEXT,
    last_seen TEXT NOT NULL,
    is_online INTEGER DEFAULT 1,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    short_name TEXT,
    parent_id TEXT REFERENCES categories(id),
    display_order INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    tax_rate REAL,
    is_alcohol INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS menu_items (
    id TEXT PRIMARY KEY,
    category_id TEXT NOT NULL REFERENCES categories(id),
    name TEXT NOT NULL,
    short_name TEXT,
    description TEXT,
    price REAL NOT NULL,
    tax_rate REAL DEFAULT 5.00,
    is_veg INTEGER DEFAULT 1,
    is_available INTEGER DEFAULT 1,
    station TEXT DEFAULT 'kitchen',
    preparation_time INTEGER,
    display_order INTEGER DEFAULT 0,
    image_path TEXT,
    is_bar_item INTEGER DEFAULT 0,
    consumption_model TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_menu_items_category ON menu_items(category_id);

CREATE INDEX IF NOT EXISTS idx_menu_items_available ON menu_items(is_available);

CREATE INDEX IF NOT EXISTS idx_menu_items_name ON menu_items(name);

CREATE TABLE IF NOT EXISTS item_variants (
    id TEXT PRIMARY KEY,
    item_id TEXT NOT NULL REFERENCES menu_items(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price_modifier REAL DEFAULT 0,
    is_default INTEGER DEFAULT 0,
    display_order INTEGER DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS item_addons (
    id TEXT PRIMARY KEY,
    item_id TEXT NOT NULL REFERENCES menu_items(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    price REAL NOT NULL,
    addon_group TEXT,
    max_selection INTEGER DEFAULT 1,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS orders (
    id TEXT PRIMARY KEY,
    order_number TEXT NOT NULL,
    order_type TEXT NOT NULL DEFAULT 'dine_in',
    status TEXT NOT NULL DEFAULT 'active',
    payment_mode TEXT,
    table_number TEXT,
    customer_name TEXT,
    customer_phone TEXT,
    subtotal REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    cgst_amount REAL NOT NULL DEFAULT 0,
    sgst_amount REAL NOT NULL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    discount_type TEXT,
    discount_reason TEXT,
    coupon_id TEXT,
    coupon_code TEXT,
    offer_discount_amount REAL DEFAULT 0,
    offer_id TEXT,
    loyalty_points_redeemed INTEGER DEFAULT 0,
    loyalty_redemption_amount REAL DEFAULT 0,
    loyalty_points_earned INTEGER DEFAULT 0,
    loyalty_points_reversed INTEGER DEFAULT 0,
    loyalty_amount_restored REAL DEFAULT 0,
    service_charge REAL DEFAULT 0,
    packaging_charge REAL DEFAULT 0,
    round_off REAL DEFAULT 0,
    grand_total REAL NOT NULL DEFAULT 0,
    vat_amount REAL DEFAULT 0,
    food_subtotal REAL DEFAULT 0,
    liquor_subtotal REAL DEFAULT 0,
    notes TEXT,
    cancel_reason TEXT,
    covers INTEGER,
    created_by TEXT,
    terminal_id TEXT DEFAULT 'T1',
    version INTEGER DEFAULT 1,
    synced INTEGER DEFAULT 0,
    synced_at TEXT,
    picked_up_at TEXT,
    token_number INTEGER,
    reservation_id TEXT REFERENCES reservations(id),
    billing_tax_inclusive INTEGER,
    billing_liquor_vat_rate REAL,
    billing_service_charge_type TEXT,
    billing_service_charge_percent REAL,
    billing_service_charge_amount REAL,
    billing_apply_sc_dine_in INTEGER,
    billing_apply_sc_takeaway INTEGER,
    billing_apply_sc_delivery INTEGER,
    billing_packaging_charge REAL,
    billing_apply_pkg_dine_in INTEGER,
    billing_apply_pkg_takeaway INTEGER,
    billing_apply_pkg_delivery INTEGER,
    billing_skip_tax_for_aggregators INTEGER,
    billing_default_gst_rate REAL,
    billing_tax_regime TEXT,
    billing_vat_rate REAL,
    billing_vat_reduced_rate REAL,
    billing_state_tax_rate REAL,
    billing_city_tax_rate REAL,
    billing_county_tax_rate REAL,
    billing_alcohol_additional_tax_rate REAL,
    business_date TEXT,
    payment_locked INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_orders_status ON orders(status);

CREATE INDEX IF NOT EXISTS idx_orders_created ON orders(created_at);

CREATE TABLE IF NOT EXISTS order_items (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
    item_id TEXT NOT NULL REFERENCES menu_items(id),
    item_name TEXT NOT NULL,
    variant_id TEXT REFERENCES item_variants(id),
    variant_name TEXT,
    quantity INTEGER NOT NULL DEFAULT 1,
    unit_price REAL NOT NULL,
    tax_rate REAL NOT NULL,
    discount_percent REAL DEFAULT 0,
    discount_amount REAL DEFAULT 0,
    is_comp INTEGER DEFAULT 0,
    comp_reason TEXT,
    total_price REAL NOT NULL,
    is_liquor INTEGER DEFAULT 0,
    notes TEXT,
    status TEXT DEFAULT 'pending',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);

CREATE TABLE IF NOT EXISTS order_item_addons (
    id TEXT PRIMARY KEY,
    order_item_id TEXT NOT NULL REFERENCES order_items(id) ON DELETE CASCADE,
    addon_id TEXT NOT NULL REFERENCES item_addons(id),
    addon_name TEXT NOT NULL,
    price REAL NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS kots (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id),
    kot_number TEXT NOT NULL,
    station TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    priority TEXT DEFAULT 'normal',
    printed INTEGER DEFAULT 0,
    printed_at TEXT,
    terminal_id TEXT DEFAULT 'T1',
    captain_id TEXT,
    version INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    acknowledged_at TEXT,
    preparing_at TEXT,
    ready_at TEXT,
    served_at TEXT,
    completed_at TEXT,
    stock_deducted_at TEXT,
    business_date TEXT
);

CREATE INDEX IF NOT EXISTS idx_kots_order ON kots(order_id);

CREATE INDEX IF NOT EXISTS idx_kots_status ON kots(status);

CREATE TABLE IF NOT EXISTS kot_items (
    id TEXT PRIMARY KEY,
    kot_id TEXT NOT NULL REFERENCES kots(id) ON DELETE CASCADE,
    order_item_id TEXT NOT NULL REFERENCES order_items(id) ON DELETE CASCADE,
    item_name TEXT NOT NULL,
    variant_name TEXT,
    quantity INTEGER NOT NULL CHECK(quantity >= 0),
    cancelled_qty INTEGER NOT NULL DEFAULT 0,
    notes TEXT,
    status TEXT DEFAULT 'pending',
    allergens TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

-- idx_kot_items_order_item_unique comes from the first migration pass: its
-- absence is what tells an older kot_items (without the cascades and the
-- quantity check) to be rebuilt, so it must not be created here first.

CREATE INDEX IF NOT EXISTS idx_kot_items_kot ON kot_items(kot_id);

CREATE TABLE IF NOT EXISTS payments (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id),
    amount REAL NOT NULL,
    payment_method TEXT NOT NULL,
    reference_number TEXT,
    status TEXT DEFAULT 'completed',
    received_amount REAL,
    change_amount REAL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

-- Every payment, cancellation and bill sums an order's payments: without this
-- each of those sums reads the whole table, and a year of trade (100,000
-- payments) made taking one payment cost about 50 ms instead of under 1 ms.
CREATE INDEX IF NOT EXISTS idx_payments_order ON payments(order_id);

CREATE TABLE IF NOT EXISTS order_tax_breakdown (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id),
    component_code TEXT NOT NULL,
    component_name TEXT NOT NULL,
    rate REAL NOT NULL DEFAULT 0,
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER DEFAULT 0,
    UNIQUE(order_id, component_code)
);

CREATE INDEX IF NOT EXISTS idx_otb_order ON order_tax_breakdown(order_id);

CREATE TABLE IF NOT EXISTS credit_note_tax_breakdown (
    id TEXT PRIMARY KEY,
    credit_note_id TEXT NOT NULL REFERENCES credit_notes(id),
    component_code TEXT NOT NULL,
    component_name TEXT NOT NULL,
    rate REAL NOT NULL DEFAULT 0,
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER DEFAULT 0,
    UNIQUE(credit_note_id, component_code)
);

CREATE INDEX IF NOT EXISTS idx_cntb_cn ON credit_note_tax_breakdown(credit_note_id);

CREATE TABLE IF NOT EXISTS payment_refund_tax_breakdown (
    id TEXT PRIMARY KEY,
    payment_refund_id TEXT NOT NULL REFERENCES payment_refunds(id),
    component_code TEXT NOT NULL,
    component_name TEXT NOT NULL,
    rate REAL NOT NULL DEFAULT 0,
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER DEFAULT 0,
    UNIQUE(payment_refund_id, component_code)
);

CREATE INDEX IF NOT EXISTS idx_prtb_refund ON payment_refund_tax_breakdown(payment_refund_id);

CREATE TABLE IF NOT EXISTS z_report_tax_breakdown (
    id TEXT PRIMARY KEY,
    z_report_id TEXT NOT NULL REFERENCES z_reports(id),
    component_code TEXT NOT NULL,
    component_name TEXT NOT NULL,
    rate REAL NOT NULL DEFAULT 0,
    taxable_amount REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    display_order INTEGER DEFAULT 0,
    UNIQUE(z_report_id, component_code)
);

CREATE INDEX IF NOT EXISTS idx_zrtb_report ON z_report_tax_breakdown(z_report_id);

CREATE TABLE IF NOT EXISTS tables (
    id TEXT PRIMARY KEY,
    table_number TEXT NOT NULL UNIQUE,
    section TEXT NOT NULL DEFAULT 'main',
    capacity INTEGER NOT NULL DEFAULT 4,
    status TEXT NOT NULL DEFAULT 'available',
    current_order_id TEXT REFERENCES orders(id),
    occupied_at TEXT,
    notes TEXT,
    covers INTEGER,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_tables_status ON tables(status);

CREATE INDEX IF NOT EXISTS idx_tables_section ON tables(section);

CREATE TABLE IF NOT EXISTS cash_declarations (
    id TEXT PRIMARY KEY,
    declaration_date TEXT NOT NULL UNIQUE,
    denominations TEXT NOT NULL,
    declared_total REAL NOT NULL,
    expected_cash REAL NOT NULL,
    variance REAL NOT NULL,
    notes TEXT,
    created_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_cash_declarations_date ON cash_declarations(declaration_date);

CREATE TABLE IF NOT EXISTS reservations (
    id TEXT PRIMARY KEY,
    table_id TEXT REFERENCES tables(id),
    customer_name TEXT NOT NULL,
    customer_phone TEXT NOT NULL,
    party_size INTEGER NOT NULL,
    reservation_date TEXT NOT NULL,
    reservation_time TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    special_requests TEXT,
    notes TEXT,
    confirmed_at TEXT,
    seated_at TEXT,
    completed_at TEXT,
    cancelled_at TEXT,
    cancel_reason TEXT,
    created_by TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_reservations_date ON reservations(reservation_date);

CREATE INDEX IF NOT EXISTS idx_reservations_status ON reservations(status);

CREATE INDEX IF NOT EXISTS idx_reservations_table ON reservations(table_id);

CREATE UNIQUE INDEX IF NOT EXISTS idx_reservations_no_double_booking ON reservations(table_id, reservation_date, reservation_time) WHERE status NOT IN ('cancelled', 'no_show');

CREATE TABLE IF NOT EXISTS waitlist (
    id TEXT PRIMARY KEY,
    customer_name TEXT NOT NULL,
    customer_phone TEXT,
    party_size INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'waiting',
    quoted_wait_minutes INTEGER,
    notes TEXT,
    table_id TEXT REFERENCES tables(id),
    seated_at TEXT,
    cancelled_at TEXT,
    created_by TEXT,
    terminal_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);

CREATE INDEX IF NOT EXISTS idx_waitlist_status ON waitlist(status);

CREATE INDEX IF NOT EXISTS idx_waitlist_created_at ON waitlist(created_at) WHERE status IN ('pending', 'confirmed', 'seated');

CREATE TABLE IF NOT EXISTS coupons (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    description TEXT,
    discount_type TEXT NOT NULL,
    discount_value REAL NOT NULL,
    min_order_amount REAL DEFAULT 0,
    max_discount_amount REAL,
    usage_limit INTEGER,
    usage_count INTEGER DEFAULT 0,
    per_customer_limit INTEGER DEFAULT 1,
    valid_from TEXT NOT NULL,
    valid_until TEXT,
    is_active INTEGER DEFAULT 1,
    applicable_order_types TEXT,
    applicable_days TEXT,
    applicable_hours TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_coupons_code ON coupons(code);

CREATE INDEX IF NOT EXISTS idx_coupons_active ON coupons(is_active);

CREATE TABLE IF NOT EXISTS coupon_usages (
    id TEXT PRIMARY KEY,
    coupon_id TEXT NOT NULL,
    order_id TEXT NOT NULL,
    customer_phone TEXT,
    discount_applied REAL NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_coupon_usages_coupon ON coupon_usages(coupon_id);

CREATE INDEX IF NOT EXISTS idx_coupon_usages_customer ON coupon_usages(customer_phone);

CREATE TABLE IF NOT EXISTS discount_reasons (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    requires_approval INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    display_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_1', 'Regular customer', 0, 1);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_2', 'Manager discretion', 1, 2);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_3', 'Delayed service', 0, 3);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_4', 'Special occasion', 0, 4);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_5', 'Promotion', 0, 5);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_6', 'Staff meal', 1, 6);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_7', 'Complimentary', 1, 7);

INSERT OR IGNORE INTO discount_reasons (id, name, requires_approval, display_order) VALUES ('dr_8', 'Other', 0, 8);

CREATE TABLE IF NOT EXISTS special_instructions (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL UNIQUE,
    is_default INTEGER DEFAULT 0,
    sort_order INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_1', 'Extra Spicy', 1, 1);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_2', 'Less Spicy', 1, 2);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_3', 'Medium Spicy', 1, 3);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_4', 'No Chili', 1, 4);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_5', 'No Onion', 1, 5);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_6', 'No Garlic', 1, 6);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_7', 'Jain', 1, 7);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_8', 'Less Oil', 1, 8);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_9', 'Less Salt', 1, 9);

INSERT OR IGNORE INTO special_instructions (id, label, is_default, sort_order) VALUES ('si_10', 'No Sugar', 1, 10);

CREATE INDEX IF NOT EXISTS idx_special_instructions_sort ON special_instructions(is_active, sort_order);

CREATE TABLE IF NOT EXISTS discount_logs (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL,
    order_item_id TEXT,
    discount_type TEXT NOT NULL,
    discount_value REAL NOT NULL,
    discount_amount REAL NOT NULL,
    reason_id TEXT,
    reason_text TEXT,
    coupon_id TEXT,
    required_approval INTEGER DEFAULT 0,
    approved_by_pin INTEGER DEFAULT 0,
    terminal_id TEXT,
    created_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_discount_logs_order ON discount_logs(order_id);

CREATE INDEX IF NOT EXISTS idx_discount_logs_date ON discount_logs(created_at);

CREATE TABLE IF NOT EXISTS kitchen_stations (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_kitchen', 'kitchen', 'Main Kitchen', 0);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_tandoor', 'tandoor', 'Tandoor', 1);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_chinese', 'chinese', 'Chinese', 2);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_bar', 'bar', 'Bar', 3);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_dessert', 'dessert', 'Dessert', 4);

INSERT OR IGNORE INTO kitchen_stations (id, name, display_name, sort_order) VALUES ('ks_grill', 'grill', 'Grill', 5);

CREATE TABLE IF NOT EXISTS station_printers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    station TEXT NOT NULL UNIQUE,
    address TEXT NOT NULL,
    paper_width TEXT NOT NULL DEFAULT 'width80mm',
    is_active INTEGER NOT NULL DEFAULT 1,
    counter_address TEXT,
    counter_paper_width TEXT DEFAULT 'width80mm',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS units (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    symbol TEXT NOT NULL UNIQUE,
    category TEXT NOT NULL DEFAULT 'other',
    display_order INTEGER DEFAULT 0,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_kg', 'Kilogram', 'kg', 'weight', 1);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_g', 'Gram', 'g', 'weight', 2);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_l', 'Litre', 'L', 'volume', 3);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_ml', 'Millilitre', 'ml', 'volume', 4);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_pcs', 'Pieces', 'pcs', 'count', 5);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_box', 'Box', 'box', 'count', 6);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_pack', 'Pack', 'pack', 'count', 7);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_dozen', 'Dozen', 'dozen', 'count', 8);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_bottle', 'Bottle', 'bottle', 'count', 9);

INSERT OR IGNORE INTO units (id, name, symbol, category, display_order) VALUES ('unit_can', 'Can', 'can', 'count', 10);

CREATE INDEX IF NOT EXISTS idx_units_active ON units(is_active);

CREATE INDEX IF NOT EXISTS idx_units_category ON units(category);

CREATE TABLE IF NOT EXISTS storage_locations (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    description TEXT,
    is_active INTEGER DEFAULT 1,
    display_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO storage_locations (id, name, description, display_order) VALUES ('loc_main_kitchen', 'Main Kitchen', 'Primary cooking area', 1);

INSERT OR IGNORE INTO storage_locations (id, name, description, display_order) VALUES ('loc_cold_storage', 'Cold Storage', 'Refrigerated storage for perishables', 2);

INSERT OR IGNORE INTO storage_locations (id, name, description, display_order) VALUES ('loc_dry_storage', 'Dry Storage', 'Non-perishable items storage', 3);

INSERT OR IGNORE INTO storage_locations (id, name, description, display_order) VALUES ('loc_bar', 'Bar', 'Bar and beverage station', 4);

CREATE INDEX IF NOT EXISTS idx_storage_locations_active ON storage_locations(is_active);

CREATE TABLE IF NOT EXISTS location_stock (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id) ON DELETE CASCADE,
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    quantity REAL NOT NULL DEFAULT 0,
    minimum_stock REAL NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(stock_item_id, location_id)
);

CREATE INDEX IF NOT EXISTS idx_location_stock_item ON location_stock(stock_item_id);

CREATE INDEX IF NOT EXISTS idx_location_stock_location ON location_stock(location_id);

CREATE TABLE IF NOT EXISTS station_location_mapping (
    id TEXT PRIMARY KEY,
    station TEXT NOT NULL UNIQUE,
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO station_location_mapping (id, station, location_id) VALUES ('slm_kitchen', 'kitchen', 'loc_main_kitchen');

INSERT OR IGNORE INTO station_location_mapping (id, station, location_id) VALUES ('slm_bar', 'bar', 'loc_bar');

CREATE INDEX IF NOT EXISTS idx_station_location_mapping_station ON station_location_mapping(station);

CREATE TABLE IF NOT EXISTS suppliers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    contact_person TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    gst_number TEXT,
    payment_terms TEXT,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_suppliers_active ON suppliers(is_active);

CREATE TABLE IF NOT EXISTS stock_items (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    sku TEXT UNIQUE,
    unit TEXT NOT NULL,
    current_stock REAL NOT NULL DEFAULT 0,
    minimum_stock REAL NOT NULL DEFAULT 0,
    cost_per_unit REAL NOT NULL DEFAULT 0,
    supplier_id TEXT REFERENCES suppliers(id),
    expiry_date TEXT,
    storage_location TEXT,
    notes TEXT,
    is_active INTEGER DEFAULT 1,
    is_liquor INTEGER DEFAULT 0,
    bottle_size_ml INTEGER,
    default_peg_ml INTEGER DEFAULT 30,
    current_open_bottles INTEGER DEFAULT 0,
    current_sealed_bottles REAL DEFAULT 0,
    alcohol_percentage REAL DEFAULT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_stock_items_supplier ON stock_items(supplier_id);

CREATE INDEX IF NOT EXISTS idx_stock_items_sku ON stock_items(sku);

CREATE INDEX IF NOT EXISTS idx_stock_items_low ON stock_items(current_stock, minimum_stock);

CREATE INDEX IF NOT EXISTS idx_stock_items_active ON stock_items(is_active);

-- idx_stock_items_is_liquor comes from the first migration pass, which adds
-- is_liquor to older files; created here it would stop their upgrade.

CREATE TABLE IF NOT EXISTS stock_movements (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    movement_type TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_cost REAL,
    reference_type TEXT,
    reference_id TEXT,
    from_outlet TEXT,
    to_outlet TEXT,
    location_id TEXT REFERENCES storage_locations(id),
    reason TEXT,
    notes TEXT,
    permit_number TEXT,
    invoice_number TEXT,
    created_by TEXT,
    terminal_id TEXT,
    business_date TEXT,
    idempotency_key TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_stock_movements_item ON stock_movements(stock_item_id);

CREATE INDEX IF NOT EXISTS idx_stock_movements_type ON stock_movements(movement_type);

CREATE INDEX IF NOT EXISTS idx_stock_movements_date ON stock_movements(created_at);

CREATE UNIQUE INDEX IF NOT EXISTS idx_stock_movements_kot_unique ON stock_movements(stock_item_id, reference_id) WHERE reference_type = 'kot_consumption';

CREATE TABLE IF NOT EXISTS recipes (
    id TEXT PRIMARY KEY,
    menu_item_id TEXT REFERENCES menu_items(id) ON DELETE CASCADE,
    addon_id TEXT REFERENCES item_addons(id) ON DELETE CASCADE,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    quantity REAL NOT NULL,
    unit TEXT NOT NULL,
    notes TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    CHECK ((menu_item_id IS NOT NULL AND addon_id IS NULL) OR (menu_item_id IS NULL AND addon_id IS NOT NULL))
);

CREATE INDEX IF NOT EXISTS idx_recipes_menu_item ON recipes(menu_item_id);

CREATE INDEX IF NOT EXISTS idx_recipes_stock_item ON recipes(stock_item_id);

CREATE TABLE IF NOT EXISTS purchase_orders (
    id TEXT PRIMARY KEY,
    po_number TEXT NOT NULL UNIQUE,
    supplier_id TEXT NOT NULL REFERENCES suppliers(id),
    status TEXT NOT NULL DEFAULT 'draft',
    order_date TEXT NOT NULL,
    expected_date TEXT,
    received_date TEXT,
    subtotal REAL NOT NULL DEFAULT 0,
    tax_amount REAL NOT NULL DEFAULT 0,
    discount_amount REAL NOT NULL DEFAULT 0,
    total REAL NOT NULL DEFAULT 0,
    notes TEXT,
    created_by TEXT,
    terminal_id TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier ON purchase_orders(supplier_id);

CREATE INDEX IF NOT EXISTS idx_purchase_orders_status ON purchase_orders(status);

CREATE TABLE IF NOT EXISTS purchase_order_items (
    id TEXT PRIMARY KEY,
    purchase_order_id TEXT NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    ordered_quantity REAL NOT NULL,
    received_quantity REAL NOT NULL DEFAULT 0,
    unit_cost REAL NOT NULL,
    tax_rate REAL DEFAULT 0,
    total_cost REAL NOT NULL,
    notes TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_purchase_order_items_po ON purchase_order_items(purchase_order_id);

CREATE TABLE IF NOT EXISTS stock_alerts (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    alert_type TEXT NOT NULL,
    message TEXT NOT NULL,
    threshold_value REAL,
    current_value REAL,
    is_read INTEGER DEFAULT 0,
    is_resolved INTEGER DEFAULT 0,
    resolved_at TEXT,
    resolved_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_stock_alerts_item ON stock_alerts(stock_item_id);

CREATE INDEX IF NOT EXISTS idx_stock_alerts_unread ON stock_alerts(is_read, is_resolved);

CREATE TABLE IF NOT EXISTS drink_recipes (
    id TEXT PRIMARY KEY,
    menu_item_id TEXT NOT NULL REFERENCES menu_items(id) ON DELETE CASCADE,
    variant_id TEXT REFERENCES item_variants(id) ON DELETE CASCADE,
    consumption_type TEXT NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(menu_item_id, variant_id)
);

CREATE INDEX IF NOT EXISTS idx_drink_recipes_menu_item ON drink_recipes(menu_item_id);

CREATE TABLE IF NOT EXISTS drink_recipe_ingredients (
    id TEXT PRIMARY KEY,
    drink_recipe_id TEXT NOT NULL REFERENCES drink_recipes(id) ON DELETE CASCADE,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    quantity_ml REAL NOT NULL,
    is_primary INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_drink_recipe_ingredients_recipe ON drink_recipe_ingredients(drink_recipe_id);

CREATE TABLE IF NOT EXISTS open_bottles (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    bottle_size_ml INTEGER NOT NULL,
    opened_at TEXT NOT NULL,
    opened_by TEXT,
    initial_ml REAL NOT NULL,
    current_ml REAL NOT NULL,
    status TEXT DEFAULT 'open',
    closed_at TEXT,
    closed_reason TEXT,
    notes TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_open_bottles_stock_item ON open_bottles(stock_item_id);

CREATE INDEX IF NOT EXISTS idx_open_bottles_location ON open_bottles(location_id);

CREATE INDEX IF NOT EXISTS idx_open_bottles_status ON open_bottles(status);

CREATE TABLE IF NOT EXISTS bottle_pours (
    id TEXT PRIMARY KEY,
    open_bottle_id TEXT NOT NULL REFERENCES open_bottles(id),
    order_item_id TEXT REFERENCES order_items(id),
    quantity_ml REAL NOT NULL,
    pour_type TEXT NOT NULL,
    balance_after_ml REAL NOT NULL,
    created_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_bottle_pours_bottle ON bottle_pours(open_bottle_id);

CREATE INDEX IF NOT EXISTS idx_bottle_pours_order_item ON bottle_pours(order_item_id);

CREATE UNIQUE INDEX IF NOT EXISTS idx_bottle_pours_order_item_bottle_unique ON bottle_pours(order_item_id, open_bottle_id) WHERE order_item_id IS NOT NULL AND pour_type = 'sale';

CREATE TABLE IF NOT EXISTS bar_wastage_records (
    id TEXT PRIMARY KEY,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    open_bottle_id TEXT REFERENCES open_bottles(id),
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    wastage_type TEXT NOT NULL,
    quantity_ml REAL NOT NULL,
    quantity_bottles REAL DEFAULT 0,
    estimated_value REAL NOT NULL,
    reason TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    approved_by TEXT,
    approval_at TEXT,
    rejected_reason TEXT,
    recorded_by TEXT NOT NULL,
    terminal_id TEXT,
    notes TEXT,
    exceeds_threshold INTEGER DEFAULT 0,
    threshold_percent REAL,
    photo_path TEXT,
    business_date TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_bar_wastage_status ON bar_wastage_records(status);

CREATE INDEX IF NOT EXISTS idx_bar_wastage_type ON bar_wastage_records(wastage_type);

CREATE TABLE IF NOT EXISTS physical_counts (
    id TEXT PRIMARY KEY,
    count_date TEXT NOT NULL,
    count_time TEXT NOT NULL,
    location_id TEXT NOT NULL REFERENCES storage_locations(id),
    status TEXT DEFAULT 'in_progress',
    counted_by TEXT NOT NULL,
    completed_at TEXT,
    notes TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_physical_counts_date ON physical_counts(count_date);

CREATE INDEX IF NOT EXISTS idx_physical_counts_status ON physical_counts(status);

CREATE TABLE IF NOT EXISTS physical_count_items (
    id TEXT PRIMARY KEY,
    physical_count_id TEXT NOT NULL REFERENCES physical_counts(id) ON DELETE CASCADE,
    stock_item_id TEXT NOT NULL REFERENCES stock_items(id),
    open_bottle_id TEXT REFERENCES open_bottles(id),
    count_type TEXT NOT NULL,
    sealed_count INTEGER DEFAULT 0,
    tenths_level INTEGER,
    actual_ml REAL,
    theoretical_ml REAL NOT NULL,
    variance_ml REAL,
    variance_value REAL,
    notes TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_physical_count_items_count ON physical_count_items(physical_count_id);

CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    role TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    pin TEXT,
    email TEXT,
    phone TEXT,
    is_active INTEGER DEFAULT 1,
    must_change_password INTEGER DEFAULT 0,
    last_login_at TEXT,
    created_by TEXT REFERENCES users(id),
    terminal_id TEXT,
    version INTEGER DEFAULT 1,
    synced INTEGER DEFAULT 0,
    alert_sound_enabled INTEGER DEFAULT 1,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_users_username ON users(username);

CREATE INDEX IF NOT EXISTS idx_users_role ON users(role);

CREATE INDEX IF NOT EXISTS idx_users_active ON users(is_active);

CREATE TABLE IF NOT EXISTS role_permissions (
    id TEXT PRIMARY KEY,
    role TEXT NOT NULL,
    permission TEXT NOT NULL,
    UNIQUE(role, permission)
);

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_billing', 'owner', 'billing.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_discount', 'owner', 'discount.approve');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_menu', 'owner', 'menu.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_tables', 'owner', 'tables.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_kds', 'owner', 'kds.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_reports', 'owner', 'reports.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_users', 'owner', 'users.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_inventory', 'owner', 'inventory.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_owner_settings', 'owner', 'settings.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_billing', 'manager', 'billing.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_discount', 'manager', 'discount.approve');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_menu', 'manager', 'menu.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_tables', 'manager', 'tables.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_kds', 'manager', 'kds.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_reports', 'manager', 'reports.limited');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_users', 'manager', 'users.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_manager_inventory', 'manager', 'inventory.full');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_cashier_billing', 'cashier', 'billing.create');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_cashier_discount', 'cashier', 'discount.request');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_cashier_menu', 'cashier', 'menu.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_cashier_tables', 'cashier', 'tables.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_cashier_reports', 'cashier', 'reports.own_shift');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_waiter_billing', 'waiter', 'billing.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_waiter_menu', 'waiter', 'menu.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_waiter_tables', 'waiter', 'tables.view');

INSERT OR IGNORE INTO role_permissions (id, role, permission) VALUES ('rp_kitchen_kds', 'kitchen', 'kds.full');

CREATE TABLE IF NOT EXISTS user_sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id),
    terminal_id TEXT,
    token_digest TEXT NOT NULL UNIQUE,
    expires_at TEXT NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    last_activity_at TEXT DEFAULT CURRENT_TIMESTAMP,
    is_active INTEGER DEFAULT 1,
    role_permissions_at TEXT
);

CREATE INDEX IF NOT EXISTS idx_user_sessions_token ON user_sessions(token_digest);

CREATE INDEX IF NOT EXISTS idx_user_sessions_user ON user_sessions(user_id);

CREATE INDEX IF NOT EXISTS idx_user_sessions_active ON user_sessions(is_active, expires_at);

CREATE TABLE IF NOT EXISTS audit_logs (
    id TEXT PRIMARY KEY,
    user_id TEXT REFERENCES users(id),
    username TEXT,
    action TEXT NOT NULL,
    entity_type TEXT,
    entity_id TEXT,
    details TEXT,
    terminal_id TEXT,
    version INTEGER DEFAULT 1,
    synced INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    previous_hash TEXT,
    entry_hash TEXT
);

CREATE INDEX IF NOT EXISTS idx_audit_logs_user ON audit_logs(user_id);

CREATE INDEX IF NOT EXISTS idx_audit_logs_action ON audit_logs(action);

CREATE INDEX IF NOT EXISTS idx_audit_logs_entity ON audit_logs(entity_type, entity_id);

CREATE INDEX IF NOT EXISTS idx_audit_logs_created ON audit_logs(created_at);

CREATE TABLE IF NOT EXISTS user_login_attempts (
    id TEXT PRIMARY KEY,
    identifier TEXT NOT NULL,
    attempted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_user_login_attempts_identifier ON user_login_attempts(identifier);

CREATE INDEX IF NOT EXISTS idx_user_login_attempts_time ON user_login_attempts(attempted_at);

CREATE TABLE IF NOT EXISTS roles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    description TEXT,
    is_system INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_roles_name ON roles(name);

CREATE TABLE IF NOT EXISTS permissions (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL UNIQUE,
    category TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_permissions_code ON permissions(code);

CREATE INDEX IF NOT EXISTS idx_permissions_category ON permissions(category);

CREATE TABLE IF NOT EXISTS role_permissions_v2 (
    role_id TEXT NOT NULL,
    permission_id TEXT NOT NULL,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (role_id, permission_id),
    FOREIGN KEY (role_id) REFERENCES roles(id) ON DELETE CASCADE,
    FOREIGN KEY (permission_id) REFERENCES permissions(id) ON DELETE CASCADE
);

CREATE INDEX IF NOT EXISTS idx_role_permissions_v2_role ON role_permissions_v2(role_id);

CREATE TABLE IF NOT EXISTS kds_sessions (
    id TEXT PRIMARY KEY,
    token_digest TEXT NOT NULL UNIQUE,
    device_id TEXT NOT NULL,
    device_name TEXT,
    user_id TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    expires_at TEXT NOT NULL,
    last_activity_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    is_active INTEGER DEFAULT 1
);

CREATE INDEX IF NOT EXISTS idx_kds_sessions_token ON kds_sessions(token_digest);

CREATE INDEX IF NOT EXISTS idx_kds_sessions_device ON kds_sessions(device_id);

CREATE INDEX IF NOT EXISTS idx_kds_sessions_active ON kds_sessions(is_active, expires_at);

CREATE TABLE IF NOT EXISTS kds_login_attempts (
    id TEXT PRIMARY KEY,
    identifier TEXT NOT NULL,
    attempted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_kds_login_attempts_identifier ON kds_login_attempts(identifier);

CREATE INDEX IF NOT EXISTS idx_kds_login_attempts_time ON kds_login_attempts(attempted_at);

CREATE TABLE IF NOT EXISTS captain_sessions (
    id TEXT PRIMARY KEY,
    token_digest TEXT NOT NULL UNIQUE,
    device_id TEXT NOT NULL,
    device_name TEXT,
    user_id TEXT REFERENCES users(id),
    created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    expires_at TEXT NOT NULL,
    last_activity_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    is_active INTEGER DEFAULT 1
);

CREATE INDEX IF NOT EXISTS idx_captain_sessions_token ON captain_sessions(token_digest);

CREATE INDEX IF NOT EXISTS idx_captain_sessions_device ON captain_sessions(device_id);

CREATE INDEX IF NOT EXISTS idx_captain_sessions_active ON captain_sessions(is_active, expires_at);

CREATE INDEX IF NOT EXISTS idx_captain_sessions_user ON captain_sessions(user_id);

CREATE TABLE IF NOT EXISTS captain_login_attempts (
    id TEXT PRIMARY KEY,
    identifier TEXT NOT NULL,
    attempted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    success INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_captain_login_attempts_identifier ON captain_login_attempts(identifier);

CREATE INDEX IF NOT EXISTS idx_captain_login_attempts_time ON captain_login_attempts(attempted_at);

CREATE TABLE IF NOT EXISTS offers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    offer_type TEXT NOT NULL,
    is_active INTEGER DEFAULT 1,
    priority INTEGER DEFAULT 0,
    valid_from TEXT NOT NULL,
    valid_until TEXT,
    applicable_days TEXT,
    applicable_hours TEXT,
    applicable_order_types TEXT,
    min_order_amount REAL DEFAULT 0,
    max_discount_amount REAL,
    new_customers_only INTEGER DEFAULT 0,
    usage_limit INTEGER,
    usage_count INTEGER DEFAULT 0,
    per_customer_limit INTEGER DEFAULT 0,
    auto_apply INTEGER DEFAULT 1,
    created_by TEXT,
    terminal_id TEXT,
    version INTEGER DEFAULT 1,
    synced INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_offers_active ON offers(is_active, valid_from, valid_until);

CREATE INDEX IF NOT EXISTS idx_offers_type ON offers(offer_type);

CREATE INDEX IF NOT EXISTS idx_offers_auto_apply ON offers(auto_apply, is_active);

CREATE TABLE IF NOT EXISTS offer_rules (
    id TEXT PRIMARY KEY,
    offer_id TEXT NOT NULL REFERENCES offers(id) ON DELETE CASCADE,
    rule_type TEXT NOT NULL,
    item_id TEXT REFERENCES menu_items(id),
    category_id TEXT REFERENCES categories(id),
    min_quantity INTEGER DEFAULT 1,
    min_amount REAL,
    rule_order INTEGER DEFAULT 0,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_offer_rules_offer ON offer_rules(offer_id);

CREATE INDEX IF NOT EXISTS idx_offer_rules_item ON offer_rules(item_id);

CREATE INDEX IF NOT EXISTS idx_offer_rules_category ON offer_rules(category_id);

CREATE TABLE IF NOT EXISTS offer_rewards (
    id TEXT PRIMARY KEY,
    offer_id TEXT NOT NULL REFERENCES offers(id) ON DELETE CASCADE,
    reward_type TEXT NOT NULL,
    item_id TEXT REFERENCES menu_items(id),
    category_id TEXT REFERENCES categories(id),
    discount_type TEXT,
    discount_value REAL,
    quantity INTEGER DEFAULT 1,
    apply_to TEXT DEFAULT 'cheapest',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_offer_rewards_offer ON offer_rewards(offer_id);

CREATE TABLE IF NOT EXISTS offer_usages (
    id TEXT PRIMARY KEY,
    offer_id TEXT NOT NULL REFERENCES offers(id),
    order_id TEXT NOT NULL REFERENCES orders(id),
    customer_phone TEXT,
    discount_applied REAL NOT NULL,
    items_affected TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_offer_usages_offer ON offer_usages(offer_id);

CREATE INDEX IF NOT EXISTS idx_offer_usages_customer ON offer_usages(customer_phone);

CREATE INDEX IF NOT EXISTS idx_offer_usages_order ON offer_usages(order_id);

CREATE TABLE IF NOT EXISTS order_offers (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
    offer_id TEXT NOT NULL REFERENCES offers(id),
    offer_name TEXT NOT NULL,
    discount_amount REAL NOT NULL,
    applied_automatically INTEGER DEFAULT 0,
    items_affected TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(order_id)
);

CREATE INDEX IF NOT EXISTS idx_order_offers_order ON order_offers(order_id);

CREATE INDEX IF NOT EXISTS idx_order_offers_offer ON order_offers(offer_id);

CREATE TABLE IF NOT EXISTS loyalty_tiers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    min_lifetime_spent REAL NOT NULL,
    points_multiplier REAL DEFAULT 1.0,
    display_order INTEGER DEFAULT 0,
    benefits TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

INSERT OR IGNORE INTO loyalty_tiers (id, name, min_lifetime_spent, points_multiplier, display_order, benefits) VALUES ('tier_bronze', 'Bronze', 0, 1.0, 1, '{"perks": ["Base earning rate"]}');

INSERT OR IGNORE INTO loyalty_tiers (id, name, min_lifetime_spent, points_multiplier, display_order, benefits) VALUES ('tier_silver', 'Silver', 2000, 1.25, 2, '{"perks": ["+25% bonus points"]}');

INSERT OR IGNORE INTO loyalty_tiers (id, name, min_lifetime_spent, points_multiplier, display_order, benefits) VALUES ('tier_gold', 'Gold', 8000, 1.5, 3, '{"perks": ["+50% bonus points", "Priority seating"]}');

INSERT OR IGNORE INTO loyalty_tiers (id, name, min_lifetime_spent, points_multiplier, display_order, benefits) VALUES ('tier_platinum', 'Platinum', 25000, 2.0, 4, '{"perks": ["Double points", "Free delivery", "Birthday reward"]}');

CREATE INDEX IF NOT EXISTS idx_loyalty_tiers_display ON loyalty_tiers(display_order);

CREATE TABLE IF NOT EXISTS loyalty_transactions (
    id TEXT PRIMARY KEY,
    customer_id TEXT NOT NULL,
    transaction_type TEXT NOT NULL,
    points INTEGER NOT NULL,
    balance_after INTEGER NOT NULL,
    order_id TEXT,
    reference_id TEXT,
    description TEXT,
    created_by TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_customer ON loyalty_transactions(customer_id);

CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_order ON loyalty_transactions(order_id);

CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_type ON loyalty_transactions(transaction_type);

CREATE INDEX IF NOT EXISTS idx_loyalty_transactions_date ON loyalty_transactions(created_at);

-- idx_loyalty_transactions_reference comes from the first migration pass,
-- which adds reference_id to older files.

CREATE TABLE IF NOT EXISTS aggregator_configs (
    id TEXT PRIMARY KEY,
    platform TEXT NOT NULL,
    enabled INTEGER DEFAULT 0,
    api_key TEXT,
    api_secret TEXT,
    webhook_secret TEXT,
    restaurant_id TEXT,
    auto_accept INTEGER DEFAULT 0,
    auto_accept_delay_seconds INTEGER DEFAULT 0,
    outlet_status TEXT DEFAULT 'open',
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_aggregator_configs_platform ON aggregator_configs(platform);

CREATE TABLE IF NOT EXISTS aggregator_orders (
    id TEXT PRIMARY KEY,
    order_id TEXT NOT NULL,
    platform TEXT NOT NULL,
    platform_order_id TEXT NOT NULL,
    platform_order_number TEXT,
    status TEXT NOT NULL,
    rider_name TEXT,
    rider_phone TEXT,
    rider_status TEXT,
    estimated_delivery_time TEXT,
    customer_name TEXT,
    customer_phone TEXT,
    delivery_address TEXT,
    delivery_instructions TEXT,
    platform_commission REAL DEFAULT 0,
    platform_discount REAL DEFAULT 0,
    platform_data TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    business_date TEXT,
    FOREIGN KEY (order_id) REFERENCES orders(id)
);

CREATE INDEX IF NOT EXISTS idx_aggregator_orders_platform ON aggregator_orders(platform, platform_order_id);

CREATE INDEX IF NOT EXISTS idx_aggregator_orders_order ON aggregator_orders(order_id);

CREATE INDEX IF NOT EXISTS idx_aggregator_orders_status ON aggregator_orders(status);

CREATE TABLE IF NOT EXISTS aggregator_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    platform TEXT NOT NULL,
    event_type TEXT NOT NULL,
    payload TEXT NOT NULL,
    status TEXT DEFAULT 'pending',
    attempts INTEGER DEFAULT 0,
    max_attempts INTEGER DEFAULT 5,
    last_attempt TEXT,
    error_message TEXT,
    created_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_aggregator_events_status ON aggregator_events(status, created_at);

CREATE TABLE IF NOT EXISTS aggregator_webhooks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    platform TEXT NOT NULL,
    event_type TEXT,
    request_body TEXT,
    response_status INTEGER,
    response_body TEXT,
    processed INTEGER DEFAULT 0,
    error_message TEXT,
    received_at TEXT DEFAULT CURRENT_TIMESTAMP
);

CREATE INDEX IF NOT EXISTS idx_aggregator_webhooks_platform ON aggregator_webhooks(platform, received_at);

CREATE TABLE IF NOT EXISTS aggregator_item_mappings (
    id TEXT PRIMARY KEY,
    platform TEXT NOT NULL,
    platform_item_id TEXT NOT NULL,
    platform_item_name TEXT,
    local_item_id TEXT NOT NULL REFERENCES menu_items(id),
    local_variant_id TEXT REFERENCES item_variants(id),
    created_at TEXT DEFAULT CURRENT_TIMESTAMP,
    updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
    UNIQUE(platform, platform_item_id)
);

CREATE INDEX IF NOT EXISTS idx_aggregator_item_mappings_platform ON aggregator_item_mappings(platform, platform_item_id);

CREATE INDEX IF NOT EXISTS idx_aggregator_item_mappings_local ON aggregator_item_mappings(local_item_id);
