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
// - Net sales: gross less tax, VAT and discounts (net_sales below), which is
//   what the bills held before their tax.
//
// `o` is the prefix of the orders row's columns as a string literal ("o."
// or ""). `line` is what the order's lines took off: TAVOLYN_LINE_DISCOUNTS(o)
// itself, or a column of a subquery that holds it, so that a statement that
// sums several of these figures reads an order's lines once.

#define TAVOLYN_SETTLED(o) o "status IN ('completed', 'paid')"
#define TAVOLYN_LINE_DISCOUNTS(o) \
  "(SELECT COALESCE(SUM(li.discount_amount), 0) FROM order_items li WHERE li.order_id = " o "id)"
#define TAVOLYN_SALE_GROSS(o, line)                                                                   \
  "(" o "subtotal + " line " + COALESCE(" o "service_charge, 0) + COALESCE(" o "packaging_charge, 0) + " \
  "COALESCE(" o "tax_amount, 0) + COALESCE(" o "vat_amount, 0) + COALESCE(" o "round_off, 0))"
#define TAVOLYN_SALE_MANUAL_DISCOUNT(o, line) "(COALESCE(" o "discount_amount, 0) + " line ")"
#define TAVOLYN_SALE_OFFER_DISCOUNT(o) "COALESCE(" o "offer_discount_amount, 0)"
#define TAVOLYN_SALE_DISCOUNT(o, line) \
  "(" TAVOLYN_SALE_MANUAL_DISCOUNT(o, line) " + " TAVOLYN_SALE_OFFER_DISCOUNT(o) ")"

namespace tavolyn::reports {

// Net sales of a day's (or a range's) sums of the figures above.
constexpr double net_sales(double gross, double tax, double vat, double discounts) {
  return gross - tax - vat - discounts;
}

}  // namespace tavolyn::reports
