/*
 * Pairs plain data structs for settlements, their report, their checks and the gateway rates with
 * `json_record` overloads that bind the members to JSON keys and, for the stored rows, to table
 * columns as well. A settlement comes in as `RecordSettlementInput` and goes back inside
 * `SettlementSaveResult`, while `SettlementValidation` carries the figures and warnings of a
 * check. The report collects rows and a summary into `SettlementReport`. Nothing is computed or
 * checked here: the structs hold what they are given, so totals, differences and status words have
 * to be right before they are put in.
 */
#pragma once
// Settlements of gateway payouts and the gateway rates behind the expected
// fees. `SettlementRecord` is the command form of a `settlement_records` row;
// `SyncSettlementRecord` the row in full sync, which has no
// `warningsAcknowledged`, puts the expected fees before `createdAt` and
// allows a null `updatedAt`. JSON held in texts is never parsed here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// The amounts start at 0 because a bare double member would otherwise hold an indeterminate value.
// The struct stays an aggregate, so positional initialisers depend on member order: a member
// inserted in the middle shifts the values after it, and neighbours of one type let that compile.
struct SettlementRecord {
  std::string id;
  std::string settlement_date;
  std::string payment_method;
  std::optional<std::string> gateway_name;
  double pos_amount = 0;
  double settled_amount = 0;
  double gateway_fees = 0;
  // Held as a value of its own beside the amounts. Nothing here works it out again, so code that
  // changes `pos_amount`, `settled_amount` or `gateway_fees` has to set this too.
  double difference = 0;
  std::string status;  // "pending", "settled" or "disputed"
  std::optional<std::string> bank_reference;
  std::optional<std::string> notes;
  std::optional<std::string> settled_by;
  std::optional<std::string> settled_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::string updated_at;
  // Kept as one text here but as a list of strings in `RecordSettlementInput`, so the two cannot
  // be assigned to each other. The list holding HIGH_FEE_PERCENT becomes the text
  // ["HIGH_FEE_PERCENT"].
  std::optional<std::string> warnings_acknowledged;   // JSON array of warning codes
  std::optional<double> expected_fees;
  // The text form of `ExpectedFeeBreakdown`. As the member is a string, it sits in the record's
  // JSON as a quoted string, not as a nested object, and whoever wants its parts has to parse it a
  // second time.
  std::optional<std::string> expected_fee_breakdown;  // JSON object, keys in byte order
};

// The argument only carries the type. `std::type_identity<SettlementRecord>` has this namespace
// among its associated ones, so argument-dependent lookup finds the overload from the JSON code
// without an include there. The defaulted template parameter makes it a template, whose body and
// deduced return type are worked out only where it is used.
template <class = void>
constexpr auto json_record(std::type_identity<SettlementRecord>) {
  using namespace tavolyn::json;
  using S = SettlementRecord;
  // Each field names its JSON key first and its table column second, and both are independent of
  // the C++ member name, so a member can be renamed without touching stored or sent data. The
  // compiler cannot check a pairing: "settledBy" bound to `settled_by_name` would compile, since
  // both are optional strings.
  return record<S>("SettlementRecord", field("id", &S::id).column("id"),
                   field("settlementDate", &S::settlement_date).column("settlement_date"),
                   field("paymentMethod", &S::payment_method).column("payment_method"),
                   field("gatewayName", &S::gateway_name).column("gateway_name"),
                   field("posAmount", &S::pos_amount).column("pos_amount"),
                   field("settledAmount", &S::settled_amount).column("settled_amount"),
                   field("gatewayFees", &S::gateway_fees).column("gateway_fees"),
                   field("difference", &S::difference).column("difference"),
                   field("status", &S::status).column("status"),
                   field("bankReference", &S::bank_reference).column("bank_reference"),
                   field("notes", &S::notes).column("notes"),
                   field("settledBy", &S::settled_by).column("settled_by"),
                   field("settledByName", &S::settled_by_name).column("settled_by_name"),
                   field("terminalId", &S::terminal_id).column("terminal_id"),
                   field("createdAt", &S::created_at).column("created_at"),
                   field("updatedAt", &S::updated_at).column("updated_at"),
                   field("warningsAcknowledged", &S::warnings_acknowledged).column("warnings_acknowledged"),
                   field("expectedFees", &S::expected_fees).column("expected_fees"),
                   field("expectedFeeBreakdown", &S::expected_fee_breakdown).column("expected_fee_breakdown"));
}

