/*
 * Carries the input of the payments commands from named parameters into typed members. Two layers
 * work together: the Input records describe nested objects, with a json_record overload tying each
 * camelCase key to a member, and the Args structs list a command's top-level parameters in
 * kParams. The command table in rows.hpp names an Args type beside each handler, so a key renamed
 * here changes what callers must send. These types check no amount or status themselves; for
 * settlements that is done by the functions in settlements.cpp.
 */
#pragma once
// Argument records of the commands of Payments, settlements, cash and shifts, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"
#include "models/money/payment.hpp"
#include "models/money/settlement.hpp"
#include "models/money/shift.hpp"

namespace tavolyn::commands {

// Only notes can be told apart as absent; the other members start as empty text or 0.
struct CashEntryInput {
  std::string entry_type;
  double amount = 0;
  std::string reason;
  std::optional<std::string> notes;
};
// The std::type_identity argument carries the type without building a value, and
// argument-dependent lookup finds this overload because CashEntryInput lives in the same
// namespace. Moved to another namespace, it would no longer be found that way. Being a template,
// its body is instantiated only where it is used.
template <class = void>
constexpr auto json_record(std::type_identity<CashEntryInput>) {
  using namespace tavolyn::json;
  // The first text names the record, and each field pairs an outside key with a member pointer, so
  // entryType belongs to entry_type. A member added to the struct needs its own field here to
  // become part of the record.
  return record<CashEntryInput>("CashEntryInput",
      field("entryType", &CashEntryInput::entry_type),
      field("amount", &CashEntryInput::amount),
      field("reason", &CashEntryInput::reason),
      field("notes", &CashEntryInput::notes));
}

struct CloseShiftInput {
  double closing_cash = 0;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<CloseShiftInput>) {
  using namespace tavolyn::json;
  return record<CloseShiftInput>("CloseShiftInput",
      field("closingCash", &CloseShiftInput::closing_cash),
      field("notes", &CloseShiftInput::notes));
}

// rate_percent is a percentage, not a fraction: compute_expected_fees in settlements.cpp divides
// it by 100 and adds per_txn_fee once per transaction. With 2 and 1.5, a total of 10000 in 20
// payments gives 200 + 30 = 230.
struct CreateGatewayRateInput {
  std::string payment_method;
  std::optional<std::string> gateway_name;
  double rate_percent = 0;
  double per_txn_fee = 0;
  // The expected fees of a settlement use only rates whose stored network is empty text, so a rate
  // for one card network does not enter them.
  std::optional<std::string> card_network;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateGatewayRateInput>) {
  using namespace tavolyn::json;
  return record<CreateGatewayRateInput>("CreateGatewayRateInput",
      field("paymentMethod", &CreateGatewayRateInput::payment_method),
      field("gatewayName", &CreateGatewayRateInput::gateway_name),
      field("ratePercent", &CreateGatewayRateInput::rate_percent),
      field("perTxnFee", &CreateGatewayRateInput::per_txn_fee),
      field("cardNetwork", &CreateGatewayRateInput::card_network));
}

using models::CreatePaymentInput;

using models::OpenShiftInput;

using models::RecordSettlementInput;

// Both members are optional so that one left out differs from a 0 that was sent, since 0 is a
// possible rate or fee. Method, gateway and network cannot be changed through this record.
struct UpdateGatewayRateInput {
  std::optional<double> rate_percent;
  std::optional<double> per_txn_fee;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateGatewayRateInput>) {
  using namespace tavolyn::json;
  return record<UpdateGatewayRateInput>("UpdateGatewayRateInput",
      field("ratePercent", &UpdateGatewayRateInput::rate_percent),
      field("perTxnFee", &UpdateGatewayRateInput::per_txn_fee));
}

// Has no status, bank reference or acknowledgement, because validating a settlement stores
// nothing.
struct ValidateSettlementInput {
  std::string settlement_date;
  std::string payment_method;
  std::optional<std::string> gateway_name;
  // To be given net of fees, as both amounts are subtracted from the POS total: 1000 taken, 980
  // settled and 20 in fees leave a difference of 0.
  double settled_amount = 0;
  double gateway_fees = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<ValidateSettlementInput>) {
  using namespace tavolyn::json;
  return record<ValidateSettlementInput>("ValidateSettlementInput",
      field("settlementDate", &ValidateSettlementInput::settlement_date),
      field("paymentMethod", &ValidateSettlementInput::payment_method),
      field("gatewayName", &ValidateSettlementInput::gateway_name),
      field("settledAmount", &ValidateSettlementInput::settled_amount),
      field("gatewayFees", &ValidateSettlementInput::gateway_fees));
}

// Parameters, in the order in which they are read.

struct AddCashEntryArgs {
  CashEntryInput input;
  std::string token;
  // Static, so the list belongs to the type and takes no space in an instance. The member pointers
  // let one generic reader fill any struct that has a kParams.
  static constexpr auto kParams =
      std::tuple{param("input", &AddCashEntryArgs::input), param("token", &AddCashEntryArgs::token)};
};

// Here the token comes first, while AddCashEntryArgs takes its input first. The order differs
// between commands, so it is kept per struct.
struct GetCashEntriesArgs {
  std::string token;
  std::string date;
  static constexpr auto kParams =
      std::tuple{param("token", &GetCashEntriesArgs::token), param("date", &GetCashEntriesArgs::date)};
};

struct DeleteCashEntryArgs {
  std::string token;
  std::string entry_id;
  static constexpr auto kParams =
      std::tuple{param("token", &DeleteCashEntryArgs::token), param("entryId", &DeleteCashEntryArgs::entry_id)};
};

struct ShiftIdArgs {
  std::string token;
  std::string shift_id;
  static constexpr auto kParams =
      std::tuple{param("token", &ShiftIdArgs::token), param("shiftId", &ShiftIdArgs::shift_id)};
};

struct ShiftHistoryArgs {
  std::string token;
  // A missing limit stays distinct from 0; no default is chosen here.
  std::optional<std::int32_t> limit;
  static constexpr auto kParams =
      std::tuple{param("token", &ShiftHistoryArgs::token), param("limit", &ShiftHistoryArgs::limit)};
};

struct CloseShiftArgs {
  std::string shift_id;
  CloseShiftInput input;
  std::string token;
  static constexpr auto kParams = std::tuple{param("shiftId", &CloseShiftArgs::shift_id),
                                             param("input", &CloseShiftArgs::input),
                                             param("token", &CloseShiftArgs::token)};
};

struct CreateGatewayRateArgs {
  std::string token;
  CreateGatewayRateInput input;
  static constexpr auto kParams =
      std::tuple{param("token", &CreateGatewayRateArgs::token), param("input", &CreateGatewayRateArgs::input)};
};

struct CreatePaymentArgs {
  CreatePaymentInput input;
  std::string token;
  static constexpr auto kParams =
      std::tuple{param("input", &CreatePaymentArgs::input), param("token", &CreatePaymentArgs::token)};
};

struct CancelPaymentArgs {
  std::string token;
  std::string id;
  std::optional<std::string> reason;
  static constexpr auto kParams = std::tuple{param("token", &CancelPaymentArgs::token),
                                             param("id", &CancelPaymentArgs::id),
                                             param("reason", &CancelPaymentArgs::reason)};
};

// get_payments, get_payment_summary.
struct OrderPaymentsArgs {
  std::string token;
  std::string order_id;
  static constexpr auto kParams =
      std::tuple{param("token", &OrderPaymentsArgs::token), param("orderId", &OrderPaymentsArgs::order_id)};
};

struct OpenShiftArgs {
  OpenShiftInput input;
  std::string token;
  static constexpr auto kParams =
      std::tuple{param("input", &OpenShiftArgs::input), param("token", &OpenShiftArgs::token)};
};

struct RecordSettlementArgs {
  RecordSettlementInput input;
  std::string token;
  static constexpr auto kParams =
      std::tuple{param("input", &RecordSettlementArgs::input), param("token", &RecordSettlementArgs::token)};
};

struct UpdateGatewayRateArgs {
  std::string token;
  std::string id;
  // The rate to change is named by id beside this object, not inside it.
  UpdateGatewayRateInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateGatewayRateArgs::token),
                                             param("id", &UpdateGatewayRateArgs::id),
                                             param("input", &UpdateGatewayRateArgs::input)};
};

