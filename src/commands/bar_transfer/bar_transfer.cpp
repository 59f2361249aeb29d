/*
 * Books transfers sent by an outside warehouse into the bar's stock, and keeps the settings, item
 * mappings and logs this needs. start_sync checks the stored settings and fills a SyncRun;
 * book_transfer_page then books one fetched page into it and answers whether another page is
 * wanted. Each transfer has its own transaction: its items are resolved through the mappings or by
 * SKU, and one unknown item holds back the whole transfer. A transfer held back sets the run's
 * blocked flag, which stops the stored cursor from moving while later transfers are still tried.
 * The mapping functions then link the unknown items to stock items, existing or newly created, so
 * that a later run can book them.
 */
#include "commands/bar_transfer/bar_transfer.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <variant>

#include "commands/bar_transfer/transfer_store.hpp"
#include "commands/stock/stock_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "crypto/secrets.hpp"
#include "db/business_date.hpp"
#include "keys/keys.hpp"
#include "net/http_client.hpp"
#include "records/money.hpp"

namespace tavolyn::bar_transfer {
namespace {

constexpr std::int64_t kRateLimitSeconds = 60;

// Changes A to Z and nothing else, whatever the locale; the bytes of multi-byte UTF-8 characters
// lie outside that range and pass through.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The key itself is left out of the answer; the last field tells just whether one is stored.
models::BarTransferConfig answered(const ConfigRow& row) {
  return models::BarTransferConfig{row.id,         row.api_url,    row.bar_location_id, row.last_synced_transfer_id,
                                   row.last_sync_at, row.created_at, row.updated_at,      !row.api_key.empty()};
}

// ---- the sync's booking of one transfer ----

struct Booked {
  std::int32_t items = 0;
};
// The items of one transfer that have no stock item. Having any means that nothing of the transfer
// was written.
struct Unmatched {
  std::vector<models::BarTransferItemPreview> items;
};
// A database error or a refused value met while booking, with the text for the run's error list.
struct BookingFailed {
  std::string text;
};
using BatchOutcome = std::variant<Booked, Unmatched, BookingFailed>;

models::BarTransferItemPreview preview_of(const models::PhpBarTransferItem& item) {
  return {item.item_id, item.item_name, item.item_barcode, std::to_string(item.item_size), item.brand_name};
}

struct BookingLine {
  // Points into the transfer's own item list, so a line must not outlive the transfer it came
  // from.
  const models::PhpBarTransferItem* item;
  std::string stock_item_id;
  bool auto_matched;
};

// The stock-in of one line: the movement, the bar location's row and the
// item's counters, all inside the transfer's transaction.
Status stock_in(db::Connection& conn, const commands::Services& services, const models::PhpBarTransfer& transfer,
                const BookingLine& line, const std::string& location_id, const std::string& now) {
  // Every check comes before the first write, but lines booked earlier may already be written, so
  // a refusal here relies on the caller's rollback.
  const auto& item = *line.item;
  const double qty = static_cast<double>(item.item_qty);
  // The warehouse is another system: what it sends is checked like a
  // stock-in typed here, and a transfer never takes bottles away.
  TRY(commands::check_quantity(qty, "Quantity of " + item.item_name));
  if (item.item_qty <= 0) {
    return err("Invalid quantity: Quantity of " + item.item_name + " must be above 0 (received " +
               std::to_string(item.item_qty) + ")");
  }
  TRY(commands::money_input(item.item_mrp, "MRP of " + item.item_name));
  if (item.item_mrp < 0) return err("Invalid amount: MRP of " + item.item_name + " must not be negative");
  // The stock is read again for each line, so when two lines of a transfer lead to one stock item
  // the second is judged with the first already added.
  TRY(commands::check_stock_reach(stock::current_stock_or_zero(conn, line.stock_item_id), qty));
  stock::NewMovement movement;
  movement.id = new_uuid_v4();
  movement.stock_item_id = line.stock_item_id;
  movement.movement_type = "stock_in";
  movement.quantity = qty;
  movement.unit_cost = item.item_mrp;
  movement.reference_type = "bar_transfer";
  // Transfer 412 becomes "PHP-T412". get_bar_transfer_sync_log_items builds the same text to find
  // these movements, so the two must change together.
  movement.reference_id = "PHP-T" + std::to_string(transfer.transfer_id);
  movement.location_id = location_id;
  movement.reason = "bar_transfer";
  movement.notes = item.item_name + " (Transfer #" + std::to_string(transfer.transfer_id) +
                   (line.auto_matched ? ", auto-matched" : "") + ")";
  // The business date is that of the booking, not the date the warehouse gave the transfer.
  movement.business_date = db::current_business_date(conn, services.now());
  movement.created_at = now;
  if (auto w = stock::insert_movement(conn, movement); !w) {
    return err("Failed to insert stock movement: " + w.error().text());
  }
  // Bottles arrive sealed: a liquor item's sealed count rises with its stock.
  if (auto w = stock::move_stock(conn, line.stock_item_id, location_id, qty, now); !w) {
    return err("Failed to update stock: " + w.error().text());
  }
  return {};
}

// Works in two passes: the first finds a stock item for every line and the second writes. It
// neither commits nor rolls back; book_transfer decides that from the outcome.
BatchOutcome book_batch(db::Connection& conn, const commands::Services& services,
                        const models::PhpBarTransfer& transfer, const std::string& location_id,
                        const std::string& now) {
  std::vector<BookingLine> lines;
  Unmatched unmatched;
  for (const auto& item : transfer.items) {
    auto mapped = mapped_stock_item(conn, item.item_id);
    // Two optionals are nested here: the outer one says whether a mapping row exists, the inner
    // one whether it is linked. A row without a link counts as unmatched and the SKU is not tried,
    // so an item waiting for the user's choice is not matched behind their back.
    if (mapped && mapped->has_value()) {
      if (mapped->value().has_value()) {
        lines.push_back({&item, *mapped->value(), false});
      } else {
        unmatched.items.push_back(preview_of(item));
      }
      continue;
    }
    // No mapping yet: a stock item whose SKU is the outside id is taken as it.
    auto by_sku =
        conn.query_optional<std::string>("SELECT id FROM stock_items WHERE sku = ?1", std::to_string(item.item_id));
    if (by_sku && by_sku->has_value()) {
      lines.push_back({&item, **by_sku, true});
    } else {
      unmatched.items.push_back(preview_of(item));
    }
  }
  // Tested after the whole list has been walked, so that the user gets all the unknown items of
  // the transfer at once and not one per run.
  if (!unmatched.items.empty()) return unmatched;

  std::int32_t count = 0;
  for (const auto& line : lines) {
    // The match by SKU is saved as a mapping, so the next transfer with this item finds it in the
    // first lookup.
    if (line.auto_matched) {
      if (auto w = insert_auto_matched(conn, *line.item, line.stock_item_id, now); !w) {
        return BookingFailed{"Failed to create mapping: " + w.error().text()};
      }
    }
    if (auto booked = stock_in(conn, services, transfer, line, location_id, now); !booked) {
      return BookingFailed{"Stock-in failed: " + booked.error()};
    }
    if (auto w = mark_item_synced(conn, line.item->item_id, now); !w) {
      return BookingFailed{"Failed to update last_synced_at: " + w.error().text()};
    }
    ++count;
  }
  return Booked{count};
}

// Returns an error when the log or the transaction itself fails, which ends the page. A transfer
// that cannot be booked is instead noted in the run and answers success, so the transfers after it
// still get their turn.
Status book_transfer(db::Connection& conn, const commands::Services& services, SyncRun& run,
                     const models::PhpBarTransfer& transfer, const std::string& now) {
  // This lookup makes a repeated fetch harmless: after a blocked run or a cursor set back,
  // transfers already booked arrive again and are counted as skipped without adding stock twice.
  auto completed = transfer_completed(conn, transfer.transfer_id);
  if (!completed) return err("Database error: " + completed.error().text());
  if (*completed) {
    ++run.result.transfers_skipped;
    return {};
  }
  (void)delete_failed_log(conn, transfer.transfer_id);
  // IMMEDIATE takes SQLite's write lock at the start, so a database busy with another writer is
  // refused here and not halfway through the lines.
  if (auto begun = conn.execute("BEGIN IMMEDIATE"); !begun) {
    return err("Failed to begin transaction: " + begun.error().text());
  }
  auto outcome = book_batch(conn, services, transfer, run.bar_location_id, now);
  if (auto* booked = std::get_if<Booked>(&outcome)) {
    // The completed entry is written in the same transaction as the stock. Written after the
    // commit, a failure between the two would leave a booked transfer that the next run books
    // again.
    if (auto w = insert_completed_log(conn, transfer.transfer_id, transfer.transfer_date, booked->items, now); !w) {
      (void)conn.execute("ROLLBACK");
      return err(w.error().text());
    }
    if (auto committed = conn.execute("COMMIT"); !committed) {
      (void)conn.execute("ROLLBACK");
      return err("Failed to commit transaction: " + committed.error().text());
    }
    // Counted after the commit, so the totals hold no transfer that was rolled back.
    ++run.result.transfers_processed;
    run.result.items_processed += booked->items;
    return {};
  }
  (void)conn.execute("ROLLBACK");
  // Stays set for the rest of the run, because a later transfer that succeeds must not carry the
  // stored cursor past this one.
  run.blocked = true;
  if (auto* failed = std::get_if<BookingFailed>(&outcome)) {
    // A booking that failed is not an unknown item: no pending mapping is
    // written for it, so a matched item stays matched and the next run
    // simply tries the transfer again.
    run.result.errors.push_back("Transfer #" + std::to_string(transfer.transfer_id) + ": " + failed->text);
    return {};
  }
  // The pending mappings are written after the rollback; inside the transaction they would have
  // been undone with it and the user would have nothing to map.
  auto& unmatched = std::get<Unmatched>(outcome);
  for (const auto& item : unmatched.items) (void)insert_unmapped(conn, item, now);
  run.result.errors.push_back("Sync blocked: " + std::to_string(unmatched.items.size()) +
                              " unmapped item(s) - map items in 'Pending Sync' first");
  // Lists are appended as they come, so an item missing in two transfers appears twice.
  run.result.unmapped_items.insert(run.result.unmapped_items.end(), unmatched.items.begin(), unmatched.items.end());
  return {};
}

// ---- stock item names ----

std::string first_code_points(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  // Cuts between characters, not bytes, so the shortened name remains valid text. A byte that does
  // not decode counts as one character, which keeps the loop moving.
  for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
    auto cp = decode_code_point(text, pos);
    pos += cp ? cp->length : 1;
  }
  return std::string(text.substr(0, pos));
}

// Refuses tab and line feed, DEL and the range 0x80 to 0x9F. Text that is not valid UTF-8 is
// treated the same way.
bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    auto cp = decode_code_point(text, pos);
    if (!cp) return true;
    if (cp->value < 0x20 || (cp->value >= 0x7F && cp->value <= 0x9F)) return true;
    pos += cp->length;
  }
  return false;
}

