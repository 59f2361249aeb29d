/*
 * Reads an order or a credit payment from the database, lays it out as printable documents and
 * sends them to printers. The prepare functions check settings and printers, load a data record,
 * and return a TicketPrint whose jobs pair a target with a finished document. The preview
 * functions load the same kind of record but return text and skip the printer checks.
 * send_ticket_print takes no connection and works from the prepared jobs alone, so whatever a
 * ticket shows must be read during preparation. Counter copies are the one kind that can produce
 * several jobs, split by station and merged by printer address.
 */
#include "commands/printing/ticket_print.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "commands/printing/print_results.hpp"
#include "commands/printing/print_store.hpp"
#include "commands/printing/ticket_store.hpp"
#include "common/log.hpp"
#include "common/time.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "printing/kot.hpp"
#include "printing/receipt.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::print_commands {
namespace {

// Handed to the printer layer with each job, so a ticket with three jobs gets up to three attempts
// for each of them.
constexpr std::uint32_t kAttempts = 3;

auto logger() { return log::get("tavolyn_lib::commands::printing"); }

// The layout builders take the paper as a number: 1 for 80mm, 0 for anything narrower.
std::uint8_t width_flag(bool is_80mm) { return is_80mm ? 1 : 0; }
// A preview holds the printed line's characters, so it breaks where the paper does.
std::size_t preview_width(bool is_80mm) { return printing::paper_line_width(width_flag(is_80mm)); }
std::size_t preview_width(const std::optional<std::string>& stored) { return preview_width(printing::is_80mm(stored)); }

// Token slip loading and the paper width reads in the previews use this wording; the bill path
// reports the same kind of failure through AppError::database instead.
std::string settings_failure(const db::DbError& e) { return "Failed to read settings: " + e.message; }

std::string lower_ascii(std::string s) {
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char holds for bytes above 127 where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty string counts as blank too, because all_of is true over no characters.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

Result<printing::BillSettings> read_bill_settings(db::Connection& conn) {
  auto settings = query_bill_settings(conn);
  if (!settings) return err(AppError::database(std::move(settings).error()));
  return std::move(settings).value();
}

// Addons are fetched for all lines in one call, so the items have to be loaded before this runs.
Result<models::AddonsByLine> read_line_addons(db::Connection& conn, const std::vector<models::OrderItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id);
  auto addons = orders::query_line_addons(conn, ids);
  if (!addons) return err(AppError::database(std::move(addons).error()));
  return std::move(addons).value();
}

struct CounterPrinter {
  std::string address;
  bool is_80mm = true;
};

// The configured counter printer wins, and any stored width other than kWidth58, including an
// empty one, is taken as 80mm. Without a counter address the report printer is used. Its error is
// dropped here and becomes nullopt, because a missing fallback matters only if some copy ends up
// needing it; the callers raise the error then.
std::optional<CounterPrinter> counter_printer_of(db::Connection& conn, const printing::TokenSlipData& data) {
  if (!data.printer_counter.empty()) {
    return CounterPrinter{data.printer_counter, data.counter_paper_width != printing::kWidth58};
  }
  auto bill = resolve_report_printer(conn);
  if (!bill) return std::nullopt;
  return CounterPrinter{bill->address, bill->paper_width == printing::PaperWidth::width80mm};
}

// The station's name as the copies head it: its display name, else the key
// with its first character upper-cased.
std::string station_display_name(const std::map<std::string, std::string>& names, const std::string& station) {
  // The keys from query_station_display_names are already lower case, so the station has to be
  // lowered for the lookup to match.
  if (auto it = names.find(lower_ascii(station)); it != names.end()) return it->second;
  return printing::capitalize_first(station);
}

// Splits the order by station, picks a printer for each station, then merges stations that share
// an address into one job. An order without readable lines yields no jobs, which send_ticket_print
// answers with its own message.
Result<std::vector<PrintJob>> per_station_jobs(db::Connection& conn, const printing::TokenSlipData& data,
                                               const std::optional<CounterPrinter>& counter) {
  auto rows = collect_station_items(conn, data.order.id);
  if (!rows) return err(AppError::database(std::move(rows).error()));
  // Stations and printers in the order they first appear.
  std::vector<std::pair<std::string, std::vector<models::OrderItem>>> stations;
  // A linear search keeps first-appearance order, which a map would lose. Rows for bar, kitchen,
  // bar become bar with two lines, then kitchen with one.
  for (auto& row : *rows) {
    auto it = std::find_if(stations.begin(), stations.end(), [&](const auto& s) { return s.first == row.station; });
    if (it == stations.end()) it = stations.insert(stations.end(), {row.station, {}});
    it->second.push_back(std::move(row.item));
  }
  std::map<std::string, std::string> names;
  // Two stations whose names differ only in case share a key here, and the later row's display
  // name replaces the earlier one.
  for (auto& [key, display] : query_station_display_names(conn)) names[key] = display;

  struct Group {
    std::string address;
    bool is_80mm = true;
    std::vector<std::pair<std::string, std::vector<models::OrderItem>>> entries;
  };
  std::vector<Group> groups;
  for (auto& [station, items] : stations) {
    std::optional<CounterPrinter> printer;
    // A failed lookup, an absent address and an address of only whitespace all lead to the
    // fallback. The blank test matters because any_station_counter_printer excludes just NULL and
    // the empty string in its count.
    if (auto own = query_station_counter_printer(conn, station);
        own && own->counter_address && !blank(*own->counter_address)) {
      printer = CounterPrinter{*own->counter_address, printing::is_80mm(own->counter_paper_width)};
    } else if (counter) {
      printer = counter;
    } else {
      // One station without any printer fails the whole preparation. Nothing has been sent at this
      // point, so no partial set of copies goes out.
      return err(printer_not_configured_error("Counter/Bill"));
    }
    // Address alone identifies a printer, so the paper width of the first station in a group
    // applies to the rest. If bar and grill share an address and bar comes first with 58mm, both
    // are laid out for 58mm.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.address == printer->address; });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{printer->address, printer->is_80mm, {}});
    it->entries.emplace_back(station_display_name(names, station), std::move(items));
  }

  std::vector<PrintJob> jobs;
  for (auto& group : groups) {
    // Order, restaurant name and addons are carried over whole; only the lines are replaced by
    // those of the group's stations.
    printing::TokenSlipData copy = data;
    copy.items.clear();
    for (auto& entry : group.entries) {
      copy.items.insert(copy.items.end(), entry.second.begin(), entry.second.end());
    }
    // A copy for a single station carries that station's name in its heading and job label. Once
    // stations share a printer no single name fits, so their lines go on one general order copy.
    if (group.entries.size() == 1) {
      const std::string& name = group.entries.front().first;
      jobs.push_back(PrintJob{printing::make_printer_target("Counter: " + name, group.address, group.is_80mm),
                              printing::build_counter_copy(copy, width_flag(group.is_80mm), name)});
    } else {
      jobs.push_back(PrintJob{printing::make_printer_target("Counter Copy Printer", group.address, group.is_80mm),
                              printing::build_order_counter_copy(copy, width_flag(group.is_80mm))});
    }
  }
  return jobs;
}

}  // namespace

