/*
 * Compares what a payment gateway paid out with what the POS took for one business date, method
 * and gateway, and keeps one settlement record per such key. Validating and recording share the
 * same calculation of difference, warnings and expected fees, but only recording writes, and only
 * after every warning raised has been acknowledged. Status changes and deletions work on a
 * record's id. These writes also add an audit entry, whose failure does not fail them. The report
 * starts from the payments, pairs each group with its record and sums up the lines that pass the
 * filters.
 */
#include "commands/payments/settlements.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/money.hpp"
#include "tax/tax.hpp"

namespace tavolyn::payments {
namespace {

using models::column;

// What the POS took by one method on one day.
struct PosTaken {
  double amount = 0;
  std::int64_t count = 0;
};
// The query that fills this type uses the same names through AS and the same order. Keep the two
// in step when a column is added.
constexpr auto json_record(std::type_identity<PosTaken>) {
  return json::record<PosTaken>("PosTaken", column("amount", &PosTaken::amount), column("count", &PosTaken::count));
}

// The gateway's rate for every network.
struct GatewayRate {
  double rate_percent = 0;
  double per_txn_fee = 0;
  // Empty text stands for all networks, the only value that the query below selects.
  std::string card_network;
};
constexpr auto json_record(std::type_identity<GatewayRate>) {
  using R = GatewayRate;
  return json::record<R>("GatewayRate", column("rate_percent", &R::rate_percent),
                         column("per_txn_fee", &R::per_txn_fee), column("card_network", &R::card_network));
}

// The settlement an update replaces.
struct Earlier {
  // Read before the upsert overwrites the row, so that the audit entry can show the values it had.
  double settled_amount = 0;
  double gateway_fees = 0;
  double difference = 0;
  std::string status;
};
constexpr auto json_record(std::type_identity<Earlier>) {
  using R = Earlier;
  return json::record<R>("Earlier", column("settled_amount", &R::settled_amount),
                         column("gateway_fees", &R::gateway_fees), column("difference", &R::difference),
                         column("status", &R::status));
}

// A day's payments by method and gateway, as the report groups them.
struct ReportGroupRow : models::SettlementReportRow {};
// The derived type exists to give the report row a second, shorter column list. The business date
// lands in settlement_date, and the settlement members are left for the report to fill from a
// matching record.
constexpr auto json_record(std::type_identity<ReportGroupRow>) {
  using R = ReportGroupRow;
  return json::record<R>("ReportGroupRow", column("business_date", &R::settlement_date),
                         column("payment_method", &R::payment_method), column("gateway_name", &R::gateway_name),
                         column("txn_count", &R::txn_count), column("pos_amount", &R::pos_amount));
}

struct GatewayName {
  std::string gateway_name;
};
constexpr auto json_record(std::type_identity<GatewayName>) {
  return json::record<GatewayName>("GatewayName", column("gateway_name", &GatewayName::gateway_name));
}

// Every query of a whole settlement record selects these, in this order.
constexpr const char* kSettlementColumns =
    "SELECT id, settlement_date, payment_method, gateway_name, pos_amount, settled_amount, gateway_fees, "
    "difference, status, bank_reference, notes, settled_by, settled_by_name, terminal_id, created_at, updated_at, "
    "warnings_acknowledged, expected_fees, expected_fee_breakdown FROM settlement_records ";

// One date, method and gateway; a null gateway and an empty one are one key.
constexpr const char* kByKey =
    "WHERE settlement_date = ?1 AND payment_method = ?2 AND COALESCE(gateway_name, '') = COALESCE(?3, '')";

// The report query binds the same four methods; a new digital method has to be added in both
// places.
bool is_digital_method(const std::string& method) {
  return method == "card" || method == "upi" || method == "wallet" || method == "aggregator";
}

bool is_settlement_status(const std::string& status) {
  return status == "pending" || status == "settled" || status == "disputed";
}

// For message text only: a value of 5 with one decimal gives 5.0. The amounts that are compared
// and stored do not pass through here.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Result<SettlementRecord> read_settlement_by_id(db::Connection& conn, const std::string& id) {
  auto row = conn.query_row(std::string(kSettlementColumns) + "WHERE id = ?1", models::RowReader<SettlementRecord>{},
                            id);
  if (!row) return err(row.error().text());
  return *row;
}

// The result of the audit write is dropped on purpose, so a settlement is not refused because its
// entry could not be written. Callers invoke it only after their own write succeeded.
void audit_quietly(db::Connection& conn, const Services& services, const Actor& actor, const char* action,
                   const std::string& id, std::string details, std::optional<std::string> terminal = std::nullopt) {
  audit::AuditEntry entry;
  entry.user_id = actor.user_id;
  entry.username = actor.username;
  entry.action = action;
  entry.entity_type = "settlement";
  entry.entity_id = id;
  entry.details = std::move(details);
  entry.terminal_id = std::move(terminal);
  (void)audit::record_audit_entry(conn, services, entry);
}

audit::Details compact() { return audit::Details(audit::Details::Style::Compact); }

// Writes an explicit null instead of leaving the key out, so an entry has the same keys whether or
// not the value is known. Returns the details for further chaining.
audit::Details& optional_text(audit::Details& d, std::string_view key, const std::optional<std::string>& value) {
  return value ? d.text(key, *value) : d.null(key);
}

// The result shared by validating and recording. The difference is rounded to two decimals, and
// the warnings are in the order in which the checks ran.
struct SettlementChecks {
  double pos_amount = 0;
  std::int64_t txn_count = 0;
  double difference = 0;
  std::vector<models::SettlementWarning> warnings;
};

// Both limits are percentages of the POS amount. The label only names the group of methods in the
// warning text.
struct Thresholds {
  double fee;
  double difference;
  const char* label;
};

Thresholds thresholds_for(db::Connection& conn, const std::string& method) {
  const bool aggregator = method == "aggregator";
  // Starts from built-in limits: 35% fees and 5% difference for an aggregator, 5% and 2% for the
  // other methods. Each stored setting replaces its own limit alone, so one that is not set, or a
  // failed read of the settings, leaves the built-in value in force.
  Thresholds t{aggregator ? 35.0 : 5.0, aggregator ? 5.0 : 2.0, aggregator ? "aggregator" : "card/UPI/wallet"};
  auto row = models::read_settings<models::SettlementSettings>(conn);
  if (row) {
    const auto& fee = aggregator ? row->settlement_fee_warn_pct_aggregator : row->settlement_fee_warn_pct_direct;
    const auto& difference =
        aggregator ? row->settlement_diff_warn_pct_aggregator : row->settlement_diff_warn_pct_direct;
    if (fee) t.fee = *fee;
    if (difference) t.difference = *difference;
  }
  return t;
}

// Only completed payments count: a split share taken back and paid again
// would otherwise count the same card money twice.
Result<SettlementChecks> compute_settlement_warnings(db::Connection& conn, const std::string& date,
                                                     const std::string& method,
                                                     const std::optional<std::string>& gateway, double settled,
                                                     double fees) {
  // Refuses cash and unknown methods before any query runs.
  if (!is_digital_method(method)) {
    return err("Settlement tracking is only for digital payments (card, upi, wallet, aggregator). Got: " + method);
  }
  SettlementChecks out;
  constexpr const char* kPos =
      "SELECT COALESCE(SUM(p.amount), 0) AS amount, COUNT(*) AS count FROM payments p JOIN orders o ON o.id = p.order_id "
      "WHERE o.business_date = ?1 AND p.payment_method = ?2 AND o.status != 'cancelled' "
      "AND p.status = 'completed' ";
  models::RowReader<PosTaken> read;
  // With a gateway only its own payments are summed. Without one, payments with a null or an empty
  // gateway name are taken together. The sum is wrapped in COALESCE, so a day without payments
  // gives 0 and not null.
  auto pos = gateway ? conn.query_row(std::string(kPos) + "AND p.gateway_name = ?3", read, date, method, *gateway)
                     : conn.query_row(std::string(kPos) + "AND (p.gateway_name IS NULL OR p.gateway_name = '')",
                                      read, date, method);
  if (!pos) return err("Failed to query POS stats: " + pos.error().text());
  out.pos_amount = pos->amount;
  out.txn_count = pos->count;
  // POS 1000, settled 950 and fees 20 leave 30 unexplained; a negative result means that more was
  // accounted for than was taken. The rounded value is stored, while the percentage check below
  // uses the unrounded one.
  const double unrounded = out.pos_amount - settled - fees;
  out.difference = tax::round2(unrounded);

  const Thresholds limits = thresholds_for(conn, method);
  auto raise = [&](const char* code, std::string message) { out.warnings.push_back({code, std::move(message)}); };
  const double pos_amount = out.pos_amount;
  // Returns at once, since the checks below would only repeat the same cause. When the settled
  // amount and the fees are 0 too, no warning is raised.
  if (pos_amount == 0 && (settled > 0 || fees > 0)) {
    raise("ZERO_POS_AMOUNT", "No POS transactions found for this date/method \xE2\x80\x94 nothing to settle.");
    return out;
  }
  if (settled > pos_amount) {
    raise("SETTLED_EXCEEDS_POS", "Settled amount (" + fixed(settled, 2) + ") exceeds POS total (" +
                                     fixed(pos_amount, 2) + ") \xE2\x80\x94 possible data entry error.");
  }
  // Can be raised together with the warning above: 1010 settled without fees against 1000 gives
  // both codes, and each must be acknowledged. 990 settled with 20 in fees gives only this one.
  if (settled + fees > pos_amount) {
    raise("TOTAL_EXCEEDS_POS", "Settled (" + fixed(settled, 2) + ") + fees (" + fixed(fees, 2) + ") = " +
                                   fixed(settled + fees, 2) + " exceeds POS total (" + fixed(pos_amount, 2) + ").");
  }
  if (fees > 0 && settled == 0) raise("FEES_WITHOUT_SETTLED", "Gateway fees recorded but settled amount is zero.");
  // Keeps both percentages from dividing by 0.
  if (pos_amount > 0) {
    const double fee_percent = fees / pos_amount * 100;
    // Strictly greater, so a fee of exactly the limit passes: 50 on 1000 is 5% and raises nothing
    // at a limit of 5.
    if (fee_percent > limits.fee) {
      raise("HIGH_FEE_PERCENT", "Gateway fees are " + fixed(fee_percent, 1) +
                                    "% of POS amount \xE2\x80\x94 threshold for " + limits.label + " is " +
                                    fixed(limits.fee, 1) + "%.");
    }
    // The absolute value treats a shortfall and an excess alike. In the example of 30 on 1000, the
    // 3% is above the built-in 2% for a card but below the 5% for an aggregator.
    const double difference_percent = std::fabs(unrounded) / pos_amount * 100;
    if (difference_percent > limits.difference) {
      raise("LARGE_DIFFERENCE", "Unexplained discrepancy of " + fixed(unrounded, 2) + " (" +
                                    fixed(difference_percent, 1) + "% of POS amount) \xE2\x80\x94 threshold for " +
                                    limits.label + " is " + fixed(limits.difference, 1) + "%.");
    }
  }
  return out;
}

// Holds the total and, as JSON text, the parts it was calculated from, so that a stored settlement
// still shows the rate in force when it was recorded.
struct ExpectedFees {
  double total = 0;
  std::string breakdown;
};

// Only the rate for every network counts: a day's settlement mixes networks.
std::optional<ExpectedFees> compute_expected_fees(db::Connection& conn, const std::string& method,
                                                  const std::optional<std::string>& gateway, double pos_amount,
                                                  std::int64_t txn_count) {
  // A missing gateway is looked up as empty text, so it matches only a rate stored with an empty
  // gateway name.
  auto rate = conn.query_row(
      "SELECT rate_percent, per_txn_fee, card_network FROM gateway_rates WHERE payment_method = ?1 "
      "AND gateway_name = ?2 AND card_network = '' AND is_active = 1 LIMIT 1",
      models::RowReader<GatewayRate>{}, method, gateway.value_or(""));
  // Without an active rate there is no expectation at all, which differs from an expected fee of
  // 0; the callers then leave both fields empty.
  if (!rate) return std::nullopt;
  models::ExpectedFeeBreakdown b;
  b.rate_percent = rate->rate_percent;
  b.per_txn_fee = rate->per_txn_fee;
  b.card_network = std::move(rate->card_network);
  b.txn_count = txn_count;
  // Each part is rounded before they are added, so the total agrees with the parts shown beside
  // it. At 2% and 1.5 per transaction, 10000 in 20 transactions gives 200 and 30, together 230.
  b.rate_component = tax::round2(pos_amount * b.rate_percent / 100);
  b.txn_component = tax::round2(static_cast<double>(txn_count) * b.per_txn_fee);
  b.total = tax::round2(b.rate_component + b.txn_component);
  return ExpectedFees{b.total, json::to_json(b)};
}

// Builds a JSON array of the codes without their messages. The codes go through the JSON writer,
// so quoting is not done by hand.
std::string codes_array(const std::vector<models::SettlementWarning>& warnings) {
  std::string out = "[";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i > 0) out += ",";
    json::write_string(out, warnings[i].code);
  }
  return out + "]";
}

}  // namespace

