#include "sync/older_peer.hpp"

#include <array>
#include <map>
#include <string_view>
#include <utility>

#include "common/log.hpp"
#include "json/json.hpp"
#include "sync/order_relay.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync"); }

// The lists of an order's copy that the first release reads as required.
constexpr std::array<std::string_view, 8> kFirstReleaseCopyLists = {
    "orders", "orderItems", "orderItemAddons", "orderTaxBreakdowns", "payments", "paymentRefunds", "kots", "kotItems"};

Result<OrderRecordsEvent> whole_copy(db::Database& db, const std::string& origin, const std::string& order_id) {
  return db.read([&](db::Connection& conn) { return read_order_records(conn, origin, order_id); });
}

// Whether a terminal of `release` reads `rows` otherwise than it is meant,
// and is to be sent the order's whole copy in its place: the first release
// reads every entry so; the second knows no move, and read a move's entry
// as the moved-to order's rows alone, an entry of an order the move left
// as nothing.
bool read_otherwise(std::uint32_t release, const OrderRecordsEvent& rows) {
  if (release < kWrittenRowsRelease) return true;
  return !rows.moved_from.empty() || rows.moved_to.has_value();
}

// The ids of the lines `order_id` holds now.
Result<std::vector<std::string>> lines_held(db::Database& db, const std::string& order_id) {
  return db.read([&](db::Connection& conn) -> Result<std::vector<std::string>> {
    auto ids = conn.query_column<std::string>("SELECT id FROM order_items WHERE order_id = ?1 ORDER BY id", order_id);
    if (!ids) return err(ids.error().text());
    return std::move(ids).value();
  });
}

// `message`'s order entry in place as its whole copy where a terminal of
// `release` is to be sent one, read once per order into `read`.
void make_whole(db::Database& db, std::uint32_t release, SyncMessage& message,
                std::map<std::string, Result<OrderRecordsEvent>>& read) {
  auto* rows = std::get_if<OrderRecordsEvent>(&message.payload);
  if (rows == nullptr || !read_otherwise(release, *rows)) return;
  auto at = read.find(rows->order_id);
  if (at == read.end()) at = read.emplace(rows->order_id, whole_copy(db, message.terminal_id, rows->order_id)).first;
  if (!at->second) {
    logger()->warn("Failed to read order {} whole for a terminal of an older release: {}", rows->order_id,
                   at->second.error());
    return;
  }
  OrderRecordsEvent whole = *at->second;
  // What the change deleted is no row of the copy: an older terminal is told
  // it the same way.
  whole.removed_item_ids = rows->removed_item_ids;
  // An order a move left: the rows that moved are gone from it there, and
  // come anew with the moved-to order's copy, the next of the move. Its
  // lines only: the second release keeps a received ticket under the order
  // it holds it under, and nothing it applies moves or removes one, so a
  // moved ticket stays under the order it left there until that terminal
  // runs this release, whose catch-up puts it with its lines.
  if (rows->moved_to) {
    auto moved = lines_held(db, *rows->moved_to);
    if (!moved) {
      logger()->warn("Failed to read the lines of order {} for a terminal of an older release: {}", *rows->moved_to,
                     moved.error());
    } else {
      whole.removed_item_ids.insert(whole.removed_item_ids.end(), moved->begin(), moved->end());
    }
  }
  message.payload = std::move(whole);
}

}  // namespace

std::optional<SyncMessage> for_older_release(db::Database& db, std::uint32_t release, SyncMessage message) {
  if (!known_in_release(release, message.payload)) return std::nullopt;
  if (release >= kSyncRelease) return message;
  std::map<std::string, Result<OrderRecordsEvent>> read;
  make_whole(db, release, message, read);
  return message;
}

std::string text_in_release(std::uint32_t release, const SyncMessage& message) {
  if (release >= kWrittenRowsRelease || !std::holds_alternative<OrderRecordsEvent>(message.payload)) {
    return serialize_sync_message(message);
  }
  // The tree form writes every row whole, its absent values as null; only
  // the lists left out when empty are put back.
  json::Value tree = json::to_value(message);
  json::Value* payload = tree.find("payload");
  if (payload != nullptr && payload->is_object()) {
    for (const std::string_view list : kFirstReleaseCopyLists) {
      if (payload->find(list) == nullptr) payload->as_object().push_back(json::Member{std::string(list), json::Array{}});
    }
  }
  return json::to_json(tree);
}

std::optional<std::string> older_release_text(db::Database& db, std::uint32_t release, SyncMessage message) {
  auto spoken = for_older_release(db, release, std::move(message));
  if (!spoken) return std::nullopt;
  return text_in_release(release, *spoken);
}

std::vector<std::string> entries_for_older_release(db::Database& db, std::uint32_t release,
                                                   std::vector<std::string> texts) {
  if (release >= kSyncRelease) return texts;
  std::map<std::string, Result<OrderRecordsEvent>> read;
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (auto& text : texts) {
    // The second release reads alike everything but an order's entry.
    if (release >= kWrittenRowsRelease && text.find("\"order_records\"") == std::string::npos) {
      out.push_back(std::move(text));
      continue;
    }
    auto message = deserialize_sync_message(text);
    if (!message) {
      out.push_back(std::move(text));
      continue;
    }
    if (!known_in_release(release, message->payload)) continue;
    const auto* rows = std::get_if<OrderRecordsEvent>(&message->payload);
    if (rows == nullptr || !read_otherwise(release, *rows)) {
      out.push_back(std::move(text));
      continue;
    }
    make_whole(db, release, *message, read);
    out.push_back(text_in_release(release, *message));
  }
  return out;
}

OlderReleaseSpeaker older_release_speaker(std::shared_ptr<db::Database> db) {
  OlderReleaseSpeaker speaker;
  speaker.message = [db](std::uint32_t release, SyncMessage message) {
    return older_release_text(*db, release, std::move(message));
  };
  speaker.entries = [db](std::uint32_t release, std::vector<std::string> texts) {
    return entries_for_older_release(*db, release, std::move(texts));
  };
  return speaker;
}

}  // namespace tavolyn::sync