// Settings are taken by value and moved into the record first, since the tax fallback below reads
// them from there. Failing to read the order, lines, addons, payments or tax lines fails the bill.
// The platform reference, loyalty points, credit note and credit balance are extras: if one can't
// be read, its field keeps its default and the bill is still produced.
Result<printing::BillData> load_bill_data(db::Connection& conn, printing::BillSettings settings,
                                          std::string_view order_id) {
  printing::BillData data;
  data.settings = std::move(settings);
  auto order = query_bill_order(conn, order_id);
  if (!order) return err(not_found_error("Order", order_id));
  // This moves out just the nested order, so the tax_inclusive snapshot beside it can still be
  // read on the next line.
  data.order = std::move(order->order);
  // The order's own snapshot beats the current setting. An order taken with tax-exclusive prices
  // still bills that way after the setting is switched to inclusive; the setting decides only for
  // orders with no snapshot.
  data.prices_include_tax = order->tax_inclusive.value_or(data.settings.tax_inclusive);
  const auto& o = data.order;
  // Orders with the default source have no platform reference to look up, so the query is skipped
  // for them.
  if (o.source != models::kDefaultOrderSource) {
    if (auto platform = query_aggregator_platform(conn, o.id)) {
      data.order.aggregator_platform = std::move(platform->platform);
      data.order.aggregator_order_number = std::move(platform->platform_order_number);
    }
  }
  auto items = collect_order_items(conn, order_id);
  if (!items) return err(AppError::database(std::move(items).error()));
  data.items = std::move(items).value();
  data.addons = TRY(read_line_addons(conn, data.items));
  auto payments = collect_bill_payments(conn, order_id);
  if (!payments) return err(AppError::database(std::move(payments).error()));
  data.payments = std::move(payments).value();
  if (o.customer_id) {
    if (auto points = query_loyalty_points(conn, *o.customer_id)) data.loyalty_points = *points;
  }
  // A credit note is looked for only when a line has at least one refunded unit or the order is
  // cancelled. This has to follow the loading of the items, as refunded_qty comes from them.
  const bool refunded = std::any_of(data.items.begin(), data.items.end(), [](const auto& i) { return i.refunded_qty >= 1; });
  if (refunded || o.status == "cancelled") {
    if (auto note = query_latest_credit_note(conn, order_id)) data.credit_note = std::move(note).value();
  }
  auto tax_lines = collect_order_tax_lines(conn, order_id);
  if (!tax_lines) return err(std::move(tax_lines).error().message);
  data.tax_breakdown = std::move(tax_lines).value();
  // These two reads need the note's id, so they depend on the lookup above having found one.
  if (data.credit_note) {
    auto note_lines = collect_credit_note_tax_lines(conn, data.credit_note->id);
    if (!note_lines) return err(std::move(note_lines).error().message);
    data.credit_note_tax_breakdown = std::move(note_lines).value();
    data.credit_note_round_off = query_credit_note_round_off(conn, data.credit_note->id);
  }
  // The balance is shown only if part of the bill was paid on credit and the order names a
  // customer whose account can be read.
  const bool on_account = std::any_of(data.payments.begin(), data.payments.end(),
                                      [](const auto& p) { return p.payment_method == "credit"; });
  if (on_account && o.customer_id) {
    if (auto balance = query_customer_credit_balance(conn, *o.customer_id)) data.credit_balance = *balance;
  }
  return data;
}