// Answers the reason for refusing, or nothing when the name may be used. Length is counted in
// characters, so 255 accented letters pass although they take more bytes, and the message quotes
// the first 50.
std::optional<std::string> name_refusal(std::string_view name) {
  if (name.empty()) return "Stock item name cannot be empty";
  if (count_code_points(name) > 255) {
    return "Stock item name '" + first_code_points(name, 50) + "...' is too long (max 255 characters)";
  }
  if (has_control_character(name)) return "Stock item name contains invalid characters";
  return std::nullopt;
}

}  // namespace

// ---- settings ----

Status validate_bar_api_url(std::string_view url) {
  const std::string lowered = ascii_lower(url);
  if (lowered.starts_with("https://") || net::is_local_http(lowered)) return {};
  if (lowered.starts_with("http://")) {
    return err("API URL must use HTTPS for security. HTTP is only allowed for localhost.");
  }
  return err("API URL must start with https://");
}

// Has no error to return: without key custody, without a data key or when decryption fails, the
// stored text comes back unchanged. That is how a key kept in plain form still works, and
// get_bar_transfer_config reports a sealed one that cannot be read.
std::string decrypt_bar_api_key(const crypto::KeyCustody* keys, const std::string& stored) {
  if (stored.empty() || keys == nullptr) return stored;
  auto key = keys->current_data_key();
  if (!key) return stored;
  auto plain = crypto::decrypt_secret(*key, stored);
  return plain ? std::move(plain).value() : stored;
}