// A type of its own because its members and their nullability differ from the command form. A
// column added to the table has to be considered for both structs and both field lists.
struct SyncSettlementRecord {
  std::string id;
  std::string settlement_date;
  std::string payment_method;
  std::optional<std::string> gateway_name;
  double pos_amount = 0;
  double settled_amount = 0;
  double gateway_fees = 0;
  double difference = 0;
  std::string status;
  std::optional<std::string> bank_reference;
  std::optional<std::string> notes;
  std::optional<std::string> settled_by;
  std::optional<std::string> settled_by_name;
  std::optional<std::string> terminal_id;
  std::optional<double> expected_fees;
  std::optional<std::string> expected_fee_breakdown;
  std::string created_at;
  // A null here has no counterpart in `SettlementRecord::updated_at`, which is a plain string, so
  // a conversion to that form has to choose a value for it.
  std::optional<std::string> updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<SyncSettlementRecord>) {
  using namespace tavolyn::json;
  using S = SyncSettlementRecord;
  return record<S>("SyncSettlementRecord", field("id", &S::id).column("id"),
                   field("settlementDate", &S::settlement_date).column("settlement_date"),
                   field("paymentMethod", &S::payment_method).column("payment_method"),
                   field("gatewayName", &S::gateway_name).column("gateway_name"),
                   field("posAmount", &S::pos_amount).column("pos_amount"),
                   field("settledAmount", &S::settled_amount).column("settled_amount"),
                   field("gatewayFees", &S::gateway_fees).column("gateway_fees"),
                   field("difference", &S::difference).column("difference"),
                   field("status", &S::status).column("status"),
                   field("bankReference", &S::bank_reference).column("bank_reference"),
                   field("notes", &S::notes).column("notes"),
                   field("settledBy", &S::settled_by).column("settled_by"),
                   field("settledByName", &S::settled_by_name).column("settled_by_name"),
                   field("terminalId", &S::terminal_id).column("terminal_id"),
                   field("expectedFees", &S::expected_fees).column("expected_fees"),
                   field("expectedFeeBreakdown", &S::expected_fee_breakdown).column("expected_fee_breakdown"),
                   field("createdAt", &S::created_at).column("created_at"),
                   field("updatedAt", &S::updated_at).column("updated_at"));
}

// One line of the settlement report: a group of digital payments (date,
// method, gateway) with its settlement, if one is recorded.
struct SettlementReportRow {
  // Date, method and gateway together identify the group. Card payments of one day through two
  // gateways make two rows, each with its own count and amount.
  std::string settlement_date;
  std::string payment_method;
  std::optional<std::string> gateway_name;
  std::int64_t txn_count = 0;
  double pos_amount = 0;
  // Null means that no figure was recorded, which differs from a recorded 0. The payments' own
  // figures above are plain numbers because the group has them with or without a settlement.
  std::optional<double> settled_amount;
  std::optional<double> gateway_fees;
  std::optional<double> difference;
  // The starting value serves a group without a settlement, which therefore reads the same as one
  // whose recorded settlement is still pending.
  std::string status{"pending"};
  std::optional<std::string> bank_reference;
  std::optional<std::string> notes;
  // Tells those two cases apart: it is null when the group has no settlement record to refer to.
  std::optional<std::string> record_id;
  std::optional<std::string> settled_by_name;
  std::optional<std::string> warnings_acknowledged;
  std::optional<double> expected_fees;
  std::optional<std::string> expected_fee_breakdown;
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementReportRow>) {
  using namespace tavolyn::json;
  using R = SettlementReportRow;
  // No columns are named, unlike in the stored records: the row joins payments with a settlement
  // and so matches no single table.
  return record<R>("SettlementReportRow", field("settlementDate", &R::settlement_date),
                   field("paymentMethod", &R::payment_method), field("gatewayName", &R::gateway_name),
                   field("txnCount", &R::txn_count), field("posAmount", &R::pos_amount),
                   field("settledAmount", &R::settled_amount), field("gatewayFees", &R::gateway_fees),
                   field("difference", &R::difference), field("status", &R::status),
                   field("bankReference", &R::bank_reference), field("notes", &R::notes),
                   field("recordId", &R::record_id), field("settledByName", &R::settled_by_name),
                   field("warningsAcknowledged", &R::warnings_acknowledged),
                   field("expectedFees", &R::expected_fees),
                   field("expectedFeeBreakdown", &R::expected_fee_breakdown));
}

