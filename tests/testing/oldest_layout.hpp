#pragma once
// The oldest layout of "pos.db" that the migrations bring forward, with rows:
// tables without the columns that later releases added, order numbers
// unique for all time, Z reports unique per date, recipes without add-ons
// and KOT lines without their cascades. `order_number_declaration` is how
// its `orders` declares the order number.

#include <string>

namespace tavolyn::testing {

inline std::string oldest_layout(const std::string& order_number_declaration) {
  return R"(
CREATE TABLE settings (id INTEGER PRIMARY KEY DEFAULT 1, restaurant_name TEXT NOT NULL, address TEXT, phone TEXT, gst_number TEXT, currency TEXT DEFAULT 'INR', tax_inclusive INTEGER DEFAULT 0, service_charge_percent REAL DEFAULT 0, packaging_charge REAL DEFAULT 0, round_off_to REAL DEFAULT 1.00, bill_prefix TEXT DEFAULT 'B', kot_prefix TEXT DEFAULT 'K', printer_bill TEXT, printer_kot TEXT, auto_deduction_enabled INTEGER DEFAULT 0, low_stock_alert_enabled INTEGER DEFAULT 1, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE users (id TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, display_name TEXT NOT NULL, role TEXT NOT NULL, password_hash TEXT NOT NULL, pin TEXT, email TEXT, phone TEXT, is_active INTEGER DEFAULT 1, last_login_at TEXT, created_by TEXT REFERENCES users(id), terminal_id TEXT, version INTEGER DEFAULT 1, synced INTEGER DEFAULT 0, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE categories (id TEXT PRIMARY KEY, name TEXT NOT NULL, short_name TEXT, parent_id TEXT REFERENCES categories(id), display_order INTEGER DEFAULT 0, is_active INTEGER DEFAULT 1, tax_rate REAL, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE menu_items (id TEXT PRIMARY KEY, category_id TEXT NOT NULL REFERENCES categories(id), name TEXT NOT NULL, short_name TEXT, description TEXT, price REAL NOT NULL, tax_rate REAL DEFAULT 5.00, is_veg INTEGER DEFAULT 1, is_available INTEGER DEFAULT 1, station TEXT DEFAULT 'kitchen', preparation_time INTEGER, display_order INTEGER DEFAULT 0, image_path TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE stock_items (id TEXT PRIMARY KEY, name TEXT NOT NULL, sku TEXT UNIQUE, unit TEXT NOT NULL, current_stock REAL NOT NULL DEFAULT 0, minimum_stock REAL NOT NULL DEFAULT 0, cost_per_unit REAL NOT NULL DEFAULT 0, supplier_id TEXT REFERENCES suppliers(id), expiry_date TEXT, storage_location TEXT, notes TEXT, is_active INTEGER DEFAULT 1, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE orders (id TEXT PRIMARY KEY, )" +
         order_number_declaration + R"(, order_type TEXT NOT NULL DEFAULT 'dine_in', status TEXT NOT NULL DEFAULT 'active', table_number TEXT, customer_name TEXT, customer_phone TEXT, subtotal REAL NOT NULL DEFAULT 0, tax_amount REAL NOT NULL DEFAULT 0, cgst_amount REAL NOT NULL DEFAULT 0, sgst_amount REAL NOT NULL DEFAULT 0, discount_amount REAL DEFAULT 0, discount_reason TEXT, offer_discount_amount REAL DEFAULT 0, offer_id TEXT, service_charge REAL DEFAULT 0, packaging_charge REAL DEFAULT 0, round_off REAL DEFAULT 0, grand_total REAL NOT NULL DEFAULT 0, notes TEXT, cancel_reason TEXT, created_by TEXT, synced INTEGER DEFAULT 0, synced_at TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP, CHECK (grand_total >= 0));
CREATE TABLE order_items (id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE, item_id TEXT NOT NULL REFERENCES menu_items(id), item_name TEXT NOT NULL, variant_id TEXT REFERENCES item_variants(id), variant_name TEXT, quantity INTEGER NOT NULL DEFAULT 1, unit_price REAL NOT NULL, tax_rate REAL NOT NULL, discount_percent REAL DEFAULT 0, discount_amount REAL DEFAULT 0, total_price REAL NOT NULL, notes TEXT, status TEXT DEFAULT 'pending', created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE kots (id TEXT PRIMARY KEY, order_id TEXT NOT NULL REFERENCES orders(id), kot_number TEXT NOT NULL, station TEXT NOT NULL, status TEXT DEFAULT 'pending', printed INTEGER DEFAULT 0, printed_at TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE kot_items (id TEXT PRIMARY KEY, kot_id TEXT NOT NULL REFERENCES kots(id), order_item_id TEXT NOT NULL REFERENCES order_items(id), item_name TEXT NOT NULL, variant_name TEXT, quantity INTEGER NOT NULL, notes TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE recipes (id TEXT PRIMARY KEY, menu_item_id TEXT NOT NULL REFERENCES menu_items(id) ON DELETE CASCADE, stock_item_id TEXT NOT NULL REFERENCES stock_items(id), quantity REAL NOT NULL, unit TEXT NOT NULL, notes TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE terminal_config (id INTEGER PRIMARY KEY DEFAULT 1, terminal_id TEXT NOT NULL UNIQUE, terminal_name TEXT, role TEXT NOT NULL DEFAULT 'client', primary_address TEXT, backup_address TEXT, websocket_port INTEGER DEFAULT 8765, rest_port INTEGER DEFAULT 8766, created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE z_reports (id TEXT PRIMARY KEY, report_date TEXT NOT NULL UNIQUE, opening_cash REAL NOT NULL DEFAULT 0, closing_cash REAL NOT NULL DEFAULT 0, total_orders INTEGER NOT NULL DEFAULT 0, completed_orders INTEGER NOT NULL DEFAULT 0, cancelled_orders INTEGER NOT NULL DEFAULT 0, void_count INTEGER NOT NULL DEFAULT 0, refund_count INTEGER NOT NULL DEFAULT 0, refund_amount REAL NOT NULL DEFAULT 0, gross_sales REAL NOT NULL DEFAULT 0, discount_total REAL NOT NULL DEFAULT 0, net_sales REAL NOT NULL DEFAULT 0, tax_total REAL NOT NULL DEFAULT 0, cgst_total REAL NOT NULL DEFAULT 0, sgst_total REAL NOT NULL DEFAULT 0, payment_breakdown TEXT, expected_cash REAL NOT NULL DEFAULT 0, declared_cash REAL, cash_variance REAL, status TEXT NOT NULL DEFAULT 'open', closed_by TEXT, closed_by_name TEXT, closed_at TEXT, notes TEXT, terminal_id TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);
CREATE TABLE z_report_tax_breakdown (id TEXT PRIMARY KEY, z_report_id TEXT NOT NULL REFERENCES z_reports(id), component_code TEXT NOT NULL, component_name TEXT NOT NULL, rate REAL NOT NULL DEFAULT 0, taxable_amount REAL NOT NULL DEFAULT 0, tax_amount REAL NOT NULL DEFAULT 0, display_order INTEGER DEFAULT 0, UNIQUE(z_report_id, component_code));

INSERT INTO settings (id, restaurant_name) VALUES (1, 'Spice Route');
INSERT INTO users (id, username, display_name, role, password_hash, created_at) VALUES
  ('u-asha', 'asha', 'Asha', 'owner', 'x', '2024-01-01 09:00:00'),
  ('u-ravi', 'ravi', 'Ravi', 'cashier', 'x', '2024-01-02 09:00:00'),
  ('u-old', 'root', 'Root', 'admin', 'x', '2023-12-01 09:00:00');
INSERT INTO categories (id, name, parent_id) VALUES ('c-liq', 'LIQUOR', NULL), ('c-rum', 'Rum', 'c-liq'),
  ('c-dark', 'Dark Rum', 'c-rum'), ('c-food', 'Food', NULL);
INSERT INTO menu_items (id, category_id, name, price, station) VALUES ('m-dal', 'c-food', 'Dal', 180, 'kitchen'),
  ('m-rum', 'c-rum', 'Rum peg', 150, 'bar');
INSERT INTO stock_items (id, name, sku, unit, current_stock) VALUES ('s-rum', 'Old Rum', 'liq-001', 'bottle', 6),
  ('s-dal', 'Lentils', 'DAL-1', 'kg', 20);
INSERT INTO orders (id, order_number, table_number, subtotal, grand_total, created_at) VALUES
  ('o-1', 'B001', 'T1', 180, 189, '2024-03-01 10:00:00'),
  ('o-2', 'B002', 'T2', 150, 157.5, '2024-03-01 11:00:00'),
  ('o-3', 'B003', 'T1', 330, 346.5, '2024-03-02 12:00:00');
INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price) VALUES
  ('oi-1', 'o-1', 'm-dal', 'Dal', 1, 180, 5, 180), ('oi-2', 'o-2', 'm-rum', 'Rum peg', 1, 150, 5, 150),
  ('oi-3', 'o-3', 'm-dal', 'Dal', 1, 180, 5, 180), ('oi-4', 'o-3', 'm-rum', 'Rum peg', 1, 150, 5, 150);
INSERT INTO kots (id, order_id, kot_number, station, status, created_at) VALUES
  ('k-1', 'o-1', 'K1', 'kitchen', 'completed', '2024-03-01 10:01:00'),
  ('k-2', 'o-2', 'K2', 'bar', 'pending', '2024-03-01 11:01:00'),
  ('k-3', 'o-3', 'K3', 'kitchen', 'pending', '2024-03-02 12:01:00');
INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity) VALUES
  ('ki-1', 'k-1', 'oi-1', 'Dal', 1), ('ki-2', 'k-2', 'oi-2', 'Rum peg', 1), ('ki-3', 'k-3', 'oi-3', 'Dal', 1);
INSERT INTO recipes (id, menu_item_id, stock_item_id, quantity, unit) VALUES ('r-1', 'm-dal', 's-dal', 0.1, 'kg'),
  ('r-2', 'm-rum', 's-rum', 0.04, 'bottle');
INSERT INTO terminal_config (id, terminal_id, role) VALUES (1, 'T7', 'primary');
INSERT INTO z_reports (id, report_date, declared_cash, status, terminal_id) VALUES
  ('z-1', '2024-03-01', 346.5, 'closed', NULL), ('z-2', '2024-03-02', 346.5, 'closed', 'T2');
INSERT INTO z_report_tax_breakdown (id, z_report_id, component_code, component_name, rate, tax_amount) VALUES
  ('zt-1', 'z-1', 'CGST', 'CGST', 2.5, 8.25), ('zt-2', 'z-2', 'CGST', 'CGST', 2.5, 8.25);
)";
}

}  // namespace tavolyn::testing
