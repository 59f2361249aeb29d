#include "commands/reports/tax_day_figures.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/reports/figure_sums.hpp"
#include "commands/reports/sale_figures.hpp"
#include "db/sql_round.hpp"
#include "tax/by_rate.hpp"

namespace tavolyn::reports::figures {
namespace {

// The kinds of a day's tax rows (tax_day_figures.hpp).
enum class TaxKind : std::uint8_t { b2cs, rate };

// The columns of a line read (tax_day_figures.hpp).
enum Column : int {
  kOrder, kDay, kCharges, kNoGstin, kRate, kLineValue, kItem, kLineCode, kQuantity, kSubtotal, kBillDiscount,
  kOfferDiscount, kInvoiceDay
};

// An effective rate, which SQL keeps as it came: a whole number where the
// aggregator rule made it 0, the line's stored double otherwise.
struct Rate {
  double value = 0;
  bool whole = false;
  int bind(sqlite3_stmt* insert, int index) const {
    return whole ? sqlite3_bind_int64(insert, index, static_cast<std::int64_t>(value))
                 : sqlite3_bind_double(insert, index, value);
  }
};

// A line, its item and stored code named by their place among the texts read.
struct Line {
  std::uint32_t order = 0;
  std::int32_t item = 0;
  std::int32_t code = -1;  // -1: none stored
  Rate rate;
  double taxable = 0;
  SqlSum quantity;
};

struct Order {
  std::uint32_t day = 0;
  std::uint32_t invoice_day = 0;  // among the days' texts too
  double charges = 0;
  bool no_gstin = false;
  // Its lines: lines[first, first + count).
  std::size_t first = 0;
  std::size_t count = 0;
  std::int32_t invoice = -1;  // its place among the invoices to a GSTIN, if it is one
};

// What GSTR-1 lists of an invoice to a registered buyer.
struct Invoice {
  std::string number;
  std::string gstin;
  double value = 0;
  std::string date;
};

struct DayLines {
  Texts days;
  Texts items;
  Texts codes;
  std::vector<Order> orders;
  std::vector<Line> lines;  // each order's together, in the order read
  std::vector<Invoice> invoices;
};


// What a read of the lines takes: every column, or only those that the
// per-rate rows of every sale are made of (the order, its day, charges and
// share, the line's rate and value), with no invoices and no menu.
enum class LineColumns : std::uint8_t { all, rates };

db::DbResult<DayLines> read_lines(db::Connection& conn, const FigureSettings& settings, const std::string& days_json,
                                  const RatedQuery& lines, LineColumns columns, const char* invoices) {
  const bool all = columns == LineColumns::all;
  auto read = TRY(conn.prepare_cached(lines.pick(settings.aggregator_rule)));
  TRY(read.bind_all(nullptr, nullptr, settings.prices_include_tax, days_json));
  DayLines out;
  // Every column: the orders by their ids, which the invoices are matched
  // to. The rates alone: each run of an order's lines is an order of its own
  // while they are read, named by its row (no text to keep and hash per
  // order), and runs of one order are joined after.
  std::unordered_map<std::string, std::uint32_t> order_of;
  std::string last_order;
  std::vector<std::int64_t> order_rows;  // per order read, the rates alone
  std::uint32_t current = 0;
  double share = 1;  // the current order's kept share
  bool apart = false;  // an order's lines came apart
  sqlite3_stmt* row = read.raw();
  while (TRY(read.step())) {
    std::string_view order;
    std::int64_t order_row = 0;
    bool next = out.orders.empty();
    if (all) {
      order = view_of(row, kOrder);
      next = next || order != last_order;
    } else {
      order_row = sqlite3_column_int64(row, kOrder);
      next = next || order_row != order_rows.back();
    }
    if (next) {
      const auto place = static_cast<std::uint32_t>(out.orders.size());
      bool made = true;
      if (all) {
        auto [at, fresh] = order_of.try_emplace(std::string(order), place);
        made = fresh;
        current = at->second;
        last_order = order;
      } else {
        order_rows.push_back(order_row);
        current = place;
      }
      if (made) {
        const auto day = static_cast<std::uint32_t>(out.days.place_of(view_of(row, kDay)));
        const auto invoice_day = static_cast<std::uint32_t>(out.days.place_of(view_of(row, kInvoiceDay)));
        out.orders.push_back({day, invoice_day, sqlite3_column_double(row, kCharges),
                              all && sqlite3_column_int64(row, kNoGstin) != 0});
      } else {
        apart = true;
      }
      share = kept_share(sqlite3_column_double(row, kSubtotal), sqlite3_column_double(row, kBillDiscount),
                         sqlite3_column_double(row, kOfferDiscount));
    }
    Line line;
    line.order = current;
    if (all) {
      line.item = out.items.place_of(view_of(row, kItem));
      if (sqlite3_column_type(row, kLineCode) != SQLITE_NULL) line.code = out.codes.place_of(view_of(row, kLineCode));
      line.quantity = SqlSum::of(row, kQuantity);
    }
    line.rate = {sqlite3_column_double(row, kRate), sqlite3_column_type(row, kRate) == SQLITE_INTEGER};
    line.taxable = sqlite3_column_double(row, kLineValue) * share;
    out.lines.push_back(line);
  }
  // The rates alone: a later run of an order's lines goes to its first,
  // which keeps them all, as the orders by id do; the later one keeps none.
  if (!all) {
    std::vector<std::uint32_t> by_row(order_rows.size());
    std::iota(by_row.begin(), by_row.end(), 0U);
    std::stable_sort(by_row.begin(), by_row.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return order_rows[a] < order_rows[b]; });
    std::vector<std::uint32_t> first_of(order_rows.size());
    std::iota(first_of.begin(), first_of.end(), 0U);
    for (std::size_t k = 1; k < by_row.size(); ++k) {
      if (order_rows[by_row[k]] != order_rows[by_row[k - 1]]) continue;
      first_of[by_row[k]] = first_of[by_row[k - 1]];
      apart = true;
    }
    if (apart) {
      for (Line& line : out.lines) line.order = first_of[line.order];
    }
  }
  // The plan reads each order's lines together; any other keeps their order within each.
  if (apart) {
    std::stable_sort(out.lines.begin(), out.lines.end(), [](const Line& a, const Line& b) { return a.order < b.order; });
  }
  for (std::size_t i = 0; i < out.lines.size(); ++i) {
    Order& order = out.orders[out.lines[i].order];
    if (order.count++ == 0) order.first = i;
  }
  if (!all) return out;
  auto registered = TRY(conn.prepare_cached(invoices));
  TRY(registered.bind_all(nullptr, nullptr, nullptr, days_json));
  while (TRY(registered.step())) {
    const auto order = order_of.find(std::string(view_of(registered.raw(), 0)));
    if (order == order_of.end()) continue;  // no line of its counts
    out.orders[order->second].invoice = static_cast<std::int32_t>(out.invoices.size());
    out.invoices.push_back({std::string(view_of(registered.raw(), 1)), std::string(view_of(registered.raw(), 2)),
                            sqlite3_column_double(registered.raw(), 3), std::string(view_of(registered.raw(), 4))});
  }
  return out;
}

// An order's lines.
std::span<const Line> lines_of(const DayLines& read, const Order& order) {
  return std::span<const Line>(read.lines).subspan(order.first, order.count);
}

// A group's tax as the statements round it: an order's groups taxed
// together (tax/by_rate.hpp), each group's tax to the paisa, adding up to the
// order's tax rounded once; CGST half of each, adding up to half of that;
// SGST the rest.
struct Taxed {
  double total_tax;
  double cgst;
  double sgst;
};
// `groups` by rate, ascending, with their taxable values.
std::vector<Taxed> taxed_together(std::vector<tax::RateTax>& groups) {
  const double total = tax::whole_tax(std::span<const tax::RateTax>(groups), db::sql_round_2);
  tax::split_by_rate(std::span<tax::RateTax>(groups), total, db::sql_round_2(total / 2.0), db::sql_round_2);
  std::vector<Taxed> out;
  out.reserve(groups.size());
  for (const auto& g : groups) out.push_back({g.tax, g.cgst, g.sgst});
  return out;
}

// What a kept row adds up: the taxable value and its taxes.
struct TaxSums {
  double taxable = 0, cgst = 0, sgst = 0, total_tax = 0;
  void add(double taxable_value, const Taxed& tax) {
    taxable += taxable_value;
    cgst += tax.cgst;
    sgst += tax.sgst;
    total_tax += tax.total_tax;
  }
  // Bound in that order from column `first` on.
  void bind(sqlite3_stmt* insert, int first) const {
    sqlite3_bind_double(insert, first, taxable);
    sqlite3_bind_double(insert, first + 1, cgst);
    sqlite3_bind_double(insert, first + 2, sgst);
    sqlite3_bind_double(insert, first + 3, total_tax);
  }
};

// A group's or a line's taxable value with its share, by taxable value, of
// the charges of its order, whose groups or lines counted add to `order_taxable`.
double with_share(double taxable, double order_taxable, double charges) {
  return order_taxable > 0 ? taxable + taxable / order_taxable * charges : taxable;
}

// A kept tax row's first columns: its day, kind and variant.
void bind_row_of(sqlite3_stmt* insert, const std::string& day, const char* kind, std::int64_t variant) {
  bind_text(insert, 1, day);
  bind_text(insert, 2, kind);
  sqlite3_bind_int64(insert, 3, variant);
}

// An order's lines per rate, in the order of the rates (for b2cs only those
// above 0), as the statements group them: each line added in turn, then the
// groups ordered, which gives their taxable total.
using RateGroup = std::pair<Rate, double>;  // the rate, its lines' taxable value
void add_to_group(std::vector<RateGroup>& groups, const Rate& rate, double taxable) {
  auto group = std::find_if(groups.begin(), groups.end(), [&](const RateGroup& g) { return g.first.value == rate.value; });
  if (group == groups.end()) {
    groups.emplace_back(rate, taxable);
  } else {
    group->second += taxable;
  }
}
double ordered_groups(std::vector<RateGroup>& groups) {
  std::sort(groups.begin(), groups.end(),
            [](const RateGroup& a, const RateGroup& b) { return a.first.value < b.first.value; });
  double order_taxable = 0;
  for (const RateGroup& g : groups) order_taxable += g.second;
  return order_taxable;
}
double group_by_rate(const DayLines& read, const Order& order, TaxKind kind, std::vector<RateGroup>& groups) {
  groups.clear();
  for (const Line& line : lines_of(read, order)) {
    if (kind == TaxKind::b2cs && !(line.rate.value > 0)) continue;
    add_to_group(groups, line.rate, line.taxable);
  }
  return ordered_groups(groups);
}

// An order's groups with their shares of its charges, taxed together.
std::vector<tax::RateTax> shared_groups(const std::vector<RateGroup>& groups, double order_taxable, double charges) {
  std::vector<tax::RateTax> out;
  out.reserve(groups.size());
  for (const auto& [rate, group_taxable] : groups) {
    out.push_back({rate.value, with_share(group_taxable, order_taxable, charges)});
  }
  return out;
}

// Per day, invoice date and rate: each order's lines at one rate are a
// group, the orders added in turn.
class RateRows {
 public:
  void add(std::uint32_t day, std::uint32_t invoice_day, double charges, const std::vector<RateGroup>& groups,
           double order_taxable) {
    auto shared = shared_groups(groups, order_taxable, charges);
    const auto taxes = taxed_together(shared);
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const Rate& rate = groups[i].first;
      auto [at, made] = rows_.try_emplace({day, invoice_day, rate.value});
      Row& row = at->second;
      if (made) row.rate = rate;
      row.sums.add(shared[i].taxable, taxes[i]);
      ++row.orders;
    }
  }

