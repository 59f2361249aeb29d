#pragma once
// The gross and the discounts of one settled order, as SQL text: the sums
// that a day's figures (commands/reports/sale_figures.hpp, where what each
// means is set out) and a shift's (commands/payments/shifts.cpp) both take,
// so that a shift's slip and its day's Z count an order alike. Kept beneath
// the command tiers, as the payments family, which closes a shift, sits
// below the reports.
//
// `o` is the prefix of the orders row's columns as a string literal ("o."
// or ""). `line` is what the order's lines took off: TAVOLYN_LINE_DISCOUNTS(o)
// itself, or a column of a subquery that holds it.

// The lines without a discount add nothing to it, and are not read: named
// through the index of the discounted lines, which the planner would pass
// over for that of every line where it holds few lines or none (its
// statistics then say nothing of it).
#define TAVOLYN_LINE_DISCOUNTS(o)                                                                      \
  "(SELECT COALESCE(SUM(li.discount_amount), 0) FROM order_items li INDEXED BY idx_order_items_discounted " \
  "WHERE li.order_id = " o "id AND li.discount_amount != 0)"
// The part of those that the liquor lines took off.
#define TAVOLYN_LIQUOR_LINE_DISCOUNTS(o)                                                               \
  "(SELECT COALESCE(SUM(li.discount_amount), 0) FROM order_items li INDEXED BY idx_order_items_discounted " \
  "WHERE li.order_id = " o "id AND li.discount_amount != 0 AND li.is_liquor = 1)"
#define TAVOLYN_SALE_GROSS(o, line)                                                                   \
  "(" o "subtotal + " line " + COALESCE(" o "service_charge, 0) + COALESCE(" o "packaging_charge, 0) + " \
  "COALESCE(" o "tax_amount, 0) + COALESCE(" o "vat_amount, 0) + COALESCE(" o "round_off, 0))"
#define TAVOLYN_SALE_MANUAL_DISCOUNT(o, line) "(COALESCE(" o "discount_amount, 0) + " line ")"
#define TAVOLYN_SALE_OFFER_DISCOUNT(o) "COALESCE(" o "offer_discount_amount, 0)"
#define TAVOLYN_SALE_DISCOUNT(o, line) \
  "(" TAVOLYN_SALE_MANUAL_DISCOUNT(o, line) " + " TAVOLYN_SALE_OFFER_DISCOUNT(o) ")"
