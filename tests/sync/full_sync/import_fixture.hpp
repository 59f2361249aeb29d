/*
 * Holds SQL text that fills one database with a known day, plus the list of tables that the tests
 * then read back. The import tests run the shared rows on each database they open, run the day on
 * the sending side alone, read a bundle from it and import that bundle on the other side. The
 * shared rows have to go in before the day, whose rows name their ids. The table list drives the
 * comparison, so a table added to the day but not to the list would be stored and never compared.
 * Tests also pick out rows by their literal ids and amounts, so changing a value here can change
 * what they expect.
 */
#pragma once
// A day of a second terminal (T2) as rows of its own database: one row in
// every table that a full sync carries, each with the owners it points at,
// so that a bundle read from them exercises every step of an import. The
// master rows are the same on both terminals (a bundle does not carry them).

namespace tavolyn::sync::testing {

// Both databases need these rows, because the bundle carries only their ids: fx-loc is named by
// the open bottle, the physical count and the wastage record, fx-waste by the wastage record, and
// fx-offer by the order's offer and its usage. The ids are fixed text so that an id copied from
// the sender means the same row on the receiver. OR IGNORE leaves a row already held under the
// same key as it is, so running the script again on one database does no harm.
inline constexpr const char* kMasterRows = R"sql(
INSERT OR IGNORE INTO storage_locations (id, name) VALUES ('fx-loc', 'Bar store');
INSERT OR IGNORE INTO food_waste_categories (id, name) VALUES ('fx-waste', 'Spoiled');
INSERT OR IGNORE INTO offers (id, name, offer_type, valid_from) VALUES ('fx-offer', 'Happy hour', 'percentage', '2026-01-01');
)sql";

// Statements run in this order with foreign keys on, so owners precede the rows that name them:
// customer and reservation before order o1, then line, ticket, payment, credit note and refund.
// The plain INSERTs mean one run per database; a second would fail on the unique phone. Subselects
// take the lowest seeded menu item, add-on and stock item, which both freshly made databases
// share. The money agrees: o1 is 100 + 5 = 105, paid in full by p1; one of its two units comes
// back as 50 + 2.5 = 52.5; the bottle holds 750 - 60 = 690.
inline constexpr const char* kSecondTerminalDay = R"sql(
UPDATE terminal_config SET terminal_id = 'T2' WHERE id = 1;
INSERT INTO customers (id, phone, name, created_at, updated_at) VALUES ('c1', '9000000001', 'Asha', '2026-12-19 10:00:00', '2026-12-19 10:00:00');
INSERT INTO reservations (id, customer_name, customer_phone, party_size, reservation_date, reservation_time, status, terminal_id, created_at, updated_at)
  VALUES ('r1', 'Asha', '9000000001', 4, '2026-12-19', '20:00', 'confirmed', 'T2', '2026-12-19 09:00:00', '2026-12-19 09:00:00');
INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, grand_total, terminal_id, created_at, updated_at, business_date, reservation_id, customer_id, token_number)
  VALUES ('o1', 'T2-0001', 'dine_in', 'completed', 100, 5, 2.5, 2.5, 105, 'T2', '2026-12-19 12:00:00', '2026-12-19 13:00:00', '2026-12-19', 'r1', 'c1', 1);
INSERT INTO orders (id, order_number, order_type, status, subtotal, tax_amount, cgst_amount, sgst_amount, grand_total, terminal_id, created_at, updated_at, business_date, cancel_reason)
  VALUES ('o2', 'T2-0002', 'takeaway', 'cancelled', 0, 0, 0, 0, 0, 'T2', '2026-12-19 12:30:00', '2026-12-19 12:40:00', '2026-12-19', 'Guest left');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status, created_at, refunded_qty, food_cost)
  VALUES ('oi1', 'o1', (SELECT id FROM menu_items ORDER BY id LIMIT 1), 'Dal', 2, 50, 5, 100, 'served', '2026-12-19 12:01:00', 1, 12.5);
INSERT INTO kots (id, order_id, kot_number, station, status, priority, created_at, business_date, terminal_id, completed_at)
  VALUES ('k1', 'o1', 'K-T2-001', 'kitchen', 'completed', 'normal', '2026-12-19 12:02:00', '2026-12-19', 'T2', '2026-12-19 12:20:00');
INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at) VALUES ('ki1', 'k1', 'oi1', 'Dal', 2, 'completed', '2026-12-19 12:02:00');
INSERT INTO payments (id, order_id, amount, payment_method, status, created_at, idempotency_key, terminal_id) VALUES ('p1', 'o1', 105, 'cash', 'completed', '2026-12-19 13:00:00', 'idem-p1', 'T2');
INSERT INTO credit_notes (id, credit_note_number, original_order_id, original_order_number, reason, subtotal, tax_amount, total_amount, status, terminal_id, created_at, business_date)
  VALUES ('cn1', 'CN-T2-000001', 'o1', 'T2-0001', 'Wrong dish', 50, 2.5, 52.5, 'active', 'T2', '2026-12-19 13:10:00', '2026-12-19');
INSERT INTO payment_refunds (id, original_payment_id, order_id, credit_note_id, amount, reason, refund_method, status, terminal_id, created_at)
  VALUES ('pr1', 'p1', 'o1', 'cn1', 52.5, 'Wrong dish', 'cash', 'completed', 'T2', '2026-12-19 13:10:00');
INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order) VALUES ('otb1', 'o1', 'CGST', 'CGST', 2.5, 100, 2.5, 1);
INSERT INTO credit_note_tax_breakdown (id, credit_note_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order) VALUES ('cntb1', 'cn1', 'CGST', 'CGST', 2.5, 50, 1.25, 1);
INSERT INTO payment_refund_tax_breakdown (id, payment_refund_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order) VALUES ('prtb1', 'pr1', 'CGST', 'CGST', 2.5, 50, 1.25, 1);
INSERT INTO z_reports (id, report_date, status, terminal_id, created_at, gross_sales) VALUES ('z1', '2026-12-19', 'open', 'T2', '2026-12-19 23:00:00', 105);
INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, taxable_amount, tax_amount, display_order) VALUES ('zrtb1', 'z1', 'CGST', 'CGST', 2.5, 100, 2.5, 1);
INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at, business_date) VALUES ('ao1', 'o1', 'swiggy', 'SW-1', 'delivered', '2026-12-19 12:00:00', '2026-12-19 13:00:00', '2026-12-19');
INSERT INTO audit_logs (id, action, terminal_id, created_at, previous_hash, entry_hash) VALUES ('al1', 'order:create', 'T2', '2026-12-19 12:00:00', 'GENESIS', 'hash-al1');
INSERT INTO waitlist (id, customer_name, party_size, status, terminal_id, created_at, updated_at) VALUES ('w1', 'Ravi', 2, 'waiting', 'T2', '2026-12-19 19:00:00', '2026-12-19 19:00:00');
INSERT INTO credit_transactions (id, customer_id, transaction_type, amount, balance_after, order_id, terminal_id, created_at) VALUES ('ct1', 'c1', 'credit_sale', 105, 105, 'o1', 'T2', '2026-12-19 13:00:00');
UPDATE customers SET credit_balance = 105, last_loyalty_activity_at = '2026-12-19 13:00:00' WHERE id = 'c1';
INSERT INTO suppliers (id, name, is_active, created_at, updated_at) VALUES ('s1', 'Fresh Farms', 1, '2026-12-19 08:00:00', '2026-12-19 08:00:00');
INSERT INTO purchase_orders (id, po_number, supplier_id, status, order_date, subtotal, tax_amount, discount_amount, total, terminal_id, created_at, updated_at)
  VALUES ('po1', 'PO-T2-1', 's1', 'ordered', '2026-12-19', 500, 25, 0, 525, 'T2', '2026-12-19 08:10:00', '2026-12-19 08:10:00');
INSERT INTO purchase_order_items (id, purchase_order_id, stock_item_id, ordered_quantity, received_quantity, unit_cost, tax_rate, total_cost, created_at)
  VALUES ('poi1', 'po1', (SELECT id FROM stock_items ORDER BY id LIMIT 1), 10, 0, 50, 5, 500, '2026-12-19 08:10:00');
