/*
 * Holds the SQL behind the link: one configuration row, one log row per booked transfer, and the
 * mappings from outside items to stock items. Reads turn rows into records by column name, so the
 * aliases in the SELECT texts matter as much as the columns. Most writes drop the count of changed
 * rows, so an UPDATE or DELETE that matches nothing still succeeds. No function opens a
 * transaction, so steps that belong together, such as logging a transfer and moving the cursor,
 * are atomic only if the caller opens one.
 */
#include "commands/bar_transfer/transfer_store.hpp"

#include "common/random.hpp"

namespace tavolyn::bar_transfer {
namespace {

// Ends without a WHERE so that callers can append their own, using the aliases m and s. The LEFT
// JOIN keeps mappings that have no stock item yet; their local_stock_item_name is NULL.
constexpr const char* kMappingSelect =
    "SELECT m.id AS id, m.php_item_id AS php_item_id, m.php_item_name AS php_item_name, m.php_item_barcode AS "
    "php_item_barcode, m.php_item_size AS php_item_size, m.php_brand_name AS php_brand_name, m.local_stock_item_id AS "
    "local_stock_item_id, s.name AS local_stock_item_name, m.auto_created AS auto_created, m.last_synced_at AS "
    "last_synced_at, m.created_at AS created_at, m.updated_at AS updated_at FROM bar_transfer_item_mappings m "
    "LEFT JOIN stock_items s ON m.local_stock_item_id = s.id";

}  // namespace
}  // namespace tavolyn::bar_transfer

namespace tavolyn::bar_transfer {

// Ties each column name to its field for RowReader. A new ConfigRow field needs an entry here and
// a column in the SELECT of load_config.
constexpr auto json_record(std::type_identity<ConfigRow>) {
  using models::column;
  using R = ConfigRow;
  return json::record<R>("ConfigRow", column("id", &R::id), column("api_url", &R::api_url),
                         column("api_key", &R::api_key), column("bar_location_id", &R::bar_location_id),
                         column("last_synced_transfer_id", &R::last_synced_transfer_id),
                         column("last_sync_at", &R::last_sync_at), column("created_at", &R::created_at),
                         column("updated_at", &R::updated_at));
}

db::DbResult<ConfigRow> load_config(db::Connection& conn) {
  return conn.query_row(
      "SELECT id, api_url, api_key, bar_location_id, last_synced_transfer_id, last_sync_at, created_at, updated_at "
      "FROM bar_transfer_config WHERE id = 'default'",
      models::RowReader<ConfigRow>{});
}

// An empty string is not NULL, so COALESCE stores it: that is how an empty api_key clears the
// column. With only api_url given, ?3 is NULL and ?5 is false, so the key and the location stay.
// updated_at moves even when all three fields are absent.
db::DbResult<void> update_config(db::Connection& conn, std::string_view now, const std::optional<std::string>& api_url,
                                 const std::optional<std::string>& api_key,
                                 const std::optional<std::string>& bar_location_id) {
  // Absent fields keep their column: COALESCE over a NULL parameter.
  TRY(conn.execute(
      "UPDATE bar_transfer_config SET updated_at = ?1, api_url = COALESCE(?2, api_url), api_key = COALESCE(?3, "
      "api_key), bar_location_id = CASE WHEN ?5 THEN ?4 ELSE bar_location_id END WHERE id = 'default'",
      now, api_url, api_key, bar_location_id, bar_location_id.has_value()));
  return {};
}

// Stores the cursor as given, with no comparison to the old one, so it can move back as well as
// forward. last_sync_at is left alone because no sync has run.
db::DbResult<void> store_cursor(db::Connection& conn, std::int64_t cursor, std::string_view now) {
  TRY(conn.execute("UPDATE bar_transfer_config SET last_synced_transfer_id = ?1, updated_at = ?2 WHERE id = 'default'",
                   cursor, now));
  return {};
}

// Without a cursor the page still counts as a sync in last_sync_at, but the stored position stays
// where it was.
db::DbResult<void> finish_sync_page(db::Connection& conn, std::optional<std::int64_t> cursor, std::string_view now) {
  if (cursor) {
    TRY(conn.execute(
        "UPDATE bar_transfer_config SET last_synced_transfer_id = ?1, last_sync_at = ?2, updated_at = ?2 WHERE id = "
        "'default'",
        *cursor, now));
  } else {
    TRY(conn.execute("UPDATE bar_transfer_config SET last_sync_at = ?1, updated_at = ?1 WHERE id = 'default'", now));
  }
  return {};
}

// Only the presence of a row matters, not the selected 1. A transfer logged as 'failed' answers
// false, just like one never seen, so it can be booked again.
db::DbResult<bool> transfer_completed(db::Connection& conn, std::int64_t transfer_id) {
  auto found = TRY(conn.query_optional<std::int64_t>(
      "SELECT 1 FROM bar_transfer_sync_log WHERE php_transfer_id = ?1 AND status = 'completed'", transfer_id));
  return found.has_value();
}

// The status test protects a completed row of the same transfer. Finding no failed row is a
// success too.
db::DbResult<void> delete_failed_log(db::Connection& conn, std::int64_t transfer_id) {
  TRY(conn.execute("DELETE FROM bar_transfer_sync_log WHERE php_transfer_id = ?1 AND status = 'failed'", transfer_id));
  return {};
}

// Does not look for an earlier row of the transfer: transfer_completed and delete_failed_log are
// there for the caller to use first. items_skipped is fixed at 0.
db::DbResult<void> insert_completed_log(db::Connection& conn, std::int64_t transfer_id, std::string_view transfer_date,
                                        std::int32_t items_processed, std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO bar_transfer_sync_log (id, php_transfer_id, transfer_date, items_processed, items_skipped, status, "
      "synced_at) VALUES (?1, ?2, ?3, ?4, 0, 'completed', ?5)",
      new_uuid_v4(), transfer_id, transfer_date, items_processed, now));
  return {};
}

