#include "commands/reports/note_rates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "commands/day_end/report_rows.hpp"
#include "db/sql_round.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::reports {
namespace {

struct NoteOrder {
  std::string id;
  std::string status;
  double subtotal = 0;
  double discount = 0;
  double offer = 0;
  double charges = 0;
  std::optional<std::int64_t> inclusive;
  std::string source;
  std::string order_type;
  std::string customer_gstin;
};
constexpr auto json_record(std::type_identity<NoteOrder>) {
  using O = NoteOrder;
  using models::column;
  return json::record<O>("NoteOrder", column("id", &O::id), column("status", &O::status),
                         column("subtotal", &O::subtotal), column("discount", &O::discount),
                         column("offer", &O::offer), column("charges", &O::charges),
                         column("inclusive", &O::inclusive), column("source", &O::source),
                         column("order_type", &O::order_type), column("customer_gstin", &O::customer_gstin));
}

// A line of an order or of a note: `owner` is the order's or the note's id.
struct RatedLine {
  std::string owner;
  double rate = 0;
  double total = 0;
  std::int64_t liquor = 0;
  std::int64_t quantity = 0;
  std::optional<std::string> code;
};
constexpr auto json_record(std::type_identity<RatedLine>) {
  using L = RatedLine;
  using models::column;
  return json::record<L>("RatedLine", column("owner", &L::owner), column("rate", &L::rate),
                         column("total", &L::total), column("liquor", &L::liquor),
                         column("quantity", &L::quantity), column("code", &L::code));
}

struct HeldNote {
  std::string id;
  std::string order_id;
  double subtotal = 0;
  double cgst = 0;
  double sgst = 0;
  double charges = 0;
};
constexpr auto json_record(std::type_identity<HeldNote>) {
  using N = HeldNote;
  using models::column;
  return json::record<N>("HeldNote", column("id", &N::id), column("order_id", &N::order_id),
                         column("subtotal", &N::subtotal), column("cgst", &N::cgst), column("sgst", &N::sgst),
                         column("charges", &N::charges));
}

#define OF_ORDERS " IN (SELECT value FROM json_each(?1))"
constexpr const char* kOrders =
    "SELECT id, status, COALESCE(subtotal, 0) AS subtotal, COALESCE(discount_amount, 0) AS discount, "
    "COALESCE(offer_discount_amount, 0) AS offer, COALESCE(service_charge, 0) + COALESCE(packaging_charge, 0) "
    "AS charges, billing_tax_inclusive AS inclusive, COALESCE(source, 'pos') AS source, order_type, "
    "COALESCE(customer_gstin, '') AS customer_gstin FROM orders WHERE id" OF_ORDERS;
// A line's code as the sales' HSN rows read it: its own, else its menu item's.
constexpr const char* kOrderLines =
    "SELECT oi.order_id AS owner, oi.tax_rate AS rate, oi.total_price AS total, COALESCE(oi.is_liquor, 0) AS "
    "liquor, oi.quantity, COALESCE(NULLIF(oi.hsn_code, ''), NULLIF(mi.hsn_code, '')) AS code FROM order_items oi "
    "LEFT JOIN menu_items mi ON mi.id = oi.item_id WHERE oi.order_id" OF_ORDERS " ORDER BY oi.order_id, oi.rowid";
// Every note of the orders that stands, in the order they were issued.
constexpr const char* kHeldNotes =
    "SELECT id, original_order_id AS order_id, subtotal, cgst_amount AS cgst, sgst_amount AS sgst, "
    "COALESCE(service_charge_refund, 0) + COALESCE(packaging_charge_refund, 0) AS charges FROM credit_notes "
    "WHERE original_order_id" OF_ORDERS " AND status <> 'voided' ORDER BY original_order_id, created_at, rowid";
constexpr const char* kNoteLines =
    "SELECT ci.credit_note_id AS owner, ci.tax_rate AS rate, ci.total_price AS total, COALESCE(ci.is_liquor, 0) "
    "AS liquor, ci.quantity, COALESCE(NULLIF(ci.hsn_code, ''), NULLIF(mi.hsn_code, '')) AS code FROM credit_notes "
    "n CROSS JOIN credit_note_items ci ON ci.credit_note_id = n.id LEFT JOIN order_items oi ON oi.id = "
    "ci.order_item_id LEFT JOIN menu_items mi ON mi.id = oi.item_id WHERE n.original_order_id" OF_ORDERS
    " AND n.status <> 'voided' ORDER BY ci.credit_note_id, ci.rowid";
#undef OF_ORDERS

// The rates GST knows; a note that names none of its own (neither lines nor
// an order to read them from) is filed at the one its tax is nearest to.
constexpr std::array<double, 11> kScheduleRates = {0, 0.1, 0.25, 1.5, 3, 5, 6, 7.5, 12, 18, 28};
double nearest_schedule_rate(double rate) {
  return *std::min_element(kScheduleRates.begin(), kScheduleRates.end(),
                           [&](double a, double b) { return std::abs(a - rate) < std::abs(b - rate); });
}

// A line priced with its tax in it, or not, before its tax.
double before_tax(double total, double rate, bool with_tax) { return with_tax ? total / (1 + rate / 100.0) : total; }

// Whole paise of `exact` amounts that add up to `total` paise: each rounded
// down, the rest given to those that lost most (of equals, the first).
std::vector<std::int64_t> paise_adding_to(const std::vector<double>& exact, std::int64_t total) {
  std::vector<std::int64_t> out(exact.size());
  std::int64_t given = 0;
  for (std::size_t i = 0; i < exact.size(); ++i) {
    out[i] = static_cast<std::int64_t>(std::floor(exact[i] * 100));
    given += out[i];
  }
  std::vector<std::size_t> order(exact.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return exact[a] * 100 - static_cast<double>(out[a]) > exact[b] * 100 - static_cast<double>(out[b]);
  });
  for (std::size_t k = 0; given < total && !order.empty(); k = (k + 1) % order.size(), ++given) ++out[order[k]];
  for (std::size_t k = 0; given > total && !order.empty(); k = (k + 1) % order.size(), --given) --out[order[k]];
  return out;
}