Result<SettlementValidation> validate_settlement(db::Connection& conn, const Services&, const Actor&,
                                                 const ValidateSettlementInput& input) {
  // The checks run on a copy, because money_input returns the amount to be used and may refuse it.
  // Recording prepares its amounts in the same way, so both judge the same figures.
  ValidateSettlementInput in = input;
  in.settled_amount = TRY(commands::money_input(in.settled_amount, "Settled amount"));
  in.gateway_fees = TRY(commands::money_input(in.gateway_fees, "Gateway fees"));
  auto checks = TRY(compute_settlement_warnings(conn, in.settlement_date, in.payment_method, in.gateway_name,
                                                in.settled_amount, in.gateway_fees));
  SettlementValidation out;
  out.pos_amount = checks.pos_amount;
  out.difference = checks.difference;
  out.warnings = std::move(checks.warnings);
  out.txn_count = checks.txn_count;
  // The expected fees are information for the caller; they raise no warning of their own.
  if (auto expected = compute_expected_fees(conn, in.payment_method, in.gateway_name, out.pos_amount, out.txn_count)) {
    out.expected_fees = expected->total;
    out.expected_fee_breakdown = std::move(expected->breakdown);
  }
  return out;
}

Result<SettlementSaveResult> record_settlement(db::Connection& conn, const Services& services, const Actor& actor,
                                               const RecordSettlementInput& input) {
  // Tested ahead of money_input, so that a negative amount is refused with this text.
  if (input.settled_amount < 0) return err("Settled amount cannot be negative.");
  if (input.gateway_fees < 0) return err("Gateway fees cannot be negative.");
  // Stored in whole paise, within the bound of every money input.
  RecordSettlementInput in = input;
  in.settled_amount = TRY(commands::money_input(in.settled_amount, "Settled amount"));
  in.gateway_fees = TRY(commands::money_input(in.gateway_fees, "Gateway fees"));
  // A settlement recorded without a status counts as settled. The check that follows covers a
  // given status as well as the default.
  const std::string status = in.status.value_or("settled");
  if (!is_settlement_status(status)) {
    return err("Invalid status: " + status + ". Must be pending, settled, or disputed.");
  }
  // The warnings are calculated anew at saving and not taken from an earlier validation, as
  // payments may have changed in between.
  auto checks = TRY(compute_settlement_warnings(conn, in.settlement_date, in.payment_method, in.gateway_name,
                                                in.settled_amount, in.gateway_fees));
  auto expected = compute_expected_fees(conn, in.payment_method, in.gateway_name, checks.pos_amount,
                                        checks.txn_count);

  SettlementSaveResult result;
  result.warnings = checks.warnings;
  std::optional<std::string> acknowledged;
  if (!checks.warnings.empty()) {
    const auto& given = in.warnings_acknowledged;
    bool all = true;
    for (const auto& w : checks.warnings) {
      // Every code raised now must be among those given; without a list none is. Given
      // LARGE_DIFFERENCE while HIGH_FEE_PERCENT is raised too, the settlement is not saved.
      // Additional codes that were not raised do no harm.
      if (!given || std::find(given->begin(), given->end(), w.code) == given->end()) all = false;
    }
    if (!all) {
      // Fills the result with what would have been stored, but assigns no id and writes nothing.
      // This is a successful result, so the caller must look at saved to tell it from a stored
      // settlement.
      SettlementRecord& preview = result.record;
      preview.settlement_date = in.settlement_date;
      preview.payment_method = in.payment_method;
      preview.gateway_name = in.gateway_name;
      preview.pos_amount = checks.pos_amount;
      preview.settled_amount = in.settled_amount;
      preview.gateway_fees = in.gateway_fees;
      preview.difference = checks.difference;
      preview.status = status;
      preview.bank_reference = in.bank_reference;
      preview.notes = in.notes;
      if (expected) {
        preview.expected_fees = expected->total;
        preview.expected_fee_breakdown = expected->breakdown;
      }
      result.saved = false;
      return result;
    }
    // Stores the codes that were really raised, not the list the caller sent. Without warnings the
    // column stays null, which the report reads as not flagged.
    acknowledged = codes_array(checks.warnings);
  }

  // Used only if the key is new. On a conflict the update leaves the id alone, so the existing row
  // keeps its own.
  const std::string id = new_uuid_v4();
  const std::optional<std::string> terminal = db::read_terminal_id(conn);
  // Has to run before the upsert, after which the former values are gone. Whether a row was found
  // also decides below between an updated and a created entry.
  auto earlier = conn.query_row(
      "SELECT settled_amount, gateway_fees, difference, status FROM settlement_records " + std::string(kByKey),
      models::RowReader<Earlier>{}, in.settlement_date, in.payment_method, in.gateway_name);

  // The conflict target repeats the COALESCE of kByKey, so null and empty gateways meet in one
  // row; SQLite requires a unique index on the same expression. On an update every listed column
  // takes the new value, even a null one: recording again without notes clears the old notes, and
  // an expected fee without a current rate becomes null.
  auto written = conn.execute(
      "INSERT INTO settlement_records (id, settlement_date, payment_method, gateway_name, pos_amount, "
      "settled_amount, gateway_fees, difference, status, bank_reference, notes, settled_by, settled_by_name, "
      "terminal_id, warnings_acknowledged, expected_fees, expected_fee_breakdown) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17) "
      "ON CONFLICT(settlement_date, payment_method, COALESCE(gateway_name, '')) DO UPDATE SET "
      "pos_amount = excluded.pos_amount, settled_amount = excluded.settled_amount, "
      "gateway_fees = excluded.gateway_fees, difference = excluded.difference, status = excluded.status, "
      "bank_reference = excluded.bank_reference, notes = excluded.notes, settled_by = excluded.settled_by, "
      "settled_by_name = excluded.settled_by_name, terminal_id = excluded.terminal_id, "
      "warnings_acknowledged = excluded.warnings_acknowledged, expected_fees = excluded.expected_fees, "
      "expected_fee_breakdown = excluded.expected_fee_breakdown, updated_at = datetime('now', 'localtime')",
      id, in.settlement_date, in.payment_method, in.gateway_name, checks.pos_amount, in.settled_amount,
      in.gateway_fees, checks.difference, status, in.bank_reference, in.notes, actor.user_id, actor.username,
      terminal, acknowledged, expected ? std::optional<double>(expected->total) : std::nullopt,
      expected ? std::optional<std::string>(expected->breakdown) : std::nullopt);
  if (!written) return err("Failed to record settlement: " + written.error().text());

  // Read back by key and not by the new id, which an updated row does not carry.
  auto stored = conn.query_row(std::string(kSettlementColumns) + kByKey, models::RowReader<SettlementRecord>{},
                               in.settlement_date, in.payment_method, in.gateway_name);
  if (!stored) return err("Failed to fetch settlement record: " + stored.error().text());

  auto details = compact();
  // The earlier values are added only when a record was replaced. Keys are written in alphabetical
  // order here and in the other entries of this file.
  if (earlier) {
    details.object("before", compact()
                                 .real("difference", earlier->difference)
                                 .real("gateway_fees", earlier->gateway_fees)
                                 .real("settled_amount", earlier->settled_amount)
                                 .text("status", earlier->status));
  }
  details.real("difference", checks.difference).real("gateway_fees", in.gateway_fees);
  optional_text(details, "gateway_name", in.gateway_name)
      .text("payment_method", in.payment_method)
      .real("pos_amount", checks.pos_amount)
      .real("settled_amount", in.settled_amount)
      .text("settlement_date", in.settlement_date)
      .text("status", status);
  optional_text(details, "warnings_acknowledged", acknowledged);
  audit_quietly(conn, services, actor, earlier ? "settlement_updated" : "settlement_created", stored->id,
                details.str(), terminal);

  // Moved out only after the audit entry has used the stored id.
  result.record = std::move(*stored);
  result.saved = true;
  return result;
}