// The members are plain numbers starting at 0, so the summary of a report without lines gives
// zeros, not nulls.
struct SettlementSummary {
  double total_pos_amount = 0;
  double total_settled_amount = 0;
  double total_gateway_fees = 0;
  double total_difference = 0;
  // One counter for each of the three status words. A new status would need a counter and a field
  // of its own to show up here.
  std::int64_t pending_count = 0;
  std::int64_t settled_count = 0;
  std::int64_t disputed_count = 0;
  double avg_fee_percent = 0;
  std::int64_t flagged_count = 0;
  double total_expected_fees = 0;
  double fee_deviation = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementSummary>) {
  using namespace tavolyn::json;
  using S = SettlementSummary;
  return record<S>("SettlementSummary", field("totalPosAmount", &S::total_pos_amount),
                   field("totalSettledAmount", &S::total_settled_amount),
                   field("totalGatewayFees", &S::total_gateway_fees), field("totalDifference", &S::total_difference),
                   field("pendingCount", &S::pending_count), field("settledCount", &S::settled_count),
                   field("disputedCount", &S::disputed_count), field("avgFeePercent", &S::avg_fee_percent),
                   field("flaggedCount", &S::flagged_count), field("totalExpectedFees", &S::total_expected_fees),
                   field("feeDeviation", &S::fee_deviation));
}

// The result of `get_settlement_report`.
struct SettlementReport {
  std::string start_date;
  std::string end_date;
  SettlementSummary summary;
  std::vector<SettlementReportRow> lines;  // newest date first
  std::vector<std::string> gateways;       // distinct non-empty gateway names, in name order
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementReport>) {
  using namespace tavolyn::json;
  using R = SettlementReport;
  // `summary` and the elements of `lines` are records themselves, described by their own
  // `json_record` overloads, so their keys are changed there and not in this list.
  return record<R>("SettlementReport", field("startDate", &R::start_date), field("endDate", &R::end_date),
                   field("summary", &R::summary), field("lines", &R::lines), field("gateways", &R::gateways));
}

// One finding of the settlement checks ("SETTLED_EXCEEDS_POS",
// "TOTAL_EXCEEDS_POS", "FEES_WITHOUT_SETTLED", "HIGH_FEE_PERCENT",
// "LARGE_DIFFERENCE").
struct SettlementWarning {
  // The code is what an acknowledgement stores, so renaming one leaves earlier acknowledgements
  // pointing at the old word. The message is not part of what is stored there and can be reworded.
  std::string code;
  std::string message;
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementWarning>) {
  using namespace tavolyn::json;
  using W = SettlementWarning;
  return record<W>("SettlementWarning", field("code", &W::code), field("message", &W::message));
}

// The result of `validate_settlement`.
struct SettlementValidation {
  double pos_amount = 0;
  double difference = 0;
  std::vector<SettlementWarning> warnings;
  // Null and 0 are different answers: 0 is an expected fee of nothing, null is no expected fee at
  // all.
  std::optional<double> expected_fees;
  std::optional<std::string> expected_fee_breakdown;
  std::int64_t txn_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementValidation>) {
  using namespace tavolyn::json;
  using V = SettlementValidation;
  return record<V>("SettlementValidation", field("posAmount", &V::pos_amount), field("difference", &V::difference),
                   field("warnings", &V::warnings), field("expectedFees", &V::expected_fees),
                   field("expectedFeeBreakdown", &V::expected_fee_breakdown), field("txnCount", &V::txn_count));
}

// The result of `record_settlement`. When `saved` is false nothing was stored
// and `record` holds the settlement as entered, with empty id and times.
struct SettlementSaveResult {
  // A complete record even when nothing was stored, so a filled-in record is no proof of a save.
  // Look at `saved` before using its id or times.
  SettlementRecord record;
  std::vector<SettlementWarning> warnings;
  // Starts as false, so a result returned early reports no save unless the storing code sets it.
  bool saved = false;
};

