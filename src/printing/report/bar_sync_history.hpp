#pragma once
// The runs of the bar transfer link over a range of dates, on paper and as
// its preview: a summary of all runs, then one block per run (newest first)
// with its counts, its error and the stock lines it booked with their value.
// Names and texts are never cut.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/time.hpp"
#include "printing/report/layout.hpp"

namespace tavolyn::printing::report {

struct BarSyncHistoryItem {
  std::string name;
  std::string unit;
  double quantity = 0;
  double value = 0;  // quantity x the movement's unit cost
};

struct BarSyncHistoryEntry {
  std::int64_t php_transfer_id = 0;
  std::string synced_at_text;      // as printed_date() writes it
  std::string transfer_date_text;  // "-" when none
  std::string status;
  std::int32_t items_processed = 0;
  std::int32_t items_skipped = 0;
  std::optional<std::string> error_message;
  std::vector<BarSyncHistoryItem> items;
};

struct BarSyncHistoryPrintData {
  ReportHeader header;
  std::string start_date;
  std::string end_date;
  std::vector<BarSyncHistoryEntry> entries;
  std::int32_t total_syncs = 0;
  std::int32_t completed_syncs = 0;
  std::int32_t failed_syncs = 0;
  std::int32_t total_items_processed = 0;
  std::int32_t success_rate = 0;  // whole per cent, truncated
};

Document build_bar_sync_history_print(const BarSyncHistoryPrintData& data, std::uint8_t width_code,
                                      SystemTime printed_at);
std::string build_bar_sync_history_preview(const BarSyncHistoryPrintData& data, std::size_t width,
                                           SystemTime printed_at);

}  // namespace tavolyn::printing::report
