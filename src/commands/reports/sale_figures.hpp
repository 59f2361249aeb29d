#pragma once
// What one settled order adds to the money figures of its day. The Z, the
// day end, the consolidated Z, the dashboard and the reports (on screen, on
// paper, and in the figures kept per day, report_figures.hpp) all sum these
// expressions and no other, so that for any day they agree to the paisa.
//
// An order's subtotal is the sum of its lines after the lines' own
// discounts and comps, and before the bill's and the offers' discounts.
// - Gross sales: what the guest was charged before any discount came off:
//   the subtotal with the lines' discounts added back, the service and
//   packaging charges, tax, VAT and round-off. A NULL part counts as 0, but
//   a NULL subtotal leaves the order out of the gross.
// - Manual discounts: the bill's discount and the lines' discounts and comps;
//   offer discounts: the offers'; discounts: both.
// - Payments per mode: the completed payments of the settled orders, summed
//   by their method (a split bill's parts each under its own).
// - Net sales: gross less tax, VAT and discounts (net_sales below), which is
//   what the bills held before their tax.
// - Taxable value: what the tax came on. The bill's and the offers'
//   discounts are shared by the lines' values (the order's tax calculator
//   takes the same share off its food and its liquor), so each line is
//   taxed on its value before tax times the part of the subtotal the
//   discounts left (TAVOLYN_SALE_KEPT_SHARE); the service and packaging
//   charges are taxed whole. The GST taxable value of an order is its food
//   so kept plus the charges, its VAT taxable value its liquor so kept.
//   Tax per rate is each rate's taxable value times the rate (tax_report.cpp
//   sums the lines below), and for every order of one rate it is the
//   order's own tax.
//
// `o` is the prefix of the orders row's columns as a string literal ("o."
// or ""). `line` is what the order's lines took off: TAVOLYN_LINE_DISCOUNTS(o)
// itself, or a column of a subquery that holds it, so that a statement that
// sums several of these figures reads an order's lines once.

#include <algorithm>
#include <string>
#include <string_view>

#include "records/orders/sale_sums.hpp"
#include "records/payments/taken_payments.hpp"
#include "tax/by_rate.hpp"

// The bill's and the offers' discounts leave this part of each line's value
// to tax (the lines' own discounts are already out of their totals).
#define TAVOLYN_SALE_KEPT_SHARE(o)                                                                       \
  "(CASE WHEN " o "subtotal > 0 THEN MAX(0, 1 - (" TAVOLYN_SALE_MANUAL_DISCOUNT(o, "0") " + "           \
  TAVOLYN_SALE_OFFER_DISCOUNT(o) ") / " o "subtotal) ELSE 1 END)"
#define TAVOLYN_SALE_CHARGES(o) "(COALESCE(" o "service_charge, 0) + COALESCE(" o "packaging_charge, 0))"
// An order's subtotal is its food and its liquor, both before tax, also
// where prices include it.
#define TAVOLYN_SALE_FOOD(o) "(" o "subtotal - COALESCE(" o "liquor_subtotal, 0))"
#define TAVOLYN_SALE_GST_TAXABLE(o) \
  "(" TAVOLYN_SALE_FOOD(o) " * " TAVOLYN_SALE_KEPT_SHARE(o) " + " TAVOLYN_SALE_CHARGES(o) ")"
#define TAVOLYN_SALE_VAT_TAXABLE(o) "(COALESCE(" o "liquor_subtotal, 0) * " TAVOLYN_SALE_KEPT_SHARE(o) ")"
// An order billed without any tax, whose value no tax came on.
#define TAVOLYN_SALE_UNTAXED(o) "(COALESCE(" o "tax_amount, 0) = 0 AND COALESCE(" o "vat_amount, 0) = 0)"
// Food, liquor and charges: what every tax of the order came on.
#define TAVOLYN_SALE_TAXABLE(o) "(" o "subtotal * " TAVOLYN_SALE_KEPT_SHARE(o) " + " TAVOLYN_SALE_CHARGES(o) ")"
// One line `oi` of the order `o`: its value before tax (with tax-inclusive
// prices, `inclusive` = 1, its total less what its own stored rate put in)
// times the order's kept share. `o` may be a row that carries the order's
// subtotal and discounts.
#define TAVOLYN_LINE_VALUE(inclusive) \
  "(CASE WHEN " inclusive " = 1 THEN oi.total_price / (1 + oi.tax_rate / 100.0) ELSE oi.total_price END)"
#define TAVOLYN_LINE_TAXABLE(o, inclusive) TAVOLYN_LINE_VALUE(inclusive) " * " TAVOLYN_SALE_KEPT_SHARE(o)

namespace tavolyn::reports {

// TAVOLYN_SALE_KEPT_SHARE of an order whose columns were read as doubles
// (NULL as 0), step for step, so that lines summed in C++ give the same
// doubles as the statements.
constexpr double kept_share(double subtotal, double bill_discount, double offer_discount) {
  return tax::kept_share(subtotal, bill_discount, offer_discount);
}

// TAVOLYN_LINE_DISCOUNTS and TAVOLYN_LIQUOR_LINE_DISCOUNTS of many orders at
// once: a statement of the rows (order_id, line_discount,
// liquor_line_discount) of the orders that `orders_where` (a condition on
// `o`) names and that have a discounted line. Joined to those orders, it
// reads each discounted line once, where the two subqueries, inside a
// subquery that SQLite flattens into the sums over it, run again for every
// figure that names them (seven times an order in the Z's sums).
inline std::string line_discounts_by_order(std::string_view orders_where) {
  return "SELECT li.order_id, SUM(li.discount_amount) AS line_discount, "
         "SUM(CASE WHEN li.is_liquor = 1 THEN li.discount_amount ELSE 0 END) AS liquor_line_discount "
         "FROM orders o CROSS JOIN order_items li INDEXED BY idx_order_items_discounted ON li.order_id = o.id "
         "AND li.discount_amount != 0 WHERE " +
         std::string(orders_where) + " GROUP BY li.order_id";
}

// Net sales of a day's (or a range's) sums of the figures above.
constexpr double net_sales(double gross, double tax, double vat, double discounts) {
  return gross - tax - vat - discounts;
}

}  // namespace tavolyn::reports