  db::DbResult<void> insert(db::Connection& conn, const Texts& days, TaxKind kind, std::int64_t variant) const {
    auto insert = TRY(conn.prepare_cached(
        "INSERT INTO report_day_tax_rates (business_date, kind, variant, tax_rate, taxable, cgst, sgst, total_tax, "
        "order_count, invoice_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    sqlite3_stmt* s = insert.raw();
    const char* name = kind == TaxKind::b2cs ? "b2cs" : "rate";
    for (const auto& [key, row] : rows_) {
      const auto& [day, invoice_day, rate] = key;
      bind_row_of(s, days[static_cast<std::int32_t>(day)], name, variant);
      row.rate.bind(s, 4);
      row.sums.bind(s, 5);
      sqlite3_bind_int64(s, 9, row.orders);
      bind_text(s, 10, days[static_cast<std::int32_t>(invoice_day)]);
      TRY(insert.step());
      TRY(insert.reset());
    }
    return {};
  }

 private:
  struct Row {
    Rate rate;
    TaxSums sums;
    std::int64_t orders = 0;
  };
  std::map<std::tuple<std::uint32_t, std::uint32_t, double>, Row> rows_;
};

db::DbResult<void> keep_rates(db::Connection& conn, const DayLines& read, TaxKind kind, std::int64_t variant) {
  RateRows rows;
  std::vector<RateGroup> groups;
  for (const Order& order : read.orders) {
    if (kind == TaxKind::b2cs && !order.no_gstin) continue;
    const double order_taxable = group_by_rate(read, order, kind, groups);
    rows.add(order.day, order.invoice_day, order.charges, groups, order_taxable);
  }
  return rows.insert(conn, read.days, kind, variant);
}

// Per day, invoice date, supply (whether the buyer names no GSTIN), item,
// line code and rate. The HSN rows summarise
// the invoices: each order's lines at one rate are a group taxed as its invoice
// row is (a walk-in bill's charges shared by its taxed lines alone, as in
// B2CS, any other's by all of them, as in B2B), and each line takes the part
// of its group's taxable value and taxes that its value is of the group's.
// The parts are kept unrounded: a report rounds the codes' sums so that each
// rate's add up to its invoices' (apportion_hsn_rows).
db::DbResult<void> keep_hsn(db::Connection& conn, const DayLines& read, std::int64_t variant) {
  // day, invoice date, walk-in, item, code, rate
  using Key = std::tuple<std::uint32_t, std::uint32_t, bool, std::int32_t, std::int32_t, double>;
  struct Row {
    Rate rate;
    SqlSum quantity;
    TaxSums sums;
  };
  std::map<Key, Row> rows;
  struct Group {
    double value = 0;    // its lines' taxable value
    double taxable = 0;  // with its share of the charges
    Taxed tax{0, 0, 0};
  };
  std::vector<RateGroup> groups;
  std::vector<Group> taxed_groups;
  for (const Order& order : read.orders) {
    groups.clear();
    for (const Line& line : lines_of(read, order)) add_to_group(groups, line.rate, line.taxable);
    ordered_groups(groups);
    const bool taxed_lines_share =
        order.no_gstin && std::any_of(groups.begin(), groups.end(), [](const RateGroup& g) { return g.first.value > 0; });
    const auto shares = [&](const RateGroup& g) { return !taxed_lines_share || g.first.value > 0; };
    double order_taxable = 0;
    for (const RateGroup& g : groups) {
      if (shares(g)) order_taxable += g.second;
    }
    std::vector<tax::RateTax> shared;
    for (const RateGroup& g : groups) {
      shared.push_back({g.first.value, shares(g) ? with_share(g.second, order_taxable, order.charges) : g.second});
    }
    const auto taxes = taxed_together(shared);
    taxed_groups.clear();
    for (std::size_t i = 0; i < groups.size(); ++i) {
      taxed_groups.push_back({groups[i].second, shared[i].taxable, taxes[i]});
    }
    for (const Line& line : lines_of(read, order)) {
      const auto at = std::find_if(groups.begin(), groups.end(),
                                   [&](const RateGroup& g) { return g.first.value == line.rate.value; });
      const Group& group = taxed_groups[static_cast<std::size_t>(at - groups.begin())];
      const double part = group.value > 0 ? line.taxable / group.value : 0;
      auto [row_at, made] =
          rows.try_emplace(Key{order.day, order.invoice_day, order.no_gstin, line.item, line.code, line.rate.value});
      Row& row = row_at->second;
      if (made) row.rate = line.rate;
      row.quantity.add(line.quantity);
      if (row.quantity.overflow) return err(sum_overflow());
      row.sums.add(group.taxable * part,
                   {group.tax.total_tax * part, group.tax.cgst * part, group.tax.sgst * part});
    }
  }
  auto insert = TRY(conn.prepare_cached(
      "INSERT INTO report_day_hsn (business_date, kind, variant, item_id, line_hsn, tax_rate, quantity, taxable, "
      "cgst, sgst, total_tax, invoice_date, walk_in) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"));
  sqlite3_stmt* s = insert.raw();
  for (const auto& [key, row] : rows) {
    const auto& [day, invoice_day, walk_in, item_place, code_place, rate] = key;
    bind_row_of(s, read.days[static_cast<std::int32_t>(day)], "gstr1", variant);
    bind_text(s, 12, read.days[static_cast<std::int32_t>(invoice_day)]);
    sqlite3_bind_int64(s, 13, walk_in ? 1 : 0);
    bind_text(s, 4, read.items[item_place]);
    if (code_place >= 0) {
      bind_text(s, 5, read.codes[code_place]);
    } else {
      sqlite3_bind_null(s, 5);
    }
    row.rate.bind(s, 6);
    row.quantity.bind(s, 7);
    row.sums.bind(s, 8);
    TRY(insert.step());
    TRY(insert.reset());
  }
  return {};
}

// One row per invoice to a GSTIN and rate: its group, taxed as the per-rate rows are.
db::DbResult<void> keep_invoices(db::Connection& conn, const DayLines& read, std::int64_t variant) {
  auto insert = TRY(conn.prepare_cached(
      "INSERT INTO report_day_b2b (business_date, variant, customer_gstin, order_number, tax_rate, taxable, cgst, "
      "sgst, inv_value, invoice_date) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
  sqlite3_stmt* s = insert.raw();
  std::vector<RateGroup> groups;
  for (const Order& order : read.orders) {
    if (order.invoice < 0) continue;
    const Invoice& invoice = read.invoices[static_cast<std::size_t>(order.invoice)];
    const double order_taxable = group_by_rate(read, order, TaxKind::rate, groups);
    auto shared = shared_groups(groups, order_taxable, order.charges);
    const auto taxes = taxed_together(shared);
    for (std::size_t i = 0; i < groups.size(); ++i) {
      const Taxed& tax = taxes[i];
      bind_text(s, 1, read.days[static_cast<std::int32_t>(order.day)]);
      sqlite3_bind_int64(s, 2, variant);
      bind_text(s, 3, invoice.gstin);
      bind_text(s, 4, invoice.number);
      groups[i].first.bind(s, 5);
      sqlite3_bind_double(s, 6, shared[i].taxable);
      sqlite3_bind_double(s, 7, tax.cgst);
      sqlite3_bind_double(s, 8, tax.sgst);
      sqlite3_bind_double(s, 9, invoice.value);
      bind_text(s, 10, invoice.date);
      TRY(insert.step());
      TRY(insert.reset());
    }
  }
  return {};
}

}  // namespace

db::DbResult<void> keep_tax_lines(db::Connection& conn, const FigureSettings& settings, const std::string& days_json,
                                  const RatedQuery& lines, const char* invoices) {
  const DayLines read = TRY(read_lines(conn, settings, days_json, lines, LineColumns::all, invoices));
  for (const TaxKind kind : {TaxKind::b2cs, TaxKind::rate}) TRY(keep_rates(conn, read, kind, settings.variant()));
  TRY(keep_hsn(conn, read, settings.variant()));
  return keep_invoices(conn, read, settings.variant());
}

namespace {

// Whether an order's lines came in more than one run (an order named twice).
bool came_apart(std::vector<std::int64_t> order_rows) {
  std::sort(order_rows.begin(), order_rows.end());
  return std::adjacent_find(order_rows.begin(), order_rows.end()) != order_rows.end();
}

}  // namespace

db::DbResult<void> keep_tax_rates(db::Connection& conn, const FigureSettings& settings, const std::string& days_json,
                                  const RatedQuery& lines) {
  // Each order's groups are added as its last line is read, with no line
  // kept: the same sums in the same turn as keep_rates over the lines read,
  // while each order's lines come together, as the plan reads them.
  Texts days;
  RateRows rows;
  std::vector<std::int64_t> order_rows;  // per order read
  {
    auto read = TRY(conn.prepare_cached(lines.pick(settings.aggregator_rule)));
    TRY(read.bind_all(nullptr, nullptr, settings.prices_include_tax, days_json));
    std::vector<RateGroup> groups;
    std::uint32_t day = 0;
    std::uint32_t invoice_day = 0;
    double charges = 0;
    double share = 1;  // the current order's kept share
    const auto add_order = [&] {
      if (order_rows.empty()) return;
      const double order_taxable = ordered_groups(groups);
      rows.add(day, invoice_day, charges, groups, order_taxable);
      groups.clear();
    };
    sqlite3_stmt* row = read.raw();
    while (TRY(read.step())) {
      const std::int64_t order_row = sqlite3_column_int64(row, kOrder);
      if (order_rows.empty() || order_row != order_rows.back()) {
        add_order();
        order_rows.push_back(order_row);
        day = static_cast<std::uint32_t>(days.place_of(view_of(row, kDay)));
        invoice_day = static_cast<std::uint32_t>(days.place_of(view_of(row, kInvoiceDay)));
        charges = sqlite3_column_double(row, kCharges);
        share = kept_share(sqlite3_column_double(row, kSubtotal), sqlite3_column_double(row, kBillDiscount),
                           sqlite3_column_double(row, kOfferDiscount));
      }
      add_to_group(groups, {sqlite3_column_double(row, kRate), sqlite3_column_type(row, kRate) == SQLITE_INTEGER},
                   sqlite3_column_double(row, kLineValue) * share);
    }
    add_order();
  }
  if (!came_apart(std::move(order_rows))) return rows.insert(conn, days, TaxKind::rate, settings.variant());
  // Another plan: the lines read again and kept, each order's together.
  const DayLines read = TRY(read_lines(conn, settings, days_json, lines, LineColumns::rates, nullptr));
  return keep_rates(conn, read, TaxKind::rate, settings.variant());
}

}  // namespace tavolyn::reports::figures