Result<models::BarTransferConfig> get_bar_transfer_config(db::Connection& conn, const commands::Services& services,
                                                          const commands::Actor&) {
  auto row = load_config(conn);
  if (!row) return err(row.error().text());
  auto config = answered(*row);
  // A plain key an older release kept is used as it is: only a sealed one
  // can fail to read here.
  config.api_key_unreadable = crypto::has_sealed_form(row->api_key) &&
                              crypto::secret_unreadable_here(services.keys, row->api_key);
  return config;
}

Status update_bar_transfer_config(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                                  const commands::UpdateBarTransferConfigInput& input) {
  // An empty URL skips the check, so the setting can be cleared.
  if (input.api_url && !input.api_url->empty()) TRY(validate_bar_api_url(*input.api_url));
  const std::string now = services.now_text();
  // Three cases are kept apart: no key in the input leaves this without a value, an empty key
  // becomes an empty text that clears the stored one, and any other key is encrypted.
  std::optional<std::string> stored_key;
  if (input.api_key) {
    if (input.api_key->empty()) {
      stored_key = std::string();
    } else {
      // Without an encryption key the update is refused before anything is written, so a new API
      // key is not stored in plain form.
      if (services.keys == nullptr) return err("Encryption not initialized");
      auto key = services.keys->current_data_key();
      if (!key) return err("Encryption not initialized");
      stored_key = TRY(crypto::encrypt_secret(*key, *input.api_key));
    }
  }
  if (auto w = update_config(conn, now, input.api_url, stored_key, input.bar_location_id); !w) {
    return err(w.error().text());
  }
  return {};
}

