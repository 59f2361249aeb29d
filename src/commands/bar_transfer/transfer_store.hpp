#pragma once
// The one file that writes the bar transfer link's tables:
// `bar_transfer_config` (its one row, id 'default'), `bar_transfer_item_mappings`
// and `bar_transfer_sync_log`. Stock is never written here: the sync books it
// through the stock family's named writes (commands/stock/stock_store.hpp).
//
// All functions run on the caller's connection, under the caller's lock and
// inside the caller's transaction when one is open. Writes answer the
// database's error; one-row reads answer "Query returned no rows" when there
// is none. Timestamps are the caller's, local "%Y-%m-%d %H:%M:%S".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/bar/transfer.hpp"

namespace tavolyn::bar_transfer {

// ---- configuration --------------------------------------------------------------

// The row as stored, the encrypted key included: never answered as it is.
struct ConfigRow {
  std::string id;
  std::string api_url;
  std::string api_key;
  std::string bar_location_id;
  std::int64_t last_synced_transfer_id = 0;
  std::optional<std::string> last_sync_at;
  std::string created_at;
  std::string updated_at;
};
db::DbResult<ConfigRow> load_config(db::Connection& conn);

// updated_at = now, and each present field; `api_key` is the text to store
// (already encrypted, or empty to clear it).
db::DbResult<void> update_config(db::Connection& conn, std::string_view now, const std::optional<std::string>& api_url,
                                 const std::optional<std::string>& api_key,
                                 const std::optional<std::string>& bar_location_id);
db::DbResult<void> store_cursor(db::Connection& conn, std::int64_t cursor, std::string_view now);
// The end of a sync page: last_sync_at = now, and the cursor too when given.
db::DbResult<void> finish_sync_page(db::Connection& conn, std::optional<std::int64_t> cursor, std::string_view now);

// ---- sync log -------------------------------------------------------------------

db::DbResult<bool> transfer_completed(db::Connection& conn, std::int64_t transfer_id);
db::DbResult<void> delete_failed_log(db::Connection& conn, std::int64_t transfer_id);
db::DbResult<void> insert_completed_log(db::Connection& conn, std::int64_t transfer_id, std::string_view transfer_date,
                                        std::int32_t items_processed, std::string_view now);
// The lowest transfer id logged 'failed'; none when there is no such row.
db::DbResult<std::optional<std::int64_t>> oldest_failed_transfer(db::Connection& conn);
db::DbResult<void> delete_failed_logs(db::Connection& conn);
// Newest synced_at first; a negative limit lists every row.
db::DbResult<std::vector<models::BarTransferSyncLog>> list_sync_logs(db::Connection& conn, std::int32_t limit);
// The movements booked under `reference` ("PHP-T" + transfer id), by stock item name.
db::DbResult<std::vector<models::BarTransferSyncLogItem>> transfer_movements(db::Connection& conn,
                                                                            std::string_view reference);

// ---- item mappings ----------------------------------------------------------------

// Every mapping (or the unmapped and awaiting-sync ones), by outside name.
db::DbResult<std::vector<models::BarTransferItemMapping>> list_mappings(db::Connection& conn, bool pending_only);
db::DbResult<models::BarTransferItemMapping> load_mapping(db::Connection& conn, std::string_view id);

// The mapping of an outside item: none when it has no row; a row with no
// stock item while it is unmapped.
db::DbResult<std::optional<std::optional<std::string>>> mapped_stock_item(db::Connection& conn,
                                                                          std::int64_t php_item_id);
std::optional<std::string> mapping_id_of(db::Connection& conn, std::int64_t php_item_id);
// The outside size of the item's own row (none when absent, NULL or unreadable).
std::optional<std::string> own_size(db::Connection& conn, std::int64_t php_item_id);
// A non-empty size of another outside item already linked to `stock_item_id`.
std::optional<std::string> other_linked_size(db::Connection& conn, std::string_view stock_item_id,
                                             std::int64_t php_item_id);

// An unmapped row for an outside item the sync met; an item that already
// has a row keeps it unchanged.
db::DbResult<void> insert_unmapped(db::Connection& conn, const models::BarTransferItemPreview& item,
                                   std::string_view now);
// A row the sync linked itself (auto_created 1).
db::DbResult<void> insert_auto_matched(db::Connection& conn, const models::PhpBarTransferItem& item,
                                       std::string_view stock_item_id, std::string_view now);
// A row a user linked for an outside item that had none (no descriptive columns).
db::DbResult<void> insert_user_mapping(db::Connection& conn, std::string_view id, std::int64_t php_item_id,
                                       std::string_view stock_item_id, std::string_view now);
// Links the outside item's row to a stock item by hand (auto_created 0).
db::DbResult<void> relink_item(db::Connection& conn, std::int64_t php_item_id, std::string_view stock_item_id,
                               std::string_view now);
db::DbResult<void> link_mapping(db::Connection& conn, std::string_view mapping_id, std::string_view stock_item_id,
                                std::string_view now);
db::DbResult<void> mark_item_synced(db::Connection& conn, std::int64_t php_item_id, std::string_view now);
// Rows deleted.
db::DbResult<int> delete_mapping(db::Connection& conn, std::string_view id);

}  // namespace tavolyn::bar_transfer
