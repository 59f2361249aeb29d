/*
 * Declares the entry points through which the command table reaches the delivery platforms'
 * orders, configuration, item mappings, payout reconciliation and events. They share one shape:
 * the context by reference, one args record by value, and a Result or Status in which a refused
 * check and a failed operation both come back as an error. The guards named below are not enforced
 * by these declarations; the definitions look them up in the rows by function address, so a
 * comment here and the row it describes have to be changed together.
 */
#pragma once
// The commands of the delivery platforms as the command table calls them.

#include <cstdint>
#include <span>
#include <vector>

#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/kit/event_processor.hpp"
#include "common/result.hpp"
#include "models/aggregator/aggregator.hpp"
#include "models/aggregator/reconciliation.hpp"

namespace tavolyn::aggregator {

using commands::CommandContext;

// The counter's platform orders (platform_order_desk.hpp), each for any session.
Result<std::vector<models::AggregatorOrder>> get_aggregator_orders_command(CommandContext& ctx,
                                                                           commands::GetAggregatorOrdersArgs args);
// The caller gives the POS order's id alone. The "order_ready" payload holds the platform's order
// id as well, so that one is not the caller's to supply.
Result<std::int64_t> queue_order_ready_event_command(CommandContext& ctx, commands::PosOrderNoticeArgs args);
// Takes the same args as the ready notice but belongs to a separate event type with its own
// payload record.
Result<std::int64_t> queue_order_picked_event_command(CommandContext& ctx, commands::PosOrderNoticeArgs args);
// Returns no value on success, unlike the two queueing commands above, so a caller learns only
// whether it worked.
Status mark_aggregator_order_picked_command(CommandContext& ctx, commands::PosOrderNoticeArgs args);
Result<std::vector<models::AggregatorOrderAlert>> get_aggregator_order_alerts_command(CommandContext& ctx,
                                                                                      commands::TokenArgs args);
// Names the event by its own id, not by an order, so the caller must have read the event or its
// alert before.
Result<std::int64_t> retry_aggregator_event_command(CommandContext& ctx, commands::RetryAggregatorEventArgs args);

// Any session.
Result<std::vector<models::AggregatorConfig>> get_aggregator_configs_command(CommandContext& ctx,
                                                                             commands::TokenArgs args);
// Guarded by "settings:edit_restaurant".
Result<models::AggregatorConfig> update_aggregator_config_command(CommandContext& ctx,
                                                                  commands::UpdateAggregatorConfigArgs args);

// Any session.
Result<std::vector<models::AggregatorItemMapping>> get_aggregator_item_mappings_command(
    CommandContext& ctx, commands::GetAggregatorItemMappingsArgs args);
// Both guarded by "settings:edit_restaurant".
Result<models::AggregatorItemMapping> create_aggregator_item_mapping_command(
    CommandContext& ctx, commands::CreateAggregatorItemMappingArgs args);
// The mapping's id is enough; no platform is asked for.
Status delete_aggregator_item_mapping_command(CommandContext& ctx, commands::TokenIdArgs args);

// Payout reconciliation (reconciliation_sessions.hpp), each guarded by "manage:billing".
Result<models::AggregatorReconciliation> create_aggregator_reconciliation_command(
    CommandContext& ctx, commands::CreateAggregatorReconciliationArgs args);
Result<std::vector<models::AggregatorReconciliation>> list_aggregator_reconciliations_command(
    CommandContext& ctx, commands::ListAggregatorReconciliationsArgs args);
// Returns a ReconciliationDetail, where creating, listing, linking and matching return the
// AggregatorReconciliation record.
Result<models::ReconciliationDetail> get_aggregator_reconciliation_command(CommandContext& ctx,
                                                                           commands::TokenIdArgs args);
Result<models::AggregatorReconciliation> link_reconciliation_to_settlement_command(
    CommandContext& ctx, commands::LinkReconciliationToSettlementArgs args);
Result<std::string> delete_aggregator_reconciliation_command(CommandContext& ctx, commands::TokenIdArgs args);
Result<models::PayoutImportResult> import_payout_rows_command(CommandContext& ctx,
                                                              commands::ImportPayoutRowsArgs args);
// Takes the id of an existing reconciliation and returns the record itself, so the caller need not
// fetch it again after the run.
Result<models::AggregatorReconciliation> run_reconciliation_matching_command(
    CommandContext& ctx, commands::RunReconciliationMatchingArgs args);
// Works on a single result of a reconciliation and returns that kind of record, not the
// reconciliation it belongs to.
Result<models::SyncAggregatorReconResult> update_recon_result_status_command(
    CommandContext& ctx, commands::UpdateReconResultStatusArgs args);
// Guarded by "settings:edit_restaurant".
Status set_aggregator_outlet_status_command(CommandContext& ctx, commands::SetAggregatorOutletStatusArgs args);
// Any session; an unknown platform is refused before the session is checked.
Result<std::vector<models::AggregatorOutletStatus>> get_aggregator_outlet_status_command(
    CommandContext& ctx, commands::TokenOptionalPlatformArgs args);

// Any session.
Result<std::vector<models::AggregatorEvent>> get_pending_aggregator_events_command(
    CommandContext& ctx, commands::GetPendingAggregatorEventsArgs args);
// Shares its args type with the pending events, so a field added for one of the two appears in the
// args of both.
Result<std::vector<models::AggregatorEvent>> get_undelivered_aggregator_events_command(
    CommandContext& ctx, commands::GetPendingAggregatorEventsArgs args);
Result<std::int64_t> get_pending_event_count_command(CommandContext& ctx, commands::TokenOptionalPlatformArgs args);
// The reply has two layers: an error means the session was refused or the processor could not be
// asked, while false is a successful answer. Testing the Result as a condition tells only that the
// call succeeded; the value has to be read separately.
Result<bool> is_event_processor_running_command(CommandContext& ctx, commands::TokenArgs args);
// Like the running check, this asks the services after the session check and not the database.
Result<commands::EventProcessorStats> get_event_processor_stats_command(CommandContext& ctx, commands::TokenArgs args);
// Always refused, without a session check.
Status trigger_event_processing_command(CommandContext& ctx, commands::TokenArgs args);

// The rows of the delivery platforms (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::aggregator
