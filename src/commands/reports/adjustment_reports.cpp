#include "commands/reports/adjustment_reports.hpp"


#include "commands/day_end/prior_period.hpp"
#include "commands/day_end/report_dates.hpp"
#include "commands/kit/person_name.hpp"
#include "commands/day_end/report_rows.hpp"
#include "commands/day_end/tax_components.hpp"
#include "commands/day_end/z_reports.hpp"
#include "commands/reports/note_rates.hpp"
#include "commands/reports/report_figures.hpp"
#include "models/orders/invoice_serial.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/orders/merged_away.hpp"
#include "records/payments/payment_store.hpp"
#include "tax/tax.hpp"

namespace tavolyn::reports {
namespace {

using day_end::read_rows;
using day_end::sums_or_zero;
using day_end::UnreadRow;

// A breakdown with a row that cannot be read is left empty; only a statement
// that cannot be prepared or bound fails the report.
template <class R, class... A>
Result<std::vector<R>> list_or_empty(db::Connection& conn, const char* sql, const A&... params) {
  return read_rows<R>(conn, sql, UnreadRow::empty, "", params...);
}

// The person who did it by the name they go by (kit/person_name.hpp).
#define PERSON(ID, NAME) "COALESCE(" TAVOLYN_PERSON_NAME(ID, NAME) ", 'Unknown')"

// ---- cancellations: they carry no business date; their order's counts ----

// From the few cancellations to their orders (CROSS JOIN keeps that order):
// the other way round looks every order of the range up in the cancellations.
// A refund whose credit note was voided never happened: its rows count nowhere.
// A merge's row (its whole order, merged away) records where the order went,
// not a cancellation anyone made (records/orders/merged_away.hpp).
#define CANCELLATIONS                                                                 \
  " FROM order_cancellations c CROSS JOIN orders o ON o.id = c.order_id "             \
  "WHERE o.business_date BETWEEN ?1 AND ?2 AND NOT EXISTS (SELECT 1 FROM credit_notes vn " \
  "WHERE vn.id = c.credit_note_id AND vn.status = 'voided') AND NOT (c.cancel_type = 'full_order' AND " \
  TAVOLYN_MERGED_AWAY("o.") ") "
#define GROUP_FIGURES "COUNT(*) AS count, COALESCE(SUM(c.amount_impact), 0) AS total_amount"
// Groups of equal counts in the order of their labels, so that a report
// reads the same each time it is asked.
#define MOST_FREQUENT "ORDER BY count DESC, label"

constexpr const char* kCancellationTotals =
    "SELECT COUNT(*) AS count, COALESCE(SUM(c.amount_impact), 0) AS amount" CANCELLATIONS;
constexpr const char* kCancellationsByType =
    "SELECT c.cancel_type AS label, " GROUP_FIGURES CANCELLATIONS "GROUP BY c.cancel_type " MOST_FREQUENT;
constexpr const char* kCancellationsByUser =
    "SELECT " PERSON("c.cancelled_by", "c.cancelled_by_name") " AS label, " GROUP_FIGURES CANCELLATIONS
    "GROUP BY label " MOST_FREQUENT;
constexpr const char* kCancellationsByReason =
    "SELECT c.reason AS label, " GROUP_FIGURES CANCELLATIONS "GROUP BY c.reason " MOST_FREQUENT " LIMIT 10";
constexpr const char* kCancellationsByDate =
    "SELECT o.business_date AS label, " GROUP_FIGURES CANCELLATIONS "GROUP BY o.business_date ORDER BY label";
#undef GROUP_FIGURES
#undef CANCELLATIONS

// ---- credit notes, by their own business date ----

// Every figure counts the notes that stand; the register lists the voided
// ones too, marked, so that the act stays in sight.
#define ALL_NOTES " FROM credit_notes cn WHERE cn.business_date BETWEEN ?1 AND ?2 "
#define NOTES ALL_NOTES "AND cn.status <> 'voided' "
#define NOTE_FIGURES "COUNT(*) AS count, COALESCE(SUM(cn.total_amount), 0) AS total_amount"
#define REFUNDED "EXISTS (SELECT 1 FROM payment_refunds pr WHERE pr.credit_note_id = cn.id)"

constexpr const char* kNoteTotals =
    "SELECT COUNT(*) AS count, COALESCE(SUM(cn.total_amount), 0) AS amount, COALESCE(SUM(cn.cgst_amount), 0) AS cgst, "
    "COALESCE(SUM(cn.sgst_amount), 0) AS sgst, COALESCE(SUM(COALESCE(cn.vat_amount, 0)), 0) AS vat" NOTES;
// Each refunded note once, however many refunds point to it.
constexpr const char* kRefundedNotes =
    "SELECT COUNT(*) AS count, COALESCE(SUM(cn.total_amount), 0) AS amount" NOTES "AND " REFUNDED;
constexpr const char* kNotesByReason =
    "SELECT cn.reason AS label, " NOTE_FIGURES NOTES "GROUP BY cn.reason " MOST_FREQUENT " LIMIT 10";
// Refunds and their own amounts, not the notes' totals.
constexpr const char* kRefundsByMethod =
    "SELECT pr.refund_method AS label, COUNT(*) AS count, COALESCE(SUM" TAVOLYN_REFUND_PAID_BACK("pr.") ", 0) AS total_amount "
    "FROM payment_refunds pr JOIN credit_notes cn ON pr.credit_note_id = cn.id "
    "WHERE cn.business_date BETWEEN ?1 AND ?2 AND pr.status = 'completed' GROUP BY pr.refund_method " MOST_FREQUENT;
constexpr const char* kNotesByIssuer =
    "SELECT " PERSON("cn.issued_by", "cn.issued_by_name") " AS label, " NOTE_FIGURES NOTES
    "GROUP BY label " MOST_FREQUENT;
// Each note names the invoice it reduces: the serial stored with it, else its order's.
constexpr const char* kNoteRegister =
    "SELECT cn.id AS id, cn.original_order_id AS order_id, cn.credit_note_number AS credit_note_number, "
    "cn.created_at AS created_at, "
    "cn.original_order_number AS original_order_number, cn.reason AS reason, cn.subtotal AS subtotal, "
    "cn.cgst_amount AS cgst_amount, cn.sgst_amount AS sgst_amount, COALESCE(cn.vat_amount, 0) AS vat_amount, "
    "cn.total_amount AS total_amount, " PERSON("cn.issued_by", "cn.issued_by_name") " AS authorized_by, "
    "CASE WHEN " REFUNDED " THEN 'Refund' ELSE 'Void' END AS note_type, cn.status AS status, "
    "COALESCE(cn.original_invoice_serial, (SELECT " TAVOLYN_INVOICE_SERIAL("o.") " FROM orders o WHERE o.id = "
    "cn.original_order_id), cn.original_order_number) AS invoice_serial, "
    "COALESCE(substr(cn.original_invoice_date, 1, 10), (SELECT " TAVOLYN_INVOICE_DATE("o.") " FROM orders o WHERE "
    "o.id = cn.original_order_id), '') AS invoice_date" ALL_NOTES
    "ORDER BY cn.created_at DESC";
constexpr const char* kNotesByDate =
    "SELECT cn.business_date AS label, " NOTE_FIGURES NOTES "GROUP BY cn.business_date ORDER BY label";
constexpr const char* kNoteTaxComponents =
    "SELECT tb.component_code AS component_code, tb.component_name AS component_name, tb.rate AS rate, "
    "SUM(tb.taxable_amount) AS total_taxable, SUM(tb.tax_amount) AS total_amount "
    "FROM credit_note_tax_breakdown tb JOIN credit_notes cn ON cn.id = tb.credit_note_id "
    "WHERE cn.business_date BETWEEN ?1 AND ?2 AND cn.status <> 'voided' "
    "GROUP BY tb.component_code, tb.component_name, tb.rate "
    "ORDER BY MIN(tb.display_order)";
#undef MOST_FREQUENT
#undef PERSON
#undef REFUNDED
#undef NOTE_FIGURES
#undef NOTES
#undef ALL_NOTES

// The notes of the date against a sale of an earlier business day
// (day_end/prior_period.hpp).
const std::string kPriorPeriod =
    "SELECT credit_note_number, original_order_number, original_invoice_date, total_amount, reason, created_at "
    "FROM credit_notes n WHERE business_date = ?1 AND status <> 'voided' AND " +
    day_end::prior_period_note_sql("n") + " ORDER BY created_at ASC";

struct CountAndAmount {
  std::int32_t count = 0;
  double amount = 0;
};
constexpr auto json_record(std::type_identity<CountAndAmount>) {
  return json::record<CountAndAmount>("CountAndAmount", models::column("count", &CountAndAmount::count),
                                      models::column("amount", &CountAndAmount::amount));
}

struct NoteTotals {
  std::int32_t count = 0;
  double amount = 0;
  double cgst = 0;
  double sgst = 0;
  double vat = 0;
};
constexpr auto json_record(std::type_identity<NoteTotals>) {
  using models::column;
  return json::record<NoteTotals>("NoteTotals", column("count", &NoteTotals::count),
                                  column("amount", &NoteTotals::amount), column("cgst", &NoteTotals::cgst),
                                  column("sgst", &NoteTotals::sgst), column("vat", &NoteTotals::vat));
}

// The stored breakdown of the notes of the range; a row that cannot be read
// is left out, a query that cannot run gives none.
std::vector<models::TaxComponentTotal> query_credit_note_tax_components_by_date(db::Connection& conn,
                                                                                const std::string& start_date,
                                                                                const std::string& end_date) {
  auto rows = day_end::read_rows<models::TaxComponentTotal>(conn, kNoteTaxComponents, day_end::UnreadRow::skip, "",
                                                            start_date, end_date);
  return rows ? std::move(rows).value() : std::vector<models::TaxComponentTotal>{};
}

struct RegisterNote {
  std::string id;
  std::string order_id;
};
constexpr auto json_record(std::type_identity<RegisterNote>) {
  return json::record<RegisterNote>("RegisterNote", models::column("id", &RegisterNote::id),
                                    models::column("order_id", &RegisterNote::order_id));
}

// The register, each note with its GST by rate as the return files it. A
// row that cannot be read leaves the register empty, as every breakdown.
Result<std::vector<models::CreditNoteRegisterEntry>> note_register(db::Connection& conn,
                                                                   const std::string& start_date,
                                                                   const std::string& end_date) {
  std::vector<models::CreditNoteRegisterEntry> entries;
  std::vector<NoteHead> heads;
  {
    auto stmt = conn.prepare_cached(kNoteRegister);
    if (!stmt) return err(stmt.error().text());
    if (auto bound = stmt->bind_all(start_date, end_date); !bound) return err(bound.error().text());
    models::RowReader<RegisterNote> read_note;
    models::RowReader<models::CreditNoteRegisterEntry> read_entry;
    while (true) {
      auto more = stmt->step();
      if (!more) return std::vector<models::CreditNoteRegisterEntry>{};
      if (!*more) break;
      auto note = read_note(stmt->row());
      auto entry = read_entry(stmt->row());
      if (!note || !entry) return std::vector<models::CreditNoteRegisterEntry>{};
      heads.push_back({note->id, note->order_id});
      entries.push_back(std::move(entry).value());
    }
  }
  const FigureSettings settings = figure_settings(conn);
  const auto figures = TRY(note_figures(
      conn, heads, {settings.aggregator_rule, settings.prices_include_tax != 0, restaurant_service_code(conn)}));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const auto& r : figures[i].rates) {
      entries[i].items.push_back({r.rate, commands::whole_paise(r.taxable), commands::whole_paise(r.cgst),
                                  commands::whole_paise(r.sgst)});
    }
  }
  return entries;
}

}  // namespace