template <class = void>
constexpr auto json_record(std::type_identity<SettlementSaveResult>) {
  using namespace tavolyn::json;
  using R = SettlementSaveResult;
  return record<R>("SettlementSaveResult", field("record", &R::record), field("warnings", &R::warnings),
                   field("saved", &R::saved));
}

// The input of `record_settlement`.
struct RecordSettlementInput {
  // The input has no member for the POS amount, the difference, the expected fees or the settling
  // user. A caller cannot supply them this way, and they have to be filled in on the way to a
  // `SettlementRecord`.
  std::string settlement_date;
  std::string payment_method;
  std::optional<std::string> gateway_name;
  double settled_amount = 0;
  double gateway_fees = 0;
  std::optional<std::string> bank_reference;
  std::optional<std::string> notes;
  std::optional<std::string> status;  // absent or null: "settled"
  // An absent list and an empty one stay distinct: the first says nothing about warnings, the
  // second names none as acknowledged.
  std::optional<std::vector<std::string>> warnings_acknowledged;
};

template <class = void>
constexpr auto json_record(std::type_identity<RecordSettlementInput>) {
  using namespace tavolyn::json;
  using I = RecordSettlementInput;
  return record<I>("RecordSettlementInput", field("settlementDate", &I::settlement_date),
                   field("paymentMethod", &I::payment_method), field("gatewayName", &I::gateway_name),
                   field("settledAmount", &I::settled_amount), field("gatewayFees", &I::gateway_fees),
                   field("bankReference", &I::bank_reference), field("notes", &I::notes),
                   field("status", &I::status), field("warningsAcknowledged", &I::warnings_acknowledged));
}

// The parts of an expected fee, stored as the JSON text of
// `expectedFeeBreakdown`. Declared in the byte order of its keys, which is
// the order that text lists them in.
struct ExpectedFeeBreakdown {
  // A new member has to go in at its key's place. Byte order puts "rate_component" before
  // "rate_percent" because c precedes p, "total" before "txn_component" because o precedes x, and
  // "txn_component" before "txn_count" because m precedes u.
  std::string card_network;  // empty for a rate that covers all networks
  double per_txn_fee = 0;
  double rate_component = 0;
  double rate_percent = 0;
  double total = 0;
  double txn_component = 0;
  std::int64_t txn_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ExpectedFeeBreakdown>) {
  using namespace tavolyn::json;
  using B = ExpectedFeeBreakdown;
  // The keys are in snake case, unlike the camel case of the other records. They are part of texts
  // already stored with settlements, so a renamed key would no longer match those.
  return record<B>("ExpectedFeeBreakdown", field("card_network", &B::card_network),
                   field("per_txn_fee", &B::per_txn_fee), field("rate_component", &B::rate_component),
                   field("rate_percent", &B::rate_percent), field("total", &B::total),
                   field("txn_component", &B::txn_component), field("txn_count", &B::txn_count));
}

struct GatewayRate {
  std::string id;
  std::string payment_method;
  // An empty string stands for no gateway here, while a settlement uses a null `gateway_name`. An
  // empty optional never equals an empty string in C++, so a lookup has to turn the null into ""
  // before it compares.
  std::string gateway_name;  // empty when none
  double rate_percent = 0;
  double per_txn_fee = 0;
  std::string card_network;  // empty for all networks
  // A deleted rate keeps its row, so code that picks a rate has to test this flag or it would also
  // find deleted ones.
  bool is_active = true;     // false once deleted
  std::string created_at;
  std::string updated_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<GatewayRate>) {
  using namespace tavolyn::json;
  using G = GatewayRate;
  // Columns are named because a rate is a stored row, and `isActive` is among the fields, so the
  // deletion mark is carried with the record.
  return record<G>("GatewayRate", field("id", &G::id).column("id"),
                   field("paymentMethod", &G::payment_method).column("payment_method"),
                   field("gatewayName", &G::gateway_name).column("gateway_name"),
                   field("ratePercent", &G::rate_percent).column("rate_percent"),
                   field("perTxnFee", &G::per_txn_fee).column("per_txn_fee"),
                   field("cardNetwork", &G::card_network).column("card_network"),
                   field("isActive", &G::is_active).column("is_active"),
                   field("createdAt", &G::created_at).column("created_at"),
                   field("updatedAt", &G::updated_at).column("updated_at"));
}

}  // namespace tavolyn::models
