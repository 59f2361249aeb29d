#pragma once
// The operations of the bar transfer link: its settings, the item mappings,
// stock items made from mappings, the sync log and cursor, and the booking of
// fetched transfer pages. The requests themselves are in warehouse_api.hpp;
// commands.cpp runs them between the locked steps below.
//
// Every operation runs on the locked connection. None opens a transaction
// except book_transfer_page, which gives each transfer its own. Nothing here
// emits an event or a sync message: the tables are this terminal's own.
// Times are local "%Y-%m-%d %H:%M:%S" from Services' clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/bar_transfer/bar_transfer_args.hpp"
#include "commands/bar_transfer/warehouse_api.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/bar/transfer.hpp"

namespace tavolyn::crypto {
class KeyCustody;
}

namespace tavolyn::bar_transfer {

// ---- settings ------------------------------------------------------------------

// https, or http to exactly localhost or 127.0.0.1 (any case); refusals:
// "API URL must use HTTPS for security. HTTP is only allowed for localhost."
// and "API URL must start with https://".
Status validate_bar_api_url(std::string_view url);
// The key's plain text; a stored text that does not decrypt (or no data key)
// is taken as the key itself. Never fails.
std::string decrypt_bar_api_key(const crypto::KeyCustody* keys, const std::string& stored);

// The stored configuration; `apiKeyUnreadable` when the key it keeps is
// sealed yet does not open here (crypto::secret_unreadable_here; a plain
// key an older release kept does not count).
Result<models::BarTransferConfig> get_bar_transfer_config(db::Connection& conn, const commands::Services& services,
                                                          const commands::Actor& actor);
// Writes the present fields (the key encrypted); the caller reads the result
// afterwards. Refusals: the URL rule, "Encryption not initialized", the
// encryption's own error.
Status update_bar_transfer_config(db::Connection& conn, const commands::Services& services,
                                  const commands::Actor& actor, const commands::UpdateBarTransferConfigInput& input);

// The stored URL and key, checked for a request: "API URL is not
// configured", "API key is not configured", the URL rule.
Result<WarehouseLink> stored_link(db::Connection& conn, const commands::Services& services);

// ---- sync --------------------------------------------------------------------------

// "Please wait N seconds before syncing again (rate limit: 60 seconds)" while
// fewer than 60 s passed since `last_sync_at` (local time) and not forced.
Status check_bar_sync_rate_limit(const std::optional<std::string>& last_sync_at, bool force, SystemTime now);

// One run of the sync, carried from page to page.
struct SyncRun {
  WarehouseLink link;
  std::string bar_location_id;
  std::int64_t cursor = 0;
  bool blocked = false;  // a transfer was held back: the stored cursor stays
  models::BarTransferSyncResult result;
};

// The session is checked by the caller; reads the settings and applies the
// rate limit.
Result<SyncRun> start_sync(db::Connection& conn, const commands::Services& services, bool force);

// Books one fetched page: each transfer in its own transaction with its log
// row, or held back when an item is unmatched (it becomes a pending mapping)
// or its booking fails (reported in `errors` only); then the stored cursor
// moves to the page's last_id unless the run is blocked. Answers whether the
// run goes on to another page: only when `has_more` and the page's last_id
// went past the cursor it was asked with, so a server that does not advance
// cannot keep the run fetching the same page.
Result<bool> book_transfer_page(db::Connection& conn, const commands::Services& services, SyncRun& run,
                                const models::PhpBarTransferResponse& page);

// ---- cursor and logs -------------------------------------------------------------

Status set_bar_transfer_cursor(db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
                               const commands::SetBarTransferCursorInput& input);
// The cursor moved to just before the oldest 'failed' transfer, whose rows go.
Result<std::int64_t> reset_bar_transfer_sync_cursor(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor& actor);
Result<std::vector<models::BarTransferSyncLog>> get_bar_transfer_sync_logs(db::Connection& conn,
                                                                           const commands::Services& services,
                                                                           const commands::Actor& actor,
                                                                           std::optional<std::int32_t> limit);
Result<std::vector<models::BarTransferSyncLogItem>> get_bar_transfer_sync_log_items(db::Connection& conn,
                                                                                    const commands::Services& services,
                                                                                    const commands::Actor& actor,
                                                                                    std::int64_t php_transfer_id);

// ---- mappings ------------------------------------------------------------------------

Result<std::vector<models::BarTransferItemMapping>> get_bar_transfer_item_mappings(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor);
Result<std::vector<models::BarTransferItemMapping>> get_pending_bar_transfer_mappings(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor);
// Links an outside item to an existing stock item (its row made when it has
// none). Refusals: "Database error: ...", "Stock item not found", and the
// size message when the stock item already carries another size.
Result<models::BarTransferItemMapping> create_bar_transfer_item_mapping(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const commands::CreateBarTransferMappingInput& input);
// "Mapping not found" when no row has the id.
Status delete_bar_transfer_item_mapping(db::Connection& conn, const commands::Services& services,
                                        const commands::Actor& actor, const std::string& id);

// One new liquor stock item ("LIQ-" + outside id) per unmapped row, linked to
// it; rows that cannot be done are listed with their reason. No transaction:
// what one row wrote stays whatever follows.
Result<models::StockItemCreationResult> create_stock_items_from_bar_mappings(
    db::Connection& conn, const commands::Services& services, const commands::Actor& actor,
    const commands::CreateStockItemsFromBarMappingsInput& input);

// The bottle size a size text gives a new stock item: a whole number of at
// least 1 millilitre, else none (a size below 1 could never be poured from).
std::optional<std::int32_t> bottle_size_from_text(const std::optional<std::string>& size);

}  // namespace tavolyn::bar_transfer