Result<SettlementRecord> update_settlement_status(db::Connection& conn, const Services& services,
                                                  const Actor& actor, const std::string& record_id,
                                                  const std::string& status, const std::optional<std::string>& notes) {
  if (!is_settlement_status(status)) {
    return err("Invalid status: " + status + ". Must be pending, settled, or disputed.");
  }
  // Read before the update, as the entry below names the status the record is leaving.
  auto from = conn.query_one<std::string>("SELECT status FROM settlement_records WHERE id = ?1", record_id);
  // A null note keeps the stored text through COALESCE, unlike recording the settlement again,
  // which replaces it. Amounts, warnings and expected fees are not recalculated here.
  auto changed = conn.execute(
      "UPDATE settlement_records SET status = ?1, notes = COALESCE(?2, notes), "
      "updated_at = datetime('now', 'localtime') WHERE id = ?3",
      status, notes, record_id);
  if (!changed) return err("Failed to update status: " + changed.error().text());
  // The statement succeeds even if no row has this id, so the count of changed rows is what
  // reveals an unknown record.
  if (*changed == 0) return err("Settlement record not found.");

  auto details = compact();
  if (from) {
    details.text("from_status", *from);
  } else {
    details.null("from_status");
  }
  optional_text(details, "notes", notes).text("to_status", status);
  audit_quietly(conn, services, actor, "settlement_status_changed", record_id, details.str());

  auto stored = read_settlement_by_id(conn, record_id);
  if (!stored) return err("Failed to fetch updated record: " + stored.error());
  return stored;
}