// MIN over no rows still yields one row, holding NULL, so query_one fits here and the NULL becomes
// an empty optional. With failed transfers 12 and 15 the answer is 12.
db::DbResult<std::optional<std::int64_t>> oldest_failed_transfer(db::Connection& conn) {
  return conn.query_one<std::optional<std::int64_t>>(
      "SELECT MIN(php_transfer_id) FROM bar_transfer_sync_log WHERE status = 'failed'");
}

db::DbResult<void> delete_failed_logs(db::Connection& conn) {
  TRY(conn.execute("DELETE FROM bar_transfer_sync_log WHERE status = 'failed'"));
  return {};
}

db::DbResult<std::vector<models::BarTransferSyncLog>> list_sync_logs(db::Connection& conn, std::int32_t limit) {
  return conn.query_map(
      "SELECT id, php_transfer_id, transfer_date, items_processed, items_skipped, status, error_message, synced_at "
      "FROM bar_transfer_sync_log ORDER BY synced_at DESC LIMIT ?1",
      models::RowReader<models::BarTransferSyncLog>{}, limit);
}

// The inner join leaves out movements whose stock item no longer exists, while the LEFT JOIN keeps
// those whose mapping was deleted, with no outside name.
db::DbResult<std::vector<models::BarTransferSyncLogItem>> transfer_movements(db::Connection& conn,
                                                                            std::string_view reference) {
  auto items = TRY(conn.query_map(
      "SELECT sm.id AS id, sm.stock_item_id AS stock_item_id, si.name AS stock_item_name, sm.quantity AS quantity, "
      "si.unit AS unit, COALESCE(sm.unit_cost, 0) AS unit_cost, sm.notes AS notes, sm.created_at AS created_at, "
      "m.php_item_name AS php_item_name, si.bottle_size_ml AS bottle_size_ml FROM stock_movements sm "
      "JOIN stock_items si ON si.id = sm.stock_item_id "
      "LEFT JOIN bar_transfer_item_mappings m ON m.local_stock_item_id = si.id "
      "WHERE sm.reference_type = 'bar_transfer' AND sm.reference_id = ?1 ORDER BY si.name",
      models::RowReader<models::BarTransferSyncLogItem>{}, reference));
  // total_value is not among the selected columns, so it is filled in here: 6 units at 2.5 give
  // 15. A NULL unit cost was read as 0 and gives a total of 0.
  for (auto& item : items) item.total_value = item.quantity * item.unit_cost;
  return items;
}

db::DbResult<std::vector<models::BarTransferItemMapping>> list_mappings(db::Connection& conn, bool pending_only) {
  std::string sql = kMappingSelect;
  // A linked item stays pending until mark_item_synced gives it a date. Linking by hand leaves
  // last_synced_at untouched, so an item that was synced before does not become pending again when
  // it is relinked.
  if (pending_only) sql += " WHERE m.local_stock_item_id IS NULL OR m.last_synced_at IS NULL";
  sql += " ORDER BY m.php_item_name";
  return conn.query_map(sql, models::RowReader<models::BarTransferItemMapping>{});
}

db::DbResult<models::BarTransferItemMapping> load_mapping(db::Connection& conn, std::string_view id) {
  return conn.query_row(std::string(kMappingSelect) + " WHERE m.id = ?1",
                        models::RowReader<models::BarTransferItemMapping>{}, id);
}

// Callers must test both layers. The outer optional says whether a row exists, the inner one
// whether it is linked; a row from insert_unmapped has a filled outer and an empty inner, so
// testing the outer alone would take it for linked.
db::DbResult<std::optional<std::optional<std::string>>> mapped_stock_item(db::Connection& conn,
                                                                          std::int64_t php_item_id) {
  return conn.query_optional<std::optional<std::string>>(
      "SELECT local_stock_item_id FROM bar_transfer_item_mappings WHERE php_item_id = ?1", php_item_id);
}