Result<WarehouseLink> stored_link(db::Connection& conn, const commands::Services& services) {
  auto row = load_config(conn);
  if (!row) return err(row.error().text());
  if (row->api_url.empty()) return err("API URL is not configured");
  if (row->api_key.empty()) return err("API key is not configured");
  // The stored URL is checked again before the key is joined to it, so the key is not handed out
  // for a plain http address on another host.
  TRY(validate_bar_api_url(row->api_url));
  return WarehouseLink{row->api_url, decrypt_bar_api_key(services.keys, row->api_key)};
}

// ---- sync ----

Status check_bar_sync_rate_limit(const std::optional<std::string>& last_sync_at, bool force, SystemTime now) {
  // A forced run, or the first one, has nothing to wait for.
  if (force || !last_sync_at) return {};
  std::tm parsed{};
  int consumed = 0;
  // %n gives the number of characters read, and comparing it with the length refuses trailing
  // text: "2024-05-01 10:00:00" is accepted, the same with ".5" behind it is not. A text in
  // another form sets no limit.
  if (std::sscanf(last_sync_at->c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n", &parsed.tm_year, &parsed.tm_mon,
                  &parsed.tm_mday, &parsed.tm_hour, &parsed.tm_min, &parsed.tm_sec, &consumed) != 6 ||
      consumed != static_cast<int>(last_sync_at->size())) {
    return {};
  }
  // std::tm counts years from 1900 and months from 0.
  parsed.tm_year -= 1900;
  parsed.tm_mon -= 1;
  // The wall-clock time must name exactly one instant: a time skipped or
  // repeated by a clock change imposes no limit.
  std::optional<std::time_t> instant;
  int readings = 0;
  // The local time is tried both as standard and as daylight time. In the hour repeated in autumn
  // both readings hold and give two instants; in the hour skipped in spring neither does.
  for (int dst : {0, 1}) {
    std::tm t = parsed;
    t.tm_isdst = dst;
    std::time_t v = std::mktime(&t);
    // mktime corrects what does not fit instead of failing, so a reading counts only if the fields
    // come back as given. In a zone without daylight time the second try returns with its flag
    // changed and drops out, leaving one reading.
    if (v == static_cast<std::time_t>(-1) || t.tm_isdst != dst || t.tm_hour != parsed.tm_hour ||
        t.tm_min != parsed.tm_min || t.tm_mday != parsed.tm_mday) {
      continue;
    }
    if (!instant || *instant != v) ++readings;
    instant = v;
  }
  if (readings != 1) return {};
  // With 45 seconds elapsed the caller is told to wait 15; at exactly 60 the sync may start.
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(now - std::chrono::system_clock::from_time_t(*instant)).count();
  if (elapsed >= kRateLimitSeconds) return {};
  return err("Please wait " + std::to_string(kRateLimitSeconds - elapsed) +
             " seconds before syncing again (rate limit: " + std::to_string(kRateLimitSeconds) + " seconds)");
}