// The note's tax over its rates (tax/by_rate.hpp), adding up to its own. A
// note whose tax the rates cannot hold that way (issued under settings its
// order no longer reads as) has its tax shared by each rate's exact tax.
void tax_the_rates(std::vector<tax::RateTax>& rates, double cgst, double sgst) {
  const double total = db::sql_round_2(cgst + sgst);
  tax::split_by_rate(std::span<tax::RateTax>(rates), total, cgst, db::sql_round_2);
  const bool holds = std::all_of(rates.begin(), rates.end(), [](const tax::RateTax& r) {
    return r.cgst >= 0 && r.sgst >= 0 && (r.rate > 0 || r.tax == 0);
  });
  if (holds) return;
  std::vector<double> exact;
  double whole = 0;
  for (const auto& r : rates) whole += r.exact();
  for (const auto& r : rates) exact.push_back(whole > 0 ? r.exact() / whole : 1.0 / static_cast<double>(rates.size()));
  const auto share = [&](double amount) {
    std::vector<double> parts;
    for (double e : exact) parts.push_back(e * amount);
    return paise_adding_to(parts, std::llround(amount * 100));
  };
  const auto c = share(cgst);
  const auto s = share(sgst);
  for (std::size_t i = 0; i < rates.size(); ++i) {
    rates[i].cgst = static_cast<double>(c[i]) / 100;
    rates[i].sgst = static_cast<double>(s[i]) / 100;
    rates[i].tax = db::sql_round_2(rates[i].cgst + rates[i].sgst);
  }
}

tax::RateTax& at_rate(std::vector<tax::RateTax>& rates, double rate) {
  auto at = std::find_if(rates.begin(), rates.end(), [&](const tax::RateTax& r) { return r.rate == rate; });
  if (at != rates.end()) return *at;
  rates.push_back({rate, 0});
  std::sort(rates.begin(), rates.end(), [](const tax::RateTax& a, const tax::RateTax& b) { return a.rate < b.rate; });
  return *std::find_if(rates.begin(), rates.end(), [&](const tax::RateTax& r) { return r.rate == rate; });
}

