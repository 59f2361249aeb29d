/*
 * Turns calls from the command table into calls on the aggregator functions, putting an access
 * check in front of nearly all of them. The args carry a token, and the check is either
 * with_session, for which a session is enough, or with_permission, which also gets the code that
 * the command's row in kRows names. Both wrappers receive the function to run and then its own
 * arguments; the connection, services and actor that such a function takes first do not come from
 * here. The two processor commands check the session themselves and then ask the services, and one
 * command refuses outright. Rules on the data belong to the functions called, with one platform
 * check made here.
 */
#include "commands/aggregator/commands.hpp"

#include "commands/aggregator/configs.hpp"
#include "commands/aggregator/item_mappings.hpp"
#include "commands/aggregator/reconciliation_sessions.hpp"
#include "commands/aggregator/notices.hpp"
#include "commands/aggregator/platform_order_desk.hpp"
#include "commands/aggregator/rows.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::aggregator {

using namespace commands;

Result<std::vector<models::AggregatorOrder>> get_aggregator_orders_command(CommandContext& ctx,
                                                                           GetAggregatorOrdersArgs args) {
  // The values after the function are handed on by position behind the ones the wrapper supplies,
  // so their order has to follow the parameter list of get_aggregator_orders.
  return with_session(ctx, args.token, get_aggregator_orders, args.platform, args.status, args.limit);
}

// This command and the two after it share one args type and differ only in the function named. A
// mix-up between the two queueing ones would still compile, since their results have the same
// type.
Result<std::int64_t> queue_order_ready_event_command(CommandContext& ctx, PosOrderNoticeArgs args) {
  return with_session(ctx, args.token, queue_order_ready_event, args.pos_order_id);
}

Result<std::int64_t> queue_order_picked_event_command(CommandContext& ctx, PosOrderNoticeArgs args) {
  return with_session(ctx, args.token, queue_order_picked_event, args.pos_order_id);
}

Status mark_aggregator_order_picked_command(CommandContext& ctx, PosOrderNoticeArgs args) {
  return with_session(ctx, args.token, mark_aggregator_order_picked, args.pos_order_id);
}

Result<std::vector<models::AggregatorOrderAlert>> get_aggregator_order_alerts_command(CommandContext& ctx,
                                                                                      TokenArgs args) {
  return with_session(ctx, args.token, get_aggregator_order_alerts);
}

Result<std::int64_t> retry_aggregator_event_command(CommandContext& ctx, RetryAggregatorEventArgs args) {
  return with_session(ctx, args.token, retry_aggregator_event, args.event_id);
}

Result<std::vector<models::AggregatorConfig>> get_aggregator_configs_command(CommandContext& ctx, TokenArgs args) {
  return with_session(ctx, args.token, get_aggregator_configs);
}

Result<models::AggregatorConfig> update_aggregator_config_command(CommandContext& ctx,
                                                                  UpdateAggregatorConfigArgs args) {
  // row_code finds the permission by this function's own address, so the guard is whatever the row
  // in kRows says. A wrapper copied from this one must name itself here, or it would be guarded by
  // the code of another command. The platform and the input then follow as the last two parameters
  // of update_aggregator_config.
  return with_permission(ctx, args.token, row_code<&update_aggregator_config_command>(kRows),
                         update_aggregator_config, args.platform, args.input);
}

Result<std::vector<models::AggregatorItemMapping>> get_aggregator_item_mappings_command(
    CommandContext& ctx, GetAggregatorItemMappingsArgs args) {
  // Reading the mappings takes a session only, while the two commands below that change them take
  // a permission.
  return with_session(ctx, args.token, get_aggregator_item_mappings, args.platform);
}

Result<models::AggregatorItemMapping> create_aggregator_item_mapping_command(CommandContext& ctx,
                                                                             CreateAggregatorItemMappingArgs args) {
  return with_permission(ctx, args.token, row_code<&create_aggregator_item_mapping_command>(kRows),
                         create_aggregator_item_mapping, args.input);
}

Status delete_aggregator_item_mapping_command(CommandContext& ctx, TokenIdArgs args) {
  // Creating and deleting a mapping share a permission today, yet each looks up its own row, so
  // one can be given another code in the table without a change here.
  return with_permission(ctx, args.token, row_code<&delete_aggregator_item_mapping_command>(kRows),
                         delete_aggregator_item_mapping, args.id);
}

Result<models::AggregatorReconciliation> create_aggregator_reconciliation_command(
    CommandContext& ctx, CreateAggregatorReconciliationArgs args) {
  return with_permission(ctx, args.token, row_code<&create_aggregator_reconciliation_command>(kRows),
                         create_reconciliation, args.input);
}