// Shared by token slips and counter copies, for printing and preview alike, so a change in its
// checks or error texts affects all four.
Result<printing::TokenSlipData> load_token_slip_data(db::Connection& conn, std::string_view order_id) {
  auto settings = query_token_slip_settings(conn);
  if (!settings) return err(settings_failure(settings.error()));
  auto order = query_bill_order(conn, order_id);
  if (!order) return err(not_found_error("Order", order_id));
  // Checked before the lines are read, so an order without a token costs no further queries.
  if (!order->order.token_number) return err(std::string("Order does not have a token number assigned"));
  auto items = collect_order_items(conn, order_id);
  if (!items) return err(AppError::database(std::move(items).error()));
  printing::TokenSlipData data;
  data.order = std::move(order->order);
  data.restaurant_name = std::move(settings->restaurant_name);
  data.items = std::move(items).value();
  data.addons = TRY(read_line_addons(conn, data.items));
  // Absent settings become empty strings, which counter_printer_of and preview_counter_copy test
  // for as "not set".
  data.printer_counter = settings->printer_counter.value_or("");
  data.counter_paper_width = settings->counter_paper_width.value_or("");
  return data;
}

Result<TicketPrint> prepare_bill_print(db::Connection& conn, const Services&, const Actor&, std::string_view order_id) {
  auto settings = TRY(read_bill_settings(conn));
  if (!settings.printer_bill) return err(printer_not_configured_error("Bill"));
  auto data = TRY(load_bill_data(conn, std::move(settings), order_id));
  const bool wide = printing::is_80mm(data.settings.bill_paper_width);
  TicketPrint print;
  print.kind = TicketPrint::Kind::bill;
  // printer_bill was checked above and reaches data.settings by move, so dereferencing it here
  // relies on load_bill_data leaving the settings unchanged.
  print.jobs.push_back(PrintJob{printing::make_printer_target("Bill Printer", *data.settings.printer_bill, wide),
                                printing::build_bill_ticket(data, width_flag(wide))});
  return print;
}