INSERT INTO order_item_addons (id, order_item_id, addon_id, addon_name, price, created_at) VALUES ('oia1', 'oi1', (SELECT id FROM item_addons ORDER BY id LIMIT 1), 'Extra ghee', 10, '2026-12-19 12:01:00');
INSERT INTO order_offers (id, order_id, offer_id, offer_name, discount_amount, applied_automatically, created_at) VALUES ('oo1', 'o1', 'fx-offer', 'Happy hour', 0, 1, '2026-12-19 12:01:00');
INSERT INTO credit_note_items (id, credit_note_id, order_item_id, item_name, quantity, unit_price, tax_rate, total_price, created_at) VALUES ('cni1', 'cn1', 'oi1', 'Dal', 1, 50, 5, 50, '2026-12-19 13:10:00');
INSERT INTO order_cancellations (id, order_id, cancelled_qty, cancel_type, reason, auth_level, amount_impact, created_at) VALUES ('oc1', 'o2', 0, 'order', 'Guest left', 'staff', 0, '2026-12-19 12:40:00');
INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, terminal_id, created_at) VALUES ('ksc1', 'k1', 'o1', 'ready', 'completed', 'T2', '2026-12-19 12:20:00');
INSERT INTO kot_cancellations (id, kot_id, order_id, reason, auth_level, items_cancelled, amount_impact, terminal_id, created_at) VALUES ('kc1', 'k1', 'o1', 'Duplicate', 'manager', 0, 0, 'T2', '2026-12-19 12:05:00');
INSERT INTO loyalty_transactions (id, customer_id, transaction_type, points, balance_after, order_id, created_at) VALUES ('lt1', 'c1', 'earn', 10, 10, 'o1', '2026-12-19 13:00:00');
INSERT INTO coupon_usages (id, coupon_id, order_id, discount_applied, created_at) VALUES ('cu1', 'coupon-1', 'o1', 0, '2026-12-19 12:01:00');
INSERT INTO offer_usages (id, offer_id, order_id, discount_applied, created_at) VALUES ('ou1', 'fx-offer', 'o1', 0, '2026-12-19 12:01:00');
INSERT INTO discount_logs (id, order_id, discount_type, discount_value, discount_amount, approved_by_pin, created_at) VALUES ('dl1', 'o1', 'percentage', 0, 0, 0, '2026-12-19 12:01:00');
INSERT INTO shifts (id, user_id, user_name, start_at, opening_cash, status, terminal_id, created_at, updated_at, business_date) VALUES ('sh1', 'u-t2', 'Meera', '2026-12-19 09:00:00', 1000, 'open', 'T2', '2026-12-19 09:00:00', '2026-12-19 09:00:00', '2026-12-19');
INSERT INTO cash_declarations (id, declaration_date, denominations, declared_total, expected_cash, variance, created_at, terminal_id) VALUES ('cd1', '2026-12-19', '{"500":2}', 1000, 1000, 0, '2026-12-19 23:00:00', 'T2');
INSERT INTO cash_entries (id, entry_type, amount, reason, user_id, user_name, terminal_id, business_date, created_at) VALUES ('ce1', 'cash_in', 200, 'Float', 'u-t2', 'Meera', 'T2', '2026-12-19', '2026-12-19 09:05:00');
INSERT INTO settlement_records (id, settlement_date, payment_method, pos_amount, settled_amount, gateway_fees, difference, status, terminal_id, created_at, updated_at)
  VALUES ('sr1', '2026-12-19', 'card', 105, 103, 2, 0, 'settled', 'T2', '2026-12-19 23:10:00', '2026-12-19 23:10:00');
INSERT INTO open_bottles (id, stock_item_id, location_id, bottle_size_ml, opened_at, initial_ml, current_ml, status, created_at, updated_at)
  VALUES ('ob1', (SELECT id FROM stock_items ORDER BY id LIMIT 1), 'fx-loc', 750, '2026-12-19 18:00:00', 750, 690, 'open', '2026-12-19 18:00:00', '2026-12-19 18:30:00');