Result<std::vector<models::AggregatorReconciliation>> list_aggregator_reconciliations_command(
    CommandContext& ctx, ListAggregatorReconciliationsArgs args) {
  // The whole args go on, not single fields, so a filter added to the args reaches
  // list_reconciliation_sessions without an edit to this wrapper.
  return with_permission(ctx, args.token, row_code<&list_aggregator_reconciliations_command>(kRows),
                         list_reconciliation_sessions, args);
}

Result<models::ReconciliationDetail> get_aggregator_reconciliation_command(CommandContext& ctx, TokenIdArgs args) {
  return with_permission(ctx, args.token, row_code<&get_aggregator_reconciliation_command>(kRows),
                         get_reconciliation, args.id);
}

Result<models::AggregatorReconciliation> link_reconciliation_to_settlement_command(
    CommandContext& ctx, LinkReconciliationToSettlementArgs args) {
  return with_permission(ctx, args.token, row_code<&link_reconciliation_to_settlement_command>(kRows),
                         link_reconciliation, args);
}

Result<std::string> delete_aggregator_reconciliation_command(CommandContext& ctx, TokenIdArgs args) {
  // Success carries a text here, whereas deleting an item mapping returns a bare Status; a caller
  // cannot treat the two deletions alike.
  return with_permission(ctx, args.token, row_code<&delete_aggregator_reconciliation_command>(kRows),
                         delete_reconciliation, args.id);
}

Result<models::PayoutImportResult> import_payout_rows_command(CommandContext& ctx, ImportPayoutRowsArgs args) {
  return with_permission(ctx, args.token, row_code<&import_payout_rows_command>(kRows), import_payout_rows, args);
}

Result<models::AggregatorReconciliation> run_reconciliation_matching_command(CommandContext& ctx,
                                                                             RunReconciliationMatchingArgs args) {
  // Only the id is forwarded, so a new field in RunReconciliationMatchingArgs has no effect until
  // it is added to this call.
  return with_permission(ctx, args.token, row_code<&run_reconciliation_matching_command>(kRows), run_matching,
                         args.reconciliation_id);
}

Result<models::SyncAggregatorReconResult> update_recon_result_status_command(CommandContext& ctx,
                                                                            UpdateReconResultStatusArgs args) {
  // The command speaks of updating a status, but the work is done by review_recon_result, which
  // gets the complete args.
  return with_permission(ctx, args.token, row_code<&update_recon_result_status_command>(kRows),
                         review_recon_result, args);
}

Status set_aggregator_outlet_status_command(CommandContext& ctx, SetAggregatorOutletStatusArgs args) {
  // Changing the outlet status needs the permission of this command's row, while reading it below
  // needs only a session.
  return with_permission(ctx, args.token, row_code<&set_aggregator_outlet_status_command>(kRows), set_outlet_status,
                         args.platform, args.status, args.reason);
}

Result<std::vector<models::AggregatorOutletStatus>> get_aggregator_outlet_status_command(
    CommandContext& ctx, TokenOptionalPlatformArgs args) {
  // TRY leaves the function with the error, so this check decides first: a call with both an
  // unknown platform and an expired token is answered with the platform error. Swapping the two
  // lines would change which message the caller sees.
  TRY(check_outlet_status_platform(args.platform));
  return with_session(ctx, args.token, get_outlet_status, args.platform);
}

Result<std::vector<models::AggregatorEvent>> get_pending_aggregator_events_command(
    CommandContext& ctx, GetPendingAggregatorEventsArgs args) {
  // This command and the next take the same args and return the same type; the function named is
  // all that separates pending from undelivered events.
  return with_session(ctx, args.token, get_pending_events, args.limit);
}

Result<std::vector<models::AggregatorEvent>> get_undelivered_aggregator_events_command(
    CommandContext& ctx, GetPendingAggregatorEventsArgs args) {
  return with_session(ctx, args.token, get_undelivered_events, args.limit);
}

Result<std::int64_t> get_pending_event_count_command(CommandContext& ctx, TokenOptionalPlatformArgs args) {
  return with_session(ctx, args.token, get_pending_event_count, args.platform);
}

// The processor is read once the session is checked, so that a slow answer
// from its counters holds no database connection.
Result<bool> is_event_processor_running_command(CommandContext& ctx, TokenArgs args) {
  TRY(session_check(ctx, args.token));
  return processor_running(ctx.services);
}

Result<EventProcessorStats> get_event_processor_stats_command(CommandContext& ctx, TokenArgs args) {
  // As above, the check comes first and ends the call on failure, so the counters are not read for
  // a caller without a session. with_session is not used because processor_stats takes the
  // services and no connection.
  TRY(session_check(ctx, args.token));
  return processor_stats(ctx.services);
}

// The parameters are unnamed because neither is read: the answer is the same error whatever the
// token. The function keeps the common signature of context and args.
Status trigger_event_processing_command(CommandContext&, TokenArgs) { return err(kDebugCommandsOnly); }

// The span is a view of kRows, not a copy, so a row added to the table shows up here without
// further work.
std::span<const commands::CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::aggregator
