#pragma once
// The rows of the delivery platforms in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.

#include <array>

#include "commands/aggregator/commands.hpp"
#include "commands/kit/handlers.hpp"

namespace tavolyn::aggregator {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 43 Aggregator commands and payout reconciliation
      command<CreateAggregatorItemMappingArgs, &create_aggregator_item_mapping_command>("create_aggregator_item_mapping", 43, Mode::sync, needs("settings:edit_restaurant")),
      command<CreateAggregatorReconciliationArgs, &create_aggregator_reconciliation_command>("create_aggregator_reconciliation", 43, Mode::sync, needs("manage:billing")),
      command<TokenIdArgs, &delete_aggregator_item_mapping_command>("delete_aggregator_item_mapping", 43, Mode::sync, needs("settings:edit_restaurant")),
      command<TokenIdArgs, &delete_aggregator_reconciliation_command>("delete_aggregator_reconciliation", 43, Mode::sync, needs("manage:billing")),
      read_command<TokenArgs, &get_aggregator_configs_command>("get_aggregator_configs", 43, Mode::task),
      read_command<GetAggregatorItemMappingsArgs, &get_aggregator_item_mappings_command>("get_aggregator_item_mappings", 43, Mode::sync),
      read_command<TokenArgs, &get_aggregator_order_alerts_command>("get_aggregator_order_alerts", 43, Mode::sync),
      read_command<GetAggregatorOrdersArgs, &get_aggregator_orders_command>("get_aggregator_orders", 43, Mode::sync),
      read_command<TokenOptionalPlatformArgs, &get_aggregator_outlet_status_command>("get_aggregator_outlet_status", 43, Mode::sync),
      read_command<TokenIdArgs, &get_aggregator_reconciliation_command>("get_aggregator_reconciliation", 43, Mode::sync, needs("manage:billing")),
      read_command<TokenArgs, &get_event_processor_stats_command>("get_event_processor_stats", 43, Mode::task),
      read_command<GetPendingAggregatorEventsArgs, &get_pending_aggregator_events_command>("get_pending_aggregator_events", 43, Mode::sync),
      read_command<TokenOptionalPlatformArgs, &get_pending_event_count_command>("get_pending_event_count", 43, Mode::sync),
      read_command<GetPendingAggregatorEventsArgs, &get_undelivered_aggregator_events_command>("get_undelivered_aggregator_events", 43, Mode::sync),
      command<ImportPayoutRowsArgs, &import_payout_rows_command>("import_payout_rows", 43, Mode::sync, needs("manage:billing")),
      read_command<TokenArgs, &is_event_processor_running_command>("is_event_processor_running", 43, Mode::task),
      command<LinkReconciliationToSettlementArgs, &link_reconciliation_to_settlement_command>("link_reconciliation_to_settlement", 43, Mode::sync, needs("manage:billing")),
      read_command<ListAggregatorReconciliationsArgs, &list_aggregator_reconciliations_command>("list_aggregator_reconciliations", 43, Mode::sync, needs("manage:billing")),
      command<PosOrderNoticeArgs, &mark_aggregator_order_picked_command>("mark_aggregator_order_picked", 43, Mode::sync),
      command<PosOrderNoticeArgs, &queue_order_picked_event_command>("queue_order_picked_event", 43, Mode::sync),
      command<PosOrderNoticeArgs, &queue_order_ready_event_command>("queue_order_ready_event", 43, Mode::sync),
      command<RetryAggregatorEventArgs, &retry_aggregator_event_command>("retry_aggregator_event", 43, Mode::sync),
      command<RunReconciliationMatchingArgs, &run_reconciliation_matching_command>("run_reconciliation_matching", 43, Mode::sync, needs("manage:billing")),
      command<SetAggregatorOutletStatusArgs, &set_aggregator_outlet_status_command>("set_aggregator_outlet_status", 43, Mode::sync, needs("settings:edit_restaurant")),
      read_command<TokenArgs, &trigger_event_processing_command>("trigger_event_processing", 43, Mode::task),
      command<UpdateAggregatorConfigArgs, &update_aggregator_config_command>("update_aggregator_config", 43, Mode::task, needs("settings:edit_restaurant")),
      command<UpdateReconResultStatusArgs, &update_recon_result_status_command>("update_recon_result_status", 43, Mode::sync, needs("manage:billing")),
  };
}();

}  // namespace tavolyn::aggregator