Result<std::string> delete_settlement_record(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& record_id) {
  // Taken before the deletion because the audit entry needs the amounts and the key of a row that
  // no longer exists afterwards. A failed read is not reported here; the deletion below decides
  // whether the record is missing.
  auto before = read_settlement_by_id(conn, record_id);
  auto deleted = conn.execute("DELETE FROM settlement_records WHERE id = ?1", record_id);
  if (!deleted) return err("Failed to delete settlement record: " + deleted.error().text());
  if (*deleted == 0) return err("Settlement record not found.");
  if (before) {
    auto details = compact();
    details.real("difference", before->difference).real("gateway_fees", before->gateway_fees);
    optional_text(details, "gateway_name", before->gateway_name)
        .text("payment_method", before->payment_method)
        .real("pos_amount", before->pos_amount)
        .real("settled_amount", before->settled_amount)
        .text("settlement_date", before->settlement_date)
        .text("status", before->status);
    audit_quietly(conn, services, actor, "settlement_deleted", record_id, details.str());
  }
  return std::string("Settlement record deleted.");
}

namespace {

using PairingKey = std::tuple<std::string, std::string, std::optional<std::string>>;

// Steps `sql` with `args`; a row that cannot be read is left out and a failed
// step ends the list: the report shows what it can rather than nothing.
template <class T, class F, class... Args>
Result<std::vector<T>> lenient_rows(db::Connection& conn, std::string_view sql, F&& read, const Args&... args) {
  // Errors in preparing or binding the statement are still returned, since they concern the query
  // as a whole and not one row.
  auto statement = conn.prepare_cached(sql);
  if (!statement) return err(statement.error().text());
  auto bound = statement->bind_all(args...);
  if (!bound) return err(bound.error().text());
  std::vector<T> rows;
  while (true) {
    auto more = statement->step();
    // Ends the loop both after the last row and on a failed step, keeping the rows gathered so
    // far.
    if (!more || !*more) break;
    auto row = read(statement->row());
    if (row) rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace

Result<SettlementReport> get_settlement_report(db::Connection& conn, const Services&, const Actor&,
                                               const std::string& start_date, const std::string& end_date,
                                               const SettlementReportFilters& filters) {
  using models::SettlementReportRow;
  models::RowReader<ReportGroupRow> group_reader;
  auto read_group = [&](const db::Row& r) -> db::DbResult<SettlementReportRow> {
    // Copies only the base part of the row read, which turns the short column list back into a
    // report row.
    return SettlementReportRow(TRY(group_reader(r)));
  };
  // Leaves out cancelled orders and payments that are not completed, as
  // compute_settlement_warnings does, so a line's POS amount is drawn from the same payments as
  // the check at recording. Both ends of the date range are included.
  auto groups = TRY(lenient_rows<SettlementReportRow>(
      conn,
      "SELECT o.business_date, p.payment_method, p.gateway_name, COUNT(*) AS txn_count, "
      "ROUND(SUM(p.amount), 2) AS pos_amount "
      "FROM payments p JOIN orders o ON o.id = p.order_id "
      "WHERE o.business_date >= ?1 AND o.business_date <= ?2 AND p.payment_method IN (?3, ?4, ?5, ?6) "
      "AND o.status != 'cancelled' AND p.status = 'completed' "
      "GROUP BY o.business_date, p.payment_method, p.gateway_name "
      "ORDER BY o.business_date DESC, p.payment_method ASC, p.gateway_name ASC",
      read_group, start_date, end_date, std::string("card"), std::string("upi"), std::string("wallet"),
      std::string("aggregator")));

  models::RowReader<SettlementRecord> record_reader;
  auto records = TRY(lenient_rows<SettlementRecord>(
      conn, std::string(kSettlementColumns) + "WHERE settlement_date >= ?1 AND settlement_date <= ?2",
      [&](const db::Row& r) { return record_reader(r); }, start_date, end_date));

  SettlementReport report;
  report.start_date = start_date;
  report.end_date = end_date;
  models::RowReader<GatewayName> gateway_reader;
  // Independent of the report's filters, so choosing one gateway does not remove the others from
  // this list.
  report.gateways = TRY(lenient_rows<std::string>(
      conn,
      "SELECT DISTINCT p.gateway_name FROM payments p JOIN orders o ON o.id = p.order_id "
      "WHERE p.gateway_name IS NOT NULL AND p.gateway_name != '' "
      "AND o.business_date >= ?1 AND o.business_date <= ?2 ORDER BY p.gateway_name ASC",
      [&](const db::Row& r) -> db::DbResult<std::string> {
        auto name = gateway_reader(r);
        if (!name) return err(std::move(name).error());
        return std::move(name->gateway_name);
      },
      start_date, end_date));

  // The map points into records, which must therefore neither grow nor be moved while the map is
  // in use.
  std::map<PairingKey, const SettlementRecord*> by_key;
  for (const auto& r : records) by_key[{r.settlement_date, r.payment_method, r.gateway_name}] = &r;

  auto& summary = report.summary;
  double fees_with_expected = 0;
  // Lines come from the payments, so a settlement record that no payment group in the range
  // matches adds neither a line nor an amount to the summary.
  for (auto& line : groups) {
    auto found = by_key.find({line.settlement_date, line.payment_method, line.gateway_name});
    // Pairing comes before the filters, because the status to be filtered on is known only from
    // the record. A group without a record keeps its settlement members unset.
    if (found != by_key.end()) {
      const SettlementRecord& r = *found->second;
      line.settled_amount = r.settled_amount;
      line.gateway_fees = r.gateway_fees;
      line.difference = r.difference;
      line.status = r.status;
      line.bank_reference = r.bank_reference;
      line.notes = r.notes;
      line.record_id = r.id;
      line.settled_by_name = r.settled_by_name;
      line.warnings_acknowledged = r.warnings_acknowledged;
      line.expected_fees = r.expected_fees;
      line.expected_fee_breakdown = r.expected_fee_breakdown;
    }
    if (filters.method && line.payment_method != *filters.method) continue;
    if (filters.gateway && line.gateway_name != filters.gateway) continue;
    if (filters.status && line.status != *filters.status) continue;

    // Reached only by lines that pass every filter, so the summary describes the lines shown and
    // not the whole date range.
    summary.total_pos_amount += line.pos_amount;
    if (line.settled_amount) summary.total_settled_amount += *line.settled_amount;
    if (line.gateway_fees) summary.total_gateway_fees += *line.gateway_fees;
    if (line.difference) summary.total_difference += *line.difference;
    // A line without a settlement record falls into none of the three counts, so together they can
    // be fewer than the lines.
    if (line.status == "pending") ++summary.pending_count;
    if (line.status == "settled") ++summary.settled_count;
    if (line.status == "disputed") ++summary.disputed_count;
    if (line.warnings_acknowledged) ++summary.flagged_count;
    if (line.expected_fees) {
      summary.total_expected_fees += *line.expected_fees;
      // Collects actual fees only from lines that also have expected ones, so that the deviation
      // compares like with like. One line with 25 paid and 20 expected, and another with 40 paid
      // and no expectation, give 25 - 20 = 5 and not 65 - 20 = 45.
      if (line.gateway_fees) fees_with_expected += *line.gateway_fees;
    }
    // Comes last in the loop, since the line is moved away and may not be read afterwards.
    report.lines.push_back(std::move(line));
  }
  // The average is weighted by amount and includes POS amounts not settled yet: 30 in fees on
  // lines of 1000 settled and 1000 unsettled gives 1.5%, not 3%. With no POS amount the division
  // is skipped.
  if (summary.total_pos_amount > 0) {
    summary.avg_fee_percent = tax::round2(summary.total_gateway_fees / summary.total_pos_amount * 100);
  }
  // Positive when the gateways charged more than their rates foresee, negative when they charged
  // less. Without expected fees the deviation is not set here.
  if (summary.total_expected_fees > 0) {
    summary.fee_deviation = tax::round2(fees_with_expected - summary.total_expected_fees);
  }
  return report;
}

}  // namespace tavolyn::payments