// Missing settings are reported before the rate limit, so that a user who has not finished the
// setup is not told to wait. The run takes its starting cursor from the stored one.
Result<SyncRun> start_sync(db::Connection& conn, const commands::Services& services, bool force) {
  auto row = load_config(conn);
  if (!row) return err(row.error().text());
  if (row->api_url.empty()) return err("API URL is not configured");
  if (row->api_key.empty()) return err("API key is not configured");
  TRY(check_bar_sync_rate_limit(row->last_sync_at, force, services.now()));
  TRY(validate_bar_api_url(row->api_url));
  SyncRun run;
  run.link = {row->api_url, decrypt_bar_api_key(services.keys, row->api_key)};
  run.bar_location_id = row->bar_location_id;
  run.cursor = row->last_synced_transfer_id;
  return run;
}

// Answers true when another page should be fetched. An error ends the page at once, but transfers
// committed before it stay booked and are skipped when they come again.
Result<bool> book_transfer_page(db::Connection& conn, const commands::Services& services, SyncRun& run,
                                const models::PhpBarTransferResponse& page) {
  if (page.transfers.empty()) return false;
  // One time is taken for the page, so its movements, mappings and logs carry the same timestamp.
  const std::string now = services.now_text();
  for (const auto& transfer : page.transfers) TRY(book_transfer(conn, services, run, transfer, now));
  // A blocked run passes no cursor. If page one ends at 40 and a transfer on page two is held
  // back, 40 stays stored and the next run fetches page two again.
  if (auto w = finish_sync_page(conn, run.blocked ? std::nullopt : std::optional(page.last_id), now); !w) {
    return err(w.error().text());
  }
  // A page that does not move past the cursor ends the run even if it claims more: with the cursor
  // at 40 and last_id 40 the same page would be fetched without end. The run's own cursor moves on
  // even when blocked, so later pages are still tried.
  const bool advanced = page.last_id > run.cursor;
  run.cursor = page.last_id;
  return page.has_more && advanced;
}

// ---- cursor and logs ----

Status set_bar_transfer_cursor(db::Connection& conn, const commands::Services& services, const commands::Actor&,
                               const commands::SetBarTransferCursorInput& input) {
  if (auto w = store_cursor(conn, input.cursor_id, services.now_text()); !w) return err(w.error().text());
  return {};
}

Result<std::int64_t> reset_bar_transfer_sync_cursor(db::Connection& conn, const commands::Services& services,
                                                    const commands::Actor&) {
  const std::string now = services.now_text();
  auto oldest = oldest_failed_transfer(conn);
  if (!oldest || !oldest->has_value()) return err("No failed transfers to retry");
  // The cursor names the last transfer already dealt with, so it goes one below the oldest
  // failure: for a failed transfer 118 it becomes 117, and 118 is fetched again.
  const std::int64_t cursor = **oldest - 1;
  // The cursor is stored before the failed entries are deleted. In the other order a failed store
  // would lose the record of what to retry.
  if (auto w = store_cursor(conn, cursor, now); !w) return err(w.error().text());
  if (auto w = delete_failed_logs(conn); !w) return err(w.error().text());
  return cursor;
}