INSERT INTO bottle_pours (id, open_bottle_id, order_item_id, quantity_ml, pour_type, balance_after_ml, created_at) VALUES ('bp1', 'ob1', 'oi1', 60, 'sale', 690, '2026-12-19 18:30:00');
INSERT INTO physical_counts (id, count_date, count_time, location_id, status, counted_by, created_at, updated_at) VALUES ('pc1', '2026-12-19', '22:00', 'fx-loc', 'completed', 'u-t2', '2026-12-19 22:00:00', '2026-12-19 22:30:00');
INSERT INTO physical_count_items (id, physical_count_id, stock_item_id, count_type, sealed_count, theoretical_ml, created_at) VALUES ('pci1', 'pc1', (SELECT id FROM stock_items ORDER BY id LIMIT 1), 'sealed', 3, 2250, '2026-12-19 22:00:00');
INSERT INTO food_wastage_records (id, stock_item_id, location_id, category_id, quantity, unit, estimated_value, reason, status, recorded_by, terminal_id, business_date, created_at, updated_at)
  VALUES ('fw1', (SELECT id FROM stock_items ORDER BY id LIMIT 1), 'fx-loc', 'fx-waste', 1.5, 'kg', 90, 'Spoiled', 'pending', 'u-t2', 'T2', '2026-12-19', '2026-12-19 21:00:00', '2026-12-19 21:00:00');
INSERT INTO daily_aggregates (id, aggregate_date, total_orders, gross_sales, created_at) VALUES ('da1', '2026-12-19', 2, 105, '2026-12-19 23:30:00');
INSERT INTO menu_item_audit (id, item_id, item_name, field_changed, old_value, new_value, terminal_id, created_at) VALUES ('mia1', 'item-1', 'Dal', 'price', '45', '50', 'T2', '2026-12-19 08:00:00');
INSERT INTO table_operations_audit (id, operation_type, details, terminal_id, created_at) VALUES ('toa1', 'transfer', 'T1 to T4', 'T2', '2026-12-19 12:10:00');
INSERT INTO aggregator_events (id, platform, event_type, payload, status, attempts, max_attempts, created_at, notice_id) VALUES (7001, 'swiggy', 'order_placed', '{}', 'processed', 1, 5, '2026-12-19 11:59:00', 'n-7001');
INSERT INTO aggregator_reconciliations (id, platform, start_date, end_date, filename, status, created_at, updated_at) VALUES ('ar1', 'swiggy', '2026-12-13', '2026-12-19', 'payout.csv', 'completed', '2026-12-19 23:40:00', '2026-12-19 23:40:00');
INSERT INTO aggregator_payout_rows (id, reconciliation_id, platform_order_id, order_amount, commission_amount, payout_amount, other_deductions, created_at) VALUES ('apr1', 'ar1', 'SW-1', 105, 20, 85, 0, '2026-12-19 23:40:00');
INSERT INTO aggregator_recon_results (id, reconciliation_id, payout_row_id, order_id, match_status, amount_difference, commission_difference, payout_difference, resolution_status, created_at)
  VALUES ('arr1', 'ar1', 'apr1', 'o1', 'matched', 0, 0, 0, 'open', '2026-12-19 23:40:00');
)sql";

// The tables of that day, compared row for row after a round trip.
inline constexpr const char* kDayTables[] = {
    "customers", "reservations", "orders", "order_items", "kots", "kot_items", "payments", "credit_notes",
    "payment_refunds", "order_tax_breakdown", "credit_note_tax_breakdown", "payment_refund_tax_breakdown",
    "z_reports", "z_report_tax_breakdown", "aggregator_orders", "audit_logs", "waitlist", "credit_transactions",
    "suppliers", "purchase_orders", "purchase_order_items", "order_item_addons", "order_offers",
    "credit_note_items", "order_cancellations", "kot_status_changes", "kot_cancellations", "loyalty_transactions",
    "coupon_usages", "offer_usages", "discount_logs", "shifts", "cash_declarations", "cash_entries",
    "settlement_records", "open_bottles", "bottle_pours", "physical_counts", "physical_count_items",
    "food_wastage_records", "daily_aggregates", "menu_item_audit", "table_operations_audit", "aggregator_events",
    "aggregator_reconciliations", "aggregator_payout_rows", "aggregator_recon_results"};

}  // namespace tavolyn::sync::testing
