#pragma once
// A year of a busy restaurant's orders before today, as the order and
// kitchen benchmarks seed it: 275 a day for 365 days (100,375 orders), each
// with two food lines and a drink (301,125 lines) and its two tax rows,
// numbered per day as the terminal numbers them.

#include "db/sqlite.hpp"

namespace tavolyn::commands {

inline constexpr int kDays = 365;
inline constexpr int kOrdersPerDay = 275;

inline db::DbResult<void> seed_year_of_orders(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 365 * 275 - 1) INSERT INTO n SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, subtotal, tax_amount, cgst_amount,
                        sgst_amount, grand_total, food_subtotal, business_date, terminal_id, created_at, updated_at)
    SELECT 'seed-' || i, 'T1-' || printf('%03d', i % 275 + 1),
           CASE i % 3 WHEN 0 THEN 'dine_in' WHEN 1 THEN 'takeaway' ELSE 'delivery' END, 'completed',
           CASE i % 3 WHEN 0 THEN 'T' || (i % 4 + 1) END, 690, 34.5, 17.25, 17.25, 725, 690,
           date('now', '-' || (i / 275 + 1) || ' days'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i / 275 + 1) || ' days', '+' || ((i % 275) * 3) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (i / 275 + 1) || ' days', '+' || ((i % 275) * 3) || ' minutes')
    FROM n;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'seed-' || i || '-' || k, 'seed-' || i, CASE k WHEN 0 THEN 'item-1' WHEN 1 THEN 'item-4' ELSE 'item-7' END,
           'Seeded', 1, 230, 5, 230, 'ready'
    FROM n, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, tax_amount,
                                     display_order)
    SELECT 'seed-' || i || '-' || c, 'seed-' || i, c, c, 2.5, 690, 17.25, CASE c WHEN 'CGST' THEN 1 ELSE 2 END
    FROM n, (SELECT 'CGST' AS c UNION ALL SELECT 'SGST');
    DROP TABLE n;
    COMMIT;
  )SQL");
}

// The kitchen of that year: one KOT per order with a KOT line per order line.
inline db::DbResult<void> seed_year_of_kots(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO kots (id, order_id, kot_number, station, status, printed, business_date, created_at)
    SELECT 'kot-' || substr(id, 6), id, 'K-T1-' || substr(id, 6), 'kitchen', 'served', 1, business_date, created_at
    FROM orders WHERE id LIKE 'seed-%';
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, status, created_at)
    SELECT 'kl-' || substr(oi.id, 6), 'kot-' || substr(oi.order_id, 6), oi.id, oi.item_name, oi.quantity, 'served',
           o.created_at
    FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE oi.id LIKE 'seed-%';
    COMMIT;
  )SQL");
}

// The till of that year as a restaurant takes it: each bill paid in cash (800
// handed over, 75 back), by card or by UPI in turn, every tenth split into
// 225 by UPI and 500 in cash (110,413 payments). Taken before payments
// named the terminal that took them, as an upgraded file holds them.
inline db::DbResult<void> seed_year_of_payments(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO payments (id, order_id, amount, payment_method, status, received_amount, change_amount, created_at)
    SELECT 'pay-' || substr(id, 6), id, CASE WHEN rowid % 10 = 0 THEN 500 ELSE grand_total END,
           CASE WHEN rowid % 10 = 0 THEN 'cash' WHEN rowid % 3 = 0 THEN 'cash' WHEN rowid % 3 = 1 THEN 'card'
                ELSE 'upi' END, 'completed',
           CASE WHEN rowid % 10 = 0 THEN 500 WHEN rowid % 3 = 0 THEN 800 END,
           CASE WHEN rowid % 10 = 0 THEN 0 WHEN rowid % 3 = 0 THEN 75 END, created_at
    FROM orders WHERE id LIKE 'seed-%';
    INSERT INTO payments (id, order_id, amount, payment_method, status, created_at)
    SELECT 'pay-split-' || substr(id, 6), id, grand_total - 500, 'upi', 'completed', created_at
    FROM orders WHERE id LIKE 'seed-%' AND rowid % 10 = 0;
    COMMIT;
  )SQL");
}

// The kitchen and the till of that year: the KOTs above, and one cash
// payment of each order's total.
inline db::DbResult<void> seed_year_of_kots_and_payments(db::Connection& conn) {
  TRY(seed_year_of_kots(conn));
  return conn.execute_batch(R"SQL(
    BEGIN;
    INSERT INTO payments (id, order_id, amount, payment_method, status, created_at)
    SELECT 'pay-' || substr(id, 6), id, grand_total, 'cash', 'completed', created_at FROM orders WHERE id LIKE 'seed-%';
    COMMIT;
  )SQL");
}

// A dinner service of today: 30 dine-in tickets in the works, started over
// the last hour on two stations (every third the bar's), three lines each;
// their orders are "live-0" to "live-29", their tickets "kot-live-" and the
// number.
inline db::DbResult<void> seed_dinner_service(db::Connection& conn) {
  return conn.execute_batch(R"SQL(
    BEGIN;
    CREATE TEMP TABLE live(i INTEGER PRIMARY KEY);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 29) INSERT INTO live SELECT i FROM c;
    INSERT INTO orders (id, order_number, order_type, status, table_number, business_date, terminal_id, created_at,
                        updated_at)
    SELECT 'live-' || i, 'T1-L' || i, 'dine_in', 'active', 'T' || (i % 12 + 1), date('now'), 'T1',
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes'),
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes')
    FROM live;
    INSERT INTO order_items (id, order_id, item_id, item_name, quantity, unit_price, tax_rate, total_price, status)
    SELECT 'live-' || i || '-' || k, 'live-' || i, 'item-1', 'Paneer Butter Masala', 2, 230, 5, 460, 'sent_to_kitchen'
    FROM live, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2);
    INSERT INTO kots (id, order_id, kot_number, station, status, business_date, created_at)
    SELECT 'kot-live-' || i, 'live-' || i, 'K-T1-L' || i, CASE i % 3 WHEN 0 THEN 'bar' ELSE 'kitchen' END,
           CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'acknowledged' WHEN 2 THEN 'preparing' ELSE 'ready' END,
           date('now'), strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', '-' || (60 - i) || ' minutes')
    FROM live;
    INSERT INTO kot_items (id, kot_id, order_item_id, item_name, quantity, notes, status, created_at)
    SELECT 'ki-' || oi.id, 'kot-' || oi.order_id, oi.id, oi.item_name, 2, 'Less spicy', 'pending', o.created_at
    FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE o.id LIKE 'live-%';
    DROP TABLE live;
    COMMIT;
  )SQL");
}

}  // namespace tavolyn::commands