Result<std::vector<models::BarTransferSyncLog>> get_bar_transfer_sync_logs(db::Connection& conn,
                                                                           const commands::Services&,
                                                                           const commands::Actor&,
                                                                           std::optional<std::int32_t> limit) {
  auto logs = list_sync_logs(conn, limit.value_or(50));
  if (!logs) return err(logs.error().text());
  return std::move(logs).value();
}

Result<std::vector<models::BarTransferSyncLogItem>> get_bar_transfer_sync_log_items(db::Connection& conn,
                                                                                    const commands::Services&,
                                                                                    const commands::Actor&,
                                                                                    std::int64_t php_transfer_id) {
  auto items = transfer_movements(conn, "PHP-T" + std::to_string(php_transfer_id));
  if (!items) return err(items.error().text());
  return std::move(items).value();
}

// ---- mappings ----

Result<std::vector<models::BarTransferItemMapping>> get_bar_transfer_item_mappings(db::Connection& conn,
                                                                                   const commands::Services&,
                                                                                   const commands::Actor&) {
  // The flag selects the list: false here, true for the pending mappings in the next function.
  auto rows = list_mappings(conn, false);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Result<std::vector<models::BarTransferItemMapping>> get_pending_bar_transfer_mappings(db::Connection& conn,
                                                                                      const commands::Services&,
                                                                                      const commands::Actor&) {
  auto rows = list_mappings(conn, true);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

// Links an outside item to a stock item, whether or not the item already has a mapping. The answer
// is the row read back from the database.
Result<models::BarTransferItemMapping> create_bar_transfer_item_mapping(
    db::Connection& conn, const commands::Services& services, const commands::Actor&,
    const commands::CreateBarTransferMappingInput& input) {
  auto exists =
      conn.query_optional<std::int64_t>("SELECT 1 FROM stock_items WHERE id = ?1", input.local_stock_item_id);
  if (!exists) return err("Database error: " + exists.error().text());
  if (!exists->has_value()) return err("Stock item not found");

  // Outside items sharing a stock item must agree in size, since its stock is counted in bottles.
  // An item of size 750 is refused where one of size 375 is linked. Sizes are compared as text,
  // and if either is unknown, or the item's own is empty, there is no refusal.
  const auto current = own_size(conn, input.php_item_id);
  const auto other = other_linked_size(conn, input.local_stock_item_id, input.php_item_id);
  if (current && other && !current->empty() && *current != *other) {
    return err("Cannot map to this stock item: it already has mappings with size '" + *other +
               "'. Current item size is '" + *current + "'. Each size must be mapped to a separate stock item.");
  }

  const std::string now = services.now_text();
  std::string id;
  // An existing mapping is pointed at the new stock item and keeps its id, so calling this again
  // for the same item changes the link and adds no second row.
  if (auto found = mapping_id_of(conn, input.php_item_id)) {
    id = *found;
    if (auto w = relink_item(conn, input.php_item_id, input.local_stock_item_id, now); !w) {
      return err(w.error().text());
    }
  } else {
    id = new_uuid_v4();
    if (auto w = insert_user_mapping(conn, id, input.php_item_id, input.local_stock_item_id, now); !w) {
      return err(w.error().text());
    }
  }
  auto row = load_mapping(conn, id);
  if (!row) return err(row.error().text());
  return std::move(row).value();
}

Status delete_bar_transfer_item_mapping(db::Connection& conn, const commands::Services&, const commands::Actor&,
                                        const std::string& id) {
  auto deleted = delete_mapping(conn, id);
  if (!deleted) return err(deleted.error().text());
  if (*deleted == 0) return err("Mapping not found");
  return {};
}

// Accepts a whole number with an optional sign and surrounding white space: " 750 " gives 750,
// while "750ml", "750.0" and a sign alone give nothing.
std::optional<std::int32_t> bottle_size_from_text(const std::optional<std::string>& size) {
  if (!size) return std::nullopt;
  std::string_view text = trim_white_space(*size);
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    // Tested after every digit, so value stays far below the 64-bit limit however long the text
    // is. 2147483648 itself gets past this test and is refused by the later one when positive.
    if (value > std::int64_t{2147483648}) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647) return std::nullopt;
  // A bottle of 0 ml or less could never be poured from.
  if (value < 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A wrong unit or location refuses the whole request before any stock item is made. After that a
// problem with one item normally lands in skipped with its reason and the loop goes on.
Result<models::StockItemCreationResult> create_stock_items_from_bar_mappings(
    db::Connection& conn, const commands::Services& services, const commands::Actor&,
    const commands::CreateStockItemsFromBarMappingsInput& input) {
  const std::string now = services.now_text();
  std::string unit = input.unit;
  // Any spelling such as "Bottles" is stored as "bottles", and that unit is created when missing.
  // Other units must already exist under exactly the symbol given.
  if (ascii_lower(input.unit) == "bottles") {
    unit = "bottles";
    auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM units WHERE symbol = 'bottles'");
    if (!found) return err("Database error: " + found.error().text());
    if (!found->has_value()) {
      const std::string made_at = services.now_text();
      models::Unit bottles{new_uuid_v4(), "Bottles", "bottles", "count", 100, true, made_at, made_at};
      if (auto w = stock::insert_unit(conn, bottles); !w) {
        return err("Failed to create bottles unit: " + w.error().text());
      }
    }
  } else {
    auto found = conn.query_optional<std::int64_t>("SELECT 1 FROM units WHERE symbol = ?1", input.unit);
    if (!found) return err("Database error: " + found.error().text());
    if (!found->has_value()) return err("Unit '" + input.unit + "' not found");
  }
  auto location = conn.query_optional<std::int64_t>("SELECT 1 FROM storage_locations WHERE id = ?1", input.location_id);
  if (!location) return err("Database error: " + location.error().text());
  if (!location->has_value()) return err("Location '" + input.location_id + "' not found");

  models::StockItemCreationResult result;
  auto skip = [&](const std::string& mapping_id, std::string reason) {
    result.skipped.push_back({mapping_id, std::move(reason)});
  };
  for (const auto& element : input.items) {
    // Trimmed before the check, so a name of nothing but spaces is refused as empty.
    const std::string name(trim_white_space(element.edited_name));
    if (auto refusal = name_refusal(name)) {
      skip(element.mapping_id, "Invalid name: " + *refusal);
      continue;
    }
    auto row = load_mapping(conn, element.mapping_id);
    if (!row) {
      skip(element.mapping_id, "Mapping not found");
      continue;
    }
    // Also catches a mapping listed twice in one request: its first turn links it, and the second
    // ends here without another stock item.
    if (row->local_stock_item_id) {
      skip(element.mapping_id, "Already has a stock item mapped");
      continue;
    }
    stock::NewStockItem item;
    item.id = new_uuid_v4();
    item.name = name;
    // Outside item 57 gets the SKU "LIQ-57". The sync's SKU match looks for the bare "57", so this
    // item is found through its mapping and not by SKU.
    item.sku = "LIQ-" + std::to_string(row->php_item_id);
    item.unit = unit;
    item.is_liquor = true;
    // A size that cannot be read leaves the bottle size unset and does not stop the item from
    // being created.
    item.bottle_size_ml = bottle_size_from_text(row->php_item_size);
    item.default_peg_ml = 30;
    item.created_at = now;
    if (auto w = stock::insert_item(conn, item); !w) {
      skip(element.mapping_id, "Failed to create stock item: " + w.error().text());
      continue;
    }
    // If this fails the stock item already exists, which is why the reason says so and the mapping
    // is not listed as created.
    if (auto w = link_mapping(conn, element.mapping_id, item.id, now); !w) {
      skip(element.mapping_id, "Stock item created but mapping update failed: " + w.error().text());
      continue;
    }
    // Read again because row still holds the mapping as it was before the link.
    auto linked = load_mapping(conn, element.mapping_id);
    if (!linked) return err(linked.error().text());
    result.created.push_back(std::move(linked).value());
  }
  return result;
}

}  // namespace tavolyn::bar_transfer