// A database error is answered as none, the same as an item without a row.
std::optional<std::string> mapping_id_of(db::Connection& conn, std::int64_t php_item_id) {
  auto id = conn.query_optional<std::string>("SELECT id FROM bar_transfer_item_mappings WHERE php_item_id = ?1",
                                             php_item_id);
  return id ? *id : std::nullopt;
}

std::optional<std::string> own_size(db::Connection& conn, std::int64_t php_item_id) {
  auto size = conn.query_optional<std::optional<std::string>>(
      "SELECT php_item_size FROM bar_transfer_item_mappings WHERE php_item_id = ?1", php_item_id);
  // The first test covers a failed query, the second a missing row. What remains may still be
  // empty because the column is NULL. An empty string is passed on as it is, unlike in
  // other_linked_size.
  if (!size || !*size) return std::nullopt;
  return **size;
}

// The item's own row is excluded, so the answer comes from a different outside item. With several
// candidates there is no ORDER BY, so callers must not rely on which one is returned.
std::optional<std::string> other_linked_size(db::Connection& conn, std::string_view stock_item_id,
                                             std::int64_t php_item_id) {
  auto size = conn.query_optional<std::string>(
      "SELECT php_item_size FROM bar_transfer_item_mappings WHERE local_stock_item_id = ?1 AND php_item_id != ?2 AND "
      "php_item_size IS NOT NULL AND php_item_size != '' LIMIT 1",
      stock_item_id, php_item_id);
  return size ? *size : std::nullopt;
}

// OR IGNORE turns a clash with an existing row into a success that changes nothing, so the same
// item can be offered repeatedly. auto_created is 1 although no stock item is linked yet.
db::DbResult<void> insert_unmapped(db::Connection& conn, const models::BarTransferItemPreview& item,
                                   std::string_view now) {
  TRY(conn.execute(
      "INSERT OR IGNORE INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_barcode, "
      "php_item_size, php_brand_name, local_stock_item_id, auto_created, created_at, updated_at) VALUES (?1, ?2, ?3, "
      "?4, ?5, ?6, NULL, 1, ?7, ?7)",
      new_uuid_v4(), item.php_item_id, item.item_name, item.item_barcode, item.item_size, item.brand_name, now));
  return {};
}

// Unlike insert_unmapped, a clash with an existing row is an error here. The numeric size becomes
// text because php_item_size is read back as a string.
db::DbResult<void> insert_auto_matched(db::Connection& conn, const models::PhpBarTransferItem& item,
                                       std::string_view stock_item_id, std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO bar_transfer_item_mappings (id, php_item_id, php_item_name, php_item_barcode, php_item_size, "
      "php_brand_name, local_stock_item_id, auto_created, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
      "1, ?8, ?8)",
      new_uuid_v4(), item.item_id, item.item_name, item.item_barcode, std::to_string(item.item_size), item.brand_name,
      stock_item_id, now));
  return {};
}

// The id comes from the caller, not from new_uuid_v4 as in the other inserts, so the caller
// already knows the key that load_mapping takes.
db::DbResult<void> insert_user_mapping(db::Connection& conn, std::string_view id, std::int64_t php_item_id,
                                       std::string_view stock_item_id, std::string_view now) {
  TRY(conn.execute(
      "INSERT INTO bar_transfer_item_mappings (id, php_item_id, local_stock_item_id, auto_created, created_at, "
      "updated_at) VALUES (?1, ?2, ?3, 0, ?4, ?4)",
      id, php_item_id, stock_item_id, now));
  return {};
}

// Finds the row by outside item id, where link_mapping uses the mapping's own id. Setting
// auto_created to 0 marks the link as a user's choice, even on a row the sync made.
db::DbResult<void> relink_item(db::Connection& conn, std::int64_t php_item_id, std::string_view stock_item_id,
                               std::string_view now) {
  TRY(conn.execute(
      "UPDATE bar_transfer_item_mappings SET local_stock_item_id = ?1, auto_created = 0, updated_at = ?2 WHERE "
      "php_item_id = ?3",
      stock_item_id, now, php_item_id));
  return {};
}

db::DbResult<void> link_mapping(db::Connection& conn, std::string_view mapping_id, std::string_view stock_item_id,
                                std::string_view now) {
  TRY(conn.execute(
      "UPDATE bar_transfer_item_mappings SET local_stock_item_id = ?1, auto_created = 0, updated_at = ?2 WHERE id = ?3",
      stock_item_id, now, mapping_id));
  return {};
}

// Only last_synced_at changes; updated_at keeps the time of the last change to the mapping itself.
db::DbResult<void> mark_item_synced(db::Connection& conn, std::int64_t php_item_id, std::string_view now) {
  TRY(conn.execute("UPDATE bar_transfer_item_mappings SET last_synced_at = ?1 WHERE php_item_id = ?2", now,
                   php_item_id));
  return {};
}

// Passes the row count on, so 0 tells the caller that no mapping has this id.
db::DbResult<int> delete_mapping(db::Connection& conn, std::string_view id) {
  return conn.execute("DELETE FROM bar_transfer_item_mappings WHERE id = ?1", id);
}

}  // namespace tavolyn::bar_transfer