// No printer is required here: a bill can be previewed before any bill printer is set up, and the
// stored paper width alone decides the line length.
Result<std::string> preview_bill(db::Connection& conn, const Services&, const Actor&, std::string_view order_id) {
  auto settings = TRY(read_bill_settings(conn));
  auto data = TRY(load_bill_data(conn, std::move(settings), order_id));
  return printing::build_bill_preview(data, preview_width(data.settings.bill_paper_width));
}

Result<TicketPrint> prepare_token_slip_print(db::Connection& conn, const Services&, const Actor&,
                                             std::string_view order_id) {
  auto target = resolve_report_printer(conn);
  if (!target) return err(std::move(target).error());
  // The resolved printer is the shared report printer, so its name is replaced with the label this
  // job should carry.
  target->name = "Token Slip Printer";
  auto data = TRY(load_token_slip_data(conn, order_id));
  TicketPrint print;
  print.kind = TicketPrint::Kind::token_slip;
  // Must be taken before the target is moved into the job, because the braced list is evaluated
  // left to right and the layout comes after the move.
  const bool wide = target->paper_width == printing::PaperWidth::width80mm;
  print.jobs.push_back(PrintJob{std::move(target).value(), printing::build_token_slip(data, width_flag(wide))});
  return print;
}

// Reads the bill paper width directly instead of resolving a printer, so the preview works with
// none configured.
Result<std::string> preview_token_slip(db::Connection& conn, const Services&, const Actor&, std::string_view order_id) {
  auto width = query_bill_paper_width(conn);
  if (!width) return err(settings_failure(width.error()));
  auto data = TRY(load_token_slip_data(conn, order_id));
  return printing::build_token_slip_preview(data, preview_width(*width));
}

Result<TicketPrint> prepare_counter_copy_print(db::Connection& conn, const Services&, const Actor&,
                                               std::string_view order_id) {
  auto data = TRY(load_token_slip_data(conn, order_id));
  // May be empty without being an error yet: if every station on the order has its own counter
  // printer, the fallback is never used.
  const auto counter = counter_printer_of(conn, data);
  TicketPrint print;
  print.kind = TicketPrint::Kind::counter_copy;
  if (!any_station_counter_printer(conn)) {
    if (!counter) return err(printer_not_configured_error("Counter/Bill"));
    print.jobs.push_back(
        PrintJob{printing::make_printer_target("Counter Copy Printer", counter->address, counter->is_80mm),
                 printing::build_order_counter_copy(data, width_flag(counter->is_80mm))});
    return print;
  }
  print.jobs = TRY(per_station_jobs(conn, data, counter));
  return print;
}