// A note given back line by line files the taxable value it credits: its
// rates (and its liquor's value) shared as its lines and charges weigh them,
// coming to its own subtotal to the paisa. Its lines hold their value with
// their tax, to the paisa, and a bill that points paid part of gave back
// less money than that: neither moves what the note files.
void files_its_own_value(NoteFigures& f, double subtotal) {
  double weighed = f.vat_taxable;
  for (const auto& r : f.rates) weighed += r.taxable;
  if (!(weighed > 0) || !(subtotal > 0)) return;
  const double scale = subtotal / weighed;
  f.vat_taxable = static_cast<double>(std::llround(f.vat_taxable * scale * 100)) / 100;
  std::vector<double> exact;
  for (const auto& r : f.rates) exact.push_back(r.taxable * scale);
  const auto paise = paise_adding_to(exact, std::llround(subtotal * 100) - std::llround(f.vat_taxable * 100));
  for (std::size_t i = 0; i < f.rates.size(); ++i) f.rates[i].taxable = static_cast<double>(paise[i]) / 100;
}

// A line as the note's figures weigh it: its rate as filed, its value before
// tax, its code and quantity.
struct Weighed {
  double rate = 0;
  double value = 0;
  std::int64_t quantity = 0;
  std::string code;
};

// An order as its notes are read against it.
struct Bill {
  const NoteOrder* order = nullptr;
  bool with_tax = false;  // its line totals hold their tax
  bool exempt = false;    // the aggregator rule leaves it untaxed
  tax::ChargesOver charges_over = tax::ChargesOver::every_rate;
  std::vector<Weighed> food;
  double liquor = 0;  // its liquor's value, kept share applied
  std::vector<tax::RateTax> rates;  // as its invoice rows are filed

  double filed_rate(double rate) const { return exempt ? 0 : rate; }
};

std::string code_of(const std::optional<std::string>& code, const NoteRules& rules) {
  if (code) return *code;
  return rules.service_code ? *rules.service_code : std::string("UNASSIGNED");
}

Bill bill_of(const NoteOrder* order, const std::vector<const RatedLine*>& lines, const NoteRules& rules) {
  Bill b;
  b.order = order;
  if (!order) return b;
  b.with_tax = order->inclusive ? *order->inclusive == 1 : rules.prices_include_tax;
  b.exempt = rules.aggregator_rule && order->source != "pos" && order->order_type != "dine_in";
  b.charges_over = order->customer_gstin.empty() ? tax::ChargesOver::taxed_rates : tax::ChargesOver::every_rate;
  const double kept = tax::kept_share(order->subtotal, order->discount, order->offer);
  std::vector<tax::RatedValue> values;
  for (const RatedLine* l : lines) {
    const double value = before_tax(l->total, l->rate, b.with_tax);
    if (l->liquor != 0) {
      b.liquor += value * kept;
      continue;
    }
    b.food.push_back({b.filed_rate(l->rate), value * kept, l->quantity, code_of(l->code, rules)});
    values.push_back({b.filed_rate(l->rate), value});
  }
  b.rates = tax::taxable_by_rate(values, kept, order->charges, b.charges_over);
  // To the paisa, as its notes file it: the rest a whole refund files is
  // then the rest of the paise its partial notes filed.
  std::vector<double> exact;
  double whole = 0;
  for (const auto& r : b.rates) {
    exact.push_back(r.taxable);
    whole += r.taxable;
  }
  const auto paise = paise_adding_to(exact, std::llround(whole * 100));
  for (std::size_t i = 0; i < b.rates.size(); ++i) b.rates[i].taxable = static_cast<double>(paise[i]) / 100;
  return b;
}