Result<models::CancellationReport> get_cancellation_report(db::Connection& conn, const Services&, const Actor&,
                                                           const std::string& start_date, const std::string& end_date) {
  TRY(day_end::validate_report_date_range(start_date, end_date));
  models::CancellationReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const auto totals = sums_or_zero<CountAndAmount>(conn, kCancellationTotals, start_date, end_date);
  out.total_cancellations = totals.count;
  out.total_amount_impact = totals.amount;
  out.by_type = TRY(list_or_empty<models::CancellationTypeTotal>(conn, kCancellationsByType, start_date, end_date));
  out.by_user = TRY(list_or_empty<models::CancellationUserTotal>(conn, kCancellationsByUser, start_date, end_date));
  out.by_reason = TRY(list_or_empty<models::ReasonTotal>(conn, kCancellationsByReason, start_date, end_date));
  out.daily_breakdown = TRY(list_or_empty<models::DailyCountTotal>(conn, kCancellationsByDate, start_date, end_date));
  return out;
}

Result<models::CreditNoteReport> get_credit_note_report(db::Connection& conn, const Services&, const Actor&,
                                                        const std::string& start_date, const std::string& end_date) {
  TRY(day_end::validate_report_date_range(start_date, end_date));
  models::CreditNoteReport out;
  out.start_date = start_date;
  out.end_date = end_date;
  const auto totals = sums_or_zero<NoteTotals>(conn, kNoteTotals, start_date, end_date);
  const auto refunded = sums_or_zero<CountAndAmount>(conn, kRefundedNotes, start_date, end_date);
  out.total_credit_notes = totals.count;
  out.total_amount = totals.amount;
  out.total_refunds = refunded.count;
  out.refund_amount = refunded.amount;
  out.total_voids = totals.count - refunded.count;
  out.void_amount = totals.amount - refunded.amount;
  out.cgst_reversed = totals.cgst;
  out.sgst_reversed = totals.sgst;
  out.vat_reversed = totals.vat;
  out.total_tax_reversed = totals.cgst + totals.sgst;
  out.by_reason = TRY(list_or_empty<models::ReasonTotal>(conn, kNotesByReason, start_date, end_date));
  out.by_method = TRY(list_or_empty<models::RefundMethodTotal>(conn, kRefundsByMethod, start_date, end_date));
  out.by_authorizer = TRY(list_or_empty<models::AuthorizerTotal>(conn, kNotesByIssuer, start_date, end_date));
  out.register_ = TRY(note_register(conn, start_date, end_date));
  out.daily_breakdown = TRY(list_or_empty<models::DailyCountTotal>(conn, kNotesByDate, start_date, end_date));
  out.tax_regime = tax::tax_regime_from_settings(conn);
  out.tax_components = out.tax_regime == "india_gst"
                           ? day_end::gst_components_from_totals(0, totals.cgst, totals.sgst, 0, totals.vat)
                           : query_credit_note_tax_components_by_date(conn, start_date, end_date);
  return out;
}

Result<models::PriorPeriodAdjustments> get_prior_period_adjustments(db::Connection& conn, const Services& services,
                                                                    const Actor&, const std::string& date) {
  // The open business day is never a future one, also once a close has
  // moved it past the calendar's date.
  TRY(day_end::check_report_date(conn, services, date));
  models::PriorPeriodAdjustments out;
  out.adjustments = TRY(day_end::read_rows<models::PriorPeriodAdjustment>(
      conn, kPriorPeriod, day_end::UnreadRow::fail, "Failed to parse prior period adjustments: ", date));
  out.total_count = static_cast<std::int32_t>(out.adjustments.size());
  for (const auto& a : out.adjustments) out.total_amount += a.total_amount;
  return out;
}

}  // namespace tavolyn::reports