// Shows the whole order as one copy, even when printing would split it by station.
Result<std::string> preview_counter_copy(db::Connection& conn, const Services&, const Actor&,
                                         std::string_view order_id) {
  auto data = TRY(load_token_slip_data(conn, order_id));
  // Starts from 80mm and narrows only on a stored 58mm width. With no counter width stored, the
  // bill's paper width decides, and only then can reading that setting fail the preview.
  std::size_t width = preview_width(true);
  if (data.counter_paper_width == printing::kWidth58) {
    width = preview_width(false);
  } else if (data.counter_paper_width.empty()) {
    auto bill_width = query_bill_paper_width(conn);
    if (!bill_width) return err(settings_failure(bill_width.error()));
    width = preview_width(*bill_width);
  }
  return printing::build_counter_copy_preview(data, width);
}

Result<TicketPrint> prepare_credit_receipt_print(db::Connection& conn, const Services& services, const Actor&,
                                                 std::string_view transaction_id) {
  auto target = resolve_report_printer(conn);
  if (!target) return err(std::move(target).error());
  // The header is optional: if it can't be read, or a column is absent, the receipt still prints
  // with the defaults below.
  auto header = models::read_settings<models::ReceiptHeaderSettings>(conn);
  std::string restaurant = "Restaurant";
  std::string currency = "INR";
  if (header) {
    restaurant = std::move(header->restaurant_name).value_or("Restaurant");
    currency = std::move(header->currency).value_or("INR");
  }
  auto payment = query_credit_payment(conn, transaction_id);
  if (!payment) return err("Payment transaction not found: " + payment.error().message);
  auto customer = query_receipt_customer(conn, payment->customer_id);
  if (!customer) return err("Customer not found: " + customer.error().message);
  printing::CreditPaymentReceiptData data;
  data.restaurant_name = std::move(restaurant);
  data.currency_sign = printing::currency_symbol(currency);
  data.customer_name = std::move(customer->name);
  data.customer_phone = std::move(customer->phone);
  data.paid_at = format_print_datetime(payment->created_at);
  data.payment_method = payment->payment_method.value_or("cash");
  data.reference_number = payment->reference_number;
  // The sign of the stored amount is ignored, and the earlier balance is rebuilt by adding the
  // payment back. A stored amount of -500 with a balance of 300 afterwards prints as 500 paid, 800
  // before and 300 now.
  data.amount = std::abs(payment->amount);
  data.previous_balance = std::abs(payment->amount) + payment->balance_after;
  data.new_balance = payment->balance_after;
  const bool wide = target->paper_width == printing::PaperWidth::width80mm;
  TicketPrint print;
  print.kind = TicketPrint::Kind::credit_receipt;
  print.jobs.push_back(PrintJob{std::move(target).value(),
                                printing::build_credit_payment_receipt(data, width_flag(wide), services.now())});
  return print;
}

// Works through the jobs one by one, and a failed job doesn't stop the ones after it.
void send_ticket_print(const printing::Printers& printers, TicketPrint& print) {
  if (print.jobs.empty()) {
    print.outcome = to_owned_message("No print jobs generated");
    return;
  }
  bool any_sent = false;
  std::string last_error;
  for (const auto& job : print.jobs) {
    auto sent = printers.send(job.target, job.document, kAttempts);
    if (sent) {
      any_sent = true;
      continue;
    }
    // Overwritten by each failure, so earlier ones survive only in the log. Receipts aren't logged
    // here; their text gets a prefix instead.
    last_error = sent.error().display();
    switch (print.kind) {
      case TicketPrint::Kind::bill: logger()->error("Bill print failed: {}", last_error); break;
      case TicketPrint::Kind::token_slip: logger()->error("Token slip print failed: {}", last_error); break;
      case TicketPrint::Kind::counter_copy:
        logger()->error("Counter copy print failed for {}: {}", job.target.name, last_error);
        break;
      case TicketPrint::Kind::credit_receipt: last_error = "Print failed: " + last_error; break;
    }
  }
  // One delivered job is enough for success. If two of three counter copies fail, the caller is
  // still told it succeeded and the failures appear only in the log.
  print.outcome = any_sent ? printing::print_succeeded() : to_owned_message(last_error);
}

}  // namespace tavolyn::print_commands