// Each rate's taxable value and taxes spread over the lines at that rate by
// their value; a rate without a line (a charge given back alone) goes to the
// bill's lines at it, else to the service code.
std::vector<NoteLineCode> by_code(const std::vector<tax::RateTax>& rates, const std::vector<Weighed>& lines,
                                  const Bill& bill, const NoteRules& rules) {
  std::map<std::pair<std::string, double>, NoteLineCode> out;
  for (const auto& r : rates) {
    std::vector<Weighed> at;
    for (const auto& l : lines) {
      if (l.rate == r.rate) at.push_back(l);
    }
    if (at.empty()) {
      for (const auto& l : bill.food) {
        if (l.rate == r.rate) at.push_back({l.rate, l.value, 0, l.code});
      }
    }
    if (at.empty()) at.push_back({r.rate, 1, 0, code_of(std::nullopt, rules)});
    double whole = 0;
    for (const auto& l : at) whole += l.value;
    for (const auto& l : at) {
      const double part = whole > 0 ? l.value / whole : 1.0 / static_cast<double>(at.size());
      NoteLineCode& c = out[{l.code, r.rate}];
      c.code = l.code;
      c.rate = r.rate;
      c.quantity += l.quantity;
      c.taxable += r.taxable * part;
      c.cgst += r.cgst * part;
      c.sgst += r.sgst * part;
    }
  }
  std::vector<NoteLineCode> list;
  for (auto& [key, c] : out) list.push_back(std::move(c));
  return list;
}

}  // namespace

std::optional<std::string> restaurant_service_code(db::Connection& conn) {
  auto row = models::read_settings<models::ServiceCodeSettings>(conn);
  std::string code = row && row->sac_code ? *row->sac_code : std::string(models::kDefaultSacCode);
  const auto first = code.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  return code.substr(first, code.find_last_not_of(" \t") - first + 1);
}

double NoteFigures::gst_taxable() const {
  double sum = 0;
  for (const auto& r : rates) sum += r.taxable;
  return sum;
}

