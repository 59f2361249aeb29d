/*
 * Judges whether an order's stored figures agree with each other: its total with its lines, its
 * payments with its status, and its tax rows with its bill. The plain functions compare values
 * handed to them and return a text or nothing; check_settled and held_bill_fault fetch the stored
 * values and pass them on. Amounts are compared as whole paise, so float noise does not raise a
 * fault.
 */
#include "records/orders/order_rules.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "models/row.hpp"
#include "records/money.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::orders {
namespace {

// Rates are compared as integers: 2.5 becomes 250, and 9 and 9.004 both become 900 and count as
// equal.
std::int64_t hundredths(double rate) { return static_cast<std::int64_t>(std::llround(rate * 100)); }

std::string rate_text(double rate) {
  // The text has two decimals, so the zeros stop at the point at the latest: 10.00 shrinks to
  // "10." and then to "10", and 2.50 to "2.5".
  std::string text = commands::money_text(rate);
  while (text.ends_with('0')) text.pop_back();
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> bill_fault(double grand_total, double billed) {
  // Compares rounded integers, since two sums of the same lines can differ in their last binary
  // digits.
  if (commands::to_paise(billed) == commands::to_paise(grand_total)) return std::nullopt;
  return "grandTotal " + commands::money_text(grand_total) + " is not the bill of its lines (" +
         commands::money_text(billed) + ")";
}

bool settled_status(std::string_view status) { return status == "paid" || status == "completed"; }

std::optional<std::string> settled_fault(std::string_view status, double grand_total, double completed_paid) {
  if (!settled_status(status)) return std::nullopt;
  // Paying more than the bill is no fault; only a shortfall of at least one paisa is.
  if (commands::to_paise(completed_paid) >= commands::to_paise(grand_total)) return std::nullopt;
  return std::string(kSettledRule) + ": it is " + std::string(status) + " with " +
         commands::money_text(completed_paid) + " of " + commands::money_text(grand_total);
}

std::optional<std::string> line_gone_fault(std::string_view line_id, bool with_its_cancellation) {
  if (with_its_cancellation) return std::nullopt;
  return std::string(kLineGoesRule) + ": line " + std::string(line_id) + " went with none";
}

std::optional<std::string> settled_lines_fault(std::string_view status, std::int64_t lines) {
  if (!settled_status(status) || lines > 0) return std::nullopt;
  return std::string(kSettledLinesRule) + ": it is " + std::string(status) + " with no line";
}

namespace {

// The figures settled_fault needs, read by one statement so that they belong to the same moment.
struct SettledFigures {
  std::string status;
  double grand_total = 0;
  double paid = 0;
};
constexpr auto json_record(std::type_identity<SettledFigures>) {
  using R = SettledFigures;
  return json::record<R>("SettledFigures", models::column("status", &R::status),
                         models::column("grand_total", &R::grand_total), models::column("paid", &R::paid));
}

}  // namespace

Status check_settled(db::Connection& conn, std::string_view order_id) {
  // Only completed payments are summed, and an order with none counts as paid 0. An order id that
  // is not stored ends as the query's error, not as a settled order.
  auto figures = conn.query_row(
      "SELECT COALESCE(status, '') AS status, COALESCE(grand_total, 0) AS grand_total, (SELECT COALESCE(SUM(amount), "
      "0) FROM payments p WHERE p.order_id = orders.id AND p.status = 'completed') AS paid FROM orders WHERE id = ?1",
      models::RowReader<SettledFigures>{}, order_id);
  if (!figures) return err(figures.error().text());
  if (auto fault = settled_fault(figures->status, figures->grand_total, figures->paid)) {
    return err("Order " + std::string(order_id) + ": " + *fault);
  }
  return {};
}

std::optional<std::string> tax_rows_fault(std::span<const tax::TaxComponent> billed, std::span<const HeldTaxRow> held) {
  const auto fault = [](const std::string& why) { return std::string(kTaxRowsRule) + ": " + why; };
  // Marks held rows already paired with a billed component, so that two components of the same
  // code need two held rows.
  std::vector<bool> matched(held.size(), false);
  for (const auto& c : billed) {
    const auto at = std::find_if(held.begin(), held.end(), [&](const HeldTaxRow& h) {
      return !matched[static_cast<std::size_t>(&h - held.data())] && h.component_code == c.component_code;
    });
    // A component with no row of its own is worded as if 0.00 were held, the same form as a wrong
    // amount.
    if (at == held.end()) {
      return fault(c.component_code + " 0.00 is not the " + commands::money_text(c.tax_amount) + " of its bill");
    }
    matched[static_cast<std::size_t>(at - held.begin())] = true;
    // Tax is compared before the taxable amount and the rate, and the first difference found is
    // the one reported.
    if (commands::to_paise(at->tax_amount) != commands::to_paise(c.tax_amount)) {
      return fault(c.component_code + " " + commands::money_text(at->tax_amount) + " is not the " +
                   commands::money_text(c.tax_amount) + " of its bill");
    }
    if (commands::to_paise(at->taxable_amount) != commands::to_paise(c.taxable_amount)) {
      return fault(c.component_code + " taxable " + commands::money_text(at->taxable_amount) + " is not the " +
                   commands::money_text(c.taxable_amount) + " of its bill");
    }
    if (hundredths(at->rate) != hundredths(c.rate)) {
      return fault(c.component_code + " rate " + rate_text(at->rate) + "% is not the " + rate_text(c.rate) +
                   "% of its bill");
    }
  }
  // What no billed component claimed is surplus, a second row of a billed code included.
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (matched[i]) continue;
    return fault(held[i].component_code + " " + commands::money_text(held[i].tax_amount) + " is none of its bill's");
  }
  return std::nullopt;
}

// The stored row read as the rule compares it (by ADL, beside its type).
constexpr auto json_record(std::type_identity<HeldTaxRow>) {
  using R = HeldTaxRow;
  return json::record<R>("HeldTaxRow", models::column("component_code", &R::component_code),
                         models::column("rate", &R::rate), models::column("taxable_amount", &R::taxable_amount),
                         models::column("tax_amount", &R::tax_amount));
}

Result<std::optional<std::string>> held_bill_fault(db::Connection& conn, std::string_view order_id) {
  auto grand_total = conn.query_one<double>("SELECT COALESCE(grand_total, 0) FROM orders WHERE id = ?1", order_id);
  if (!grand_total) return err(grand_total.error().text());
  const Bill bill = TRY(bill_of_lines_in_tx(conn, order_id));
  // The tax rows are compared only once the total agrees, so a wrong total is reported alone.
  if (auto fault = bill_fault(*grand_total, bill.grand_total)) return fault;
  auto held = conn.query_map(
      "SELECT component_code, rate, taxable_amount, tax_amount FROM order_tax_breakdown WHERE order_id = ?1 "
      "ORDER BY component_code",
      models::RowReader<HeldTaxRow>{}, order_id);
  if (!held) return err(held.error().text());
  return tax_rows_fault(bill.tax_rows, *held);
}

}  // namespace tavolyn::orders
