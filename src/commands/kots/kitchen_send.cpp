#include <algorithm>

#include "commands/kots/kots.hpp"
#include "commands/orders/handheld_reads.hpp"
#include "commands/orders/orders.hpp"
#include "records/kots/kot_store.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::kots {
namespace {

constexpr const char* kLinesCode = "order:create";

// The KOTs that carry any of `line_ids`, oldest first: what a send that was
// already stored had made.
Result<std::vector<models::Kot>> kots_carrying(db::Connection& conn, const std::vector<std::string>& line_ids) {
  std::vector<models::Kot> out;
  for (const auto& line_id : line_ids) {
    auto kot_ids = conn.query_column<std::string>(
        "SELECT DISTINCT k.id FROM kot_items ki JOIN kots k ON k.id = ki.kot_id "
        "WHERE ki.order_item_id = ?1 AND k.status != 'cancelled' ORDER BY k.created_at, k.id",
        line_id);
    if (!kot_ids) return err(kot_ids.error().text());
    for (const auto& id : *kot_ids) {
      if (std::any_of(out.begin(), out.end(), [&](const models::Kot& k) { return k.id == id; })) continue;
      out.push_back(TRY(fetch_kot(conn, id)));
    }
  }
  return out;
}

struct Sent {
  std::string order_id;
  bool opened = false;
  std::vector<std::string> line_ids;   // one per item, in the items' order
  std::vector<bool> added;             // whether each was stored by this send
  KotsWritten kots;
  bool repeated = false;               // every line was stored before: nothing new
};

Result<Sent> write_send(db::Connection& conn, const Services& services, const Actor& actor,
                        const commands::SendToKitchenInput& input) {
  Sent sent;
  if (input.order_id) {
    sent.order_id = *input.order_id;
  } else {
    if (!input.order) return err("The order to open is missing");
    if (input.order_key && !input.order_key->empty()) {
      if (auto earlier = orders::order_id_by_idempotency_key(conn, *input.order_key); earlier) {
        sent.order_id = *earlier;
      }
    }
    if (sent.order_id.empty()) {
      sent.order_id = TRY(orders::open_order(conn, services, actor, *input.order));
      sent.opened = true;
      if (input.order_key && !input.order_key->empty()) {
        TRY(orders::set_order_fields(conn, sent.order_id, {{"idempotency_key", db::Value(*input.order_key)}}));
      }
    }
  }
  bool all_repeated = !input.items.empty();
  for (const auto& item : input.items) {
    auto line = TRY(orders::add_line(conn, services, sent.order_id, item, orders::KeyAnswers::this_order_only));
    all_repeated = all_repeated && line.repeated;
    sent.line_ids.push_back(line.id);
    sent.added.push_back(!line.repeated);
  }
  commands::CreateKotInput tickets{sent.order_id, sent.line_ids};
  if (input.order_item_ids) {
    for (const auto& id : *input.order_item_ids) {
      if (std::find(tickets.order_item_ids->begin(), tickets.order_item_ids->end(), id) ==
          tickets.order_item_ids->end()) {
        tickets.order_item_ids->push_back(id);
      }
    }
  }
  auto written = write_kots(conn, services, tickets, std::nullopt);
  // A send stored before, repeated: its lines are on their tickets already.
  if (!written && all_repeated && !sent.opened) {
    sent.repeated = true;
    sent.kots.order_id = sent.order_id;
    return sent;
  }
  sent.kots = TRY(std::move(written));
  sent.repeated = all_repeated && !sent.opened && sent.kots.kots.empty();
  return sent;
}

}  // namespace

Result<models::KitchenSend> send_to_kitchen(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::SendToKitchenInput& input) {
  const bool named = !input.items.empty() || (input.order_item_ids && !input.order_item_ids->empty());
  if (!named) return err("No items to send to kitchen");
  if ((!input.items.empty() || !input.order_id) && !actor.holds(kLinesCode)) {
    return err(commands::permission_denied_text(kLinesCode));
  }
  for (const auto& item : input.items) TRY(orders::check_order_item_input(item));

  // Immediate, as create_order's: the web server writes through a connection
  // of its own, and a deferred transaction that read before that write
  // committed could only fail where this one waits its turn.
  auto tx = TRY(conn.immediate_transaction());
  Sent sent = TRY(write_send(conn, services, actor, input));
  if (sent.repeated) {
    TRY(tx.rollback());
  } else {
    TRY(tx.commit());
  }

  models::KitchenSend out;
  out.order = TRY(orders::fetch_order(conn, sent.order_id));
  for (const auto& id : sent.line_ids) out.items.push_back(TRY(orders::fetch_order_item(conn, id)));
  if (sent.opened) orders::announce_order_created(services, out.order);
  for (std::size_t i = 0; i < out.items.size(); ++i) {
    if (sent.added[i]) orders::announce_line_added(services, sent.order_id, out.items[i]);
  }
  finish_kots(conn, services, sent.kots);
  if (!sent.kots.kots.empty()) {
    out.kots = std::move(sent.kots.kots);
  } else {
    // Nothing new for the kitchen: the tickets the first send made, for a
    // screen that never heard its answer.
    out.kots = TRY(kots_carrying(conn, sent.line_ids));
  }
  return out;
}

}  // namespace tavolyn::kots