Result<std::vector<NoteFigures>> note_figures(db::Connection& conn, const std::vector<NoteHead>& notes,
                                              const NoteRules& rules) {
  std::vector<NoteFigures> out(notes.size());
  if (notes.empty()) return out;
  std::set<std::string> order_ids;
  for (const auto& n : notes) order_ids.insert(n.order_id);
  json::Array ids;
  for (const auto& id : order_ids) ids.emplace_back(id);
  const std::string ids_json = json::to_string(json::Value(std::move(ids)));
  using day_end::read_rows;
  using day_end::UnreadRow;
  const auto orders = TRY(read_rows<NoteOrder>(conn, kOrders, UnreadRow::fail, "", ids_json));
  const auto held = TRY(read_rows<HeldNote>(conn, kHeldNotes, UnreadRow::fail, "", ids_json));
  const auto note_lines = TRY(read_rows<RatedLine>(conn, kNoteLines, UnreadRow::fail, "", ids_json));

  std::unordered_map<std::string, const NoteOrder*> order_of;
  for (const auto& o : orders) order_of[o.id] = &o;
  std::unordered_map<std::string, std::vector<const RatedLine*>> lines_of;
  for (const auto& l : note_lines) lines_of[l.owner].push_back(&l);
  std::unordered_map<std::string, std::vector<const HeldNote*>> notes_of;
  for (const auto& n : held) notes_of[n.order_id].push_back(&n);
  // A bill's own lines are read only where a note is weighed against them: a
  // whole refund, a note without lines of its own (or of liquor alone), a
  // charge given back. A dish given back is its lines alone, and a year's
  // notes are mostly that.
  json::Array weighed_bills;
  for (const auto& o : orders) {
    const auto& standing = notes_of[o.id];
    const auto against_bill = [&](const HeldNote* n) {
      const auto& items = lines_of[n->id];
      return n->charges > 0 ||
             std::none_of(items.begin(), items.end(), [](const RatedLine* l) { return l->liquor == 0; });
    };
    const bool weighed = o.status == "cancelled" || std::any_of(standing.begin(), standing.end(), against_bill);
    if (weighed) weighed_bills.emplace_back(o.id);
  }
  std::vector<RatedLine> order_lines;
  if (!weighed_bills.empty()) {
    order_lines = TRY(read_rows<RatedLine>(conn, kOrderLines, UnreadRow::fail, "",
                                           json::to_string(json::Value(std::move(weighed_bills)))));
  }
  for (const auto& l : order_lines) lines_of[l.owner].push_back(&l);

  // Every standing note of each order, in turn, so that a whole refund knows
  // what the notes before it took off.
  std::unordered_map<std::string, NoteFigures> figures;
  for (const auto& order_id : order_ids) {
    const auto found = order_of.find(order_id);
    const NoteOrder* order = found == order_of.end() ? nullptr : found->second;
    const Bill bill = bill_of(order, lines_of[order_id], rules);
    std::vector<tax::RateTax> taken;  // by the notes so far, taxable values
    double liquor_taken = 0;
    const auto& standing = notes_of[order_id];
    for (std::size_t k = 0; k < standing.size(); ++k) {
      const HeldNote& note = *standing[k];
      const auto& items = lines_of[note.id];
      NoteFigures f;
      std::vector<Weighed> weighed;
      const bool whole = order && order->status == "cancelled" && k + 1 == standing.size() && !items.empty();
      if (whole) {
        // The rest of the bill: what it was filed at, less the notes before.
        for (const auto& r : bill.rates) {
          double left = r.taxable;
          for (const auto& t : taken) {
            if (t.rate == r.rate) left -= t.taxable;
          }
          f.rates.push_back({r.rate, left});
        }
        f.vat_taxable = bill.liquor - liquor_taken;
        for (const RatedLine* l : items) {
          if (l->liquor == 0) {
            weighed.push_back({bill.filed_rate(l->rate), before_tax(l->total, l->rate, bill.with_tax), l->quantity,
                               code_of(l->code, rules)});
          }
        }
      } else if (!items.empty() || !order) {
        // The lines given back, their stored totals holding their tax, and
        // the charges given back over the bill's rates by their value.
        std::vector<tax::RatedValue> values;
        for (const RatedLine* l : items) {
          const double value = before_tax(l->total, l->rate, true);
          if (l->liquor != 0) {
            f.vat_taxable += value;
            continue;
          }
          weighed.push_back({bill.filed_rate(l->rate), value, l->quantity, code_of(l->code, rules)});
          values.push_back({bill.filed_rate(l->rate), value});
        }
        f.rates = tax::taxable_by_rate(values, 1, 0);
        double bill_whole = 0;
        for (const auto& r : bill.rates) bill_whole += r.taxable;
        if (note.charges > 0 && bill_whole > 0) {
          for (const auto& r : bill.rates) at_rate(f.rates, r.rate).taxable += note.charges * r.taxable / bill_whole;
        }
        files_its_own_value(f, note.subtotal);
      } else {
        // A part of the bill taken back whole: each rate its part.
        double bill_whole = bill.liquor;
        for (const auto& r : bill.rates) bill_whole += r.taxable;
        const double part = bill_whole > 0 ? note.subtotal / bill_whole : 0;
        for (const auto& r : bill.rates) f.rates.push_back({r.rate, r.taxable * part});
        f.vat_taxable = bill.liquor * part;
        for (const auto& l : bill.food) weighed.push_back({l.rate, l.value, 0, l.code});
      }
      std::erase_if(f.rates, [](const tax::RateTax& r) { return r.taxable == 0; });
      // A note with GST and nothing to read its rates from (no lines of its
      // own, nor its bill's) is filed at the rate of the schedule its tax is
      // nearest to.
      if (f.rates.empty() && note.cgst + note.sgst > 0 && note.subtotal > 0) {
        const double gst_taxable = note.subtotal - f.vat_taxable;
        f.rates.push_back(
            {nearest_schedule_rate((note.cgst + note.sgst) / gst_taxable * 100), gst_taxable});
      }
      tax_the_rates(f.rates, note.cgst, note.sgst);
      f.codes = by_code(f.rates, weighed, bill, rules);
      for (const auto& r : f.rates) at_rate(taken, r.rate).taxable += r.taxable;
      liquor_taken += f.vat_taxable;
      figures[note.id] = std::move(f);
    }
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    auto found = figures.find(notes[i].id);
    if (found != figures.end()) out[i] = found->second;
  }
  return out;
}

}  // namespace tavolyn::reports