struct ValidateSettlementArgs {
  ValidateSettlementInput input;
  std::string token;
  static constexpr auto kParams =
      std::tuple{param("input", &ValidateSettlementArgs::input), param("token", &ValidateSettlementArgs::token)};
};

struct UpdateSettlementStatusArgs {
  std::string token;
  std::string record_id;
  // Free text here; update_settlement_status accepts only pending, settled or disputed.
  std::string status;
  // When absent, the notes already stored are kept.
  std::optional<std::string> notes;
  static constexpr auto kParams = std::tuple{param("token", &UpdateSettlementStatusArgs::token),
                                             param("recordId", &UpdateSettlementStatusArgs::record_id),
                                             param("status", &UpdateSettlementStatusArgs::status),
                                             param("notes", &UpdateSettlementStatusArgs::notes)};
};

struct SettlementRecordIdArgs {
  std::string token;
  std::string record_id;
  static constexpr auto kParams = std::tuple{param("token", &SettlementRecordIdArgs::token),
                                             param("recordId", &SettlementRecordIdArgs::record_id)};
};

struct SettlementReportArgs {
  std::string token;
  // Both dates belong to the range and are compared with the business date as text, so they must
  // have the same format as the stored dates.
  std::string start_date;
  std::string end_date;
  // A filter left out does not narrow the report. A status filter also drops groups of payments
  // that have no settlement record yet, as those have no status to match.
  std::optional<std::string> method_filter;
  std::optional<std::string> gateway_filter;
  std::optional<std::string> status_filter;
  static constexpr auto kParams = std::tuple{param("token", &SettlementReportArgs::token),
                                             param("startDate", &SettlementReportArgs::start_date),
                                             param("endDate", &SettlementReportArgs::end_date),
                                             param("methodFilter", &SettlementReportArgs::method_filter),
                                             param("gatewayFilter", &SettlementReportArgs::gateway_filter),
                                             param("statusFilter", &SettlementReportArgs::status_filter)};
};

}  // namespace tavolyn::commands
