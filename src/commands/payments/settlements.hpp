#pragma once
// What the gateways paid into the bank against the digital payments taken:
// the fee schedule of each gateway (rates), the day's settlement checked and
// recorded per date, method and gateway, and the report that pairs the two.
//
// Every operation runs on the caller's locked connection as the signed-in
// Actor ("manage:billing", the report "report:sales"). Nothing here is
// announced to other terminals: rates and settlements reach them only in the
// full-sync bundle. Refusals are the settlement screen's own texts.

#include <optional>
#include <string>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/payments/payments_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/settlement.hpp"

namespace tavolyn::payments {

using commands::Actor;
using commands::CreateGatewayRateInput;
using commands::Services;
using commands::UpdateGatewayRateInput;
using commands::ValidateSettlementInput;
using models::GatewayRate;
using models::RecordSettlementInput;
using models::SettlementRecord;
using models::SettlementReport;
using models::SettlementSaveResult;
using models::SettlementValidation;

// ---- Gateway rates ----

// The active rates, by method and gateway.
Result<std::vector<GatewayRate>> get_gateway_rates(db::Connection& conn, const Services& services,
                                                   const Actor& actor);
// A new active rate; the card network is kept in lower case. A second rate of
// one method, gateway and network (deactivated ones included) is refused
// with "A gateway rate for '<method>' / '<gateway>' / '<network>' already exists.".
Result<GatewayRate> create_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const CreateGatewayRateInput& input);
// Changes either fee or both; method, gateway and network never change.
Result<GatewayRate> update_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const std::string& id, const UpdateGatewayRateInput& input);
// Deactivates for good: the row stays, out of the list and the fee checks.
Result<std::string> delete_gateway_rate(db::Connection& conn, const Services& services, const Actor& actor,
                                        const std::string& id);
// One zero-fee rate for every method and gateway that past payments used and
// that has no rate of any network yet, all in one transaction.
Result<std::vector<GatewayRate>> auto_seed_gateway_rates(db::Connection& conn, const Services& services,
                                                         const Actor& actor);

// ---- Settlements ----

// The POS side of one date, method and gateway, the difference, the expected
// fees and the warnings; writes nothing.
Result<SettlementValidation> validate_settlement(db::Connection& conn, const Services& services, const Actor& actor,
                                                 const ValidateSettlementInput& input);
// The same checks, then the row of that date, method and gateway written or
// replaced (keeping its id and creation time), but only when every warning
// raised is acknowledged; otherwise `saved` false with a preview.
Result<SettlementSaveResult> record_settlement(db::Connection& conn, const Services& services, const Actor& actor,
                                               const RecordSettlementInput& input);
Result<SettlementRecord> update_settlement_status(db::Connection& conn, const Services& services,
                                                  const Actor& actor, const std::string& record_id,
                                                  const std::string& status, const std::optional<std::string>& notes);
Result<std::string> delete_settlement_record(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::string& record_id);

struct SettlementReportFilters {
  std::optional<std::string> method;
  std::optional<std::string> gateway;
  std::optional<std::string> status;
};
// Digital payments grouped by business date, method and gateway, each beside
// its recorded settlement ("pending" without one), newest date first.
Result<SettlementReport> get_settlement_report(db::Connection& conn, const Services& services, const Actor& actor,
                                               const std::string& start_date, const std::string& end_date,
                                               const SettlementReportFilters& filters);

}  // namespace tavolyn::payments
