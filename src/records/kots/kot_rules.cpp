/*
 * Judges whether a ticket moved together with its lines and whether an open ticket has none left,
 * and picks which of two tickets keeps an order line they share. check_moved_kot reads the stored
 * ticket and passes plain values to moved_kot_fault; the other rules work only on what the caller
 * gives them.
 */
#include "records/kots/kot_rules.hpp"

#include <cstdint>
#include <type_traits>

#include "db/local_time.hpp"
#include "json/json.hpp"
#include "models/row.hpp"

namespace tavolyn::kots {
namespace {

struct KotLine {
  std::string order_item_id;
  // Empty when the join finds no order line for the ticket's line.
  std::optional<std::string> order_now;
};
constexpr auto json_record(std::type_identity<KotLine>) {
  using R = KotLine;
  return json::record<R>("KotLine", models::column("order_item_id", &R::order_item_id),
                         models::column("order_now", &R::order_now));
}

}  // namespace

std::optional<std::string> moved_kot_fault(std::string_view to_order, std::span<const MovedKotLine> live_lines,
                                           bool lines_moved_with_it) {
  // The first line found elsewhere is the one named; check_moved_kot sorts by ki.id, which keeps
  // that choice stable.
  for (const auto& line : live_lines) {
    if (line.order_now && *line.order_now == to_order) continue;
    return std::string(kKotMoveRule) + ": line " + line.order_item_id + " is under " +
           (line.order_now ? "order " + *line.order_now : std::string("no order")) + ", not " + std::string(to_order);
  }
  // The flag matters only for a ticket without live lines; live lines that are all under the new
  // order are enough by themselves.
  if (live_lines.empty() && !lines_moved_with_it) {
    return std::string(kKotMoveRule) + ": no line moved with it to order " + std::string(to_order);
  }
  return std::nullopt;
}

std::optional<std::string> empty_kot_fault(std::string_view kot_number, std::string_view status,
                                           std::int64_t live_lines) {
  // A status other than these two counts as open, an empty or unknown one too.
  if (live_lines > 0 || status == "completed" || status == "cancelled") return std::nullopt;
  return std::string(kKotLinesRule) + ": " + std::string(kot_number) + " is " + std::string(status) + " with no line";
}

Result<std::optional<std::string>> check_moved_kot(db::Connection& conn, std::string_view kot_id,
                                                   const std::vector<std::string>& from_lines) {
  auto to = conn.query_optional<std::string>("SELECT order_id FROM kots WHERE id = ?1", kot_id);
  if (!to) return err(to.error().text());
  if (!*to) return std::optional<std::string>{};
  // The LEFT JOIN keeps a ticket line whose order line is not held; an inner join would drop it
  // and hide the fault. COALESCE keeps lines with a NULL status live, since NULL <> 'cancelled' is
  // not true in SQL.
  auto lines = conn.query_map(
      "SELECT ki.order_item_id AS order_item_id, i.order_id AS order_now FROM kot_items ki LEFT JOIN order_items i "
      "ON i.id = ki.order_item_id WHERE ki.kot_id = ?1 AND COALESCE(ki.status, '') <> 'cancelled' ORDER BY ki.id",
      models::RowReader<KotLine>{}, kot_id);
  if (!lines) return err(lines.error().text());
  std::vector<MovedKotLine> live;
  for (auto& l : *lines) live.push_back({std::move(l.order_item_id), std::move(l.order_now)});
  bool moved_with_it = false;
  // The lines of the old order go in as one JSON array that json_each unpacks, so the statement is
  // the same for any number of them. One line now under the new order is enough; an empty list
  // counts 0.
  if (live.empty()) {
    auto moved = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM order_items WHERE id IN (SELECT value FROM json_each(?1)) AND order_id = ?2",
        json::to_json(from_lines), **to);
    if (!moved) return err(moved.error().text());
    moved_with_it = *moved > 0;
  }
  return moved_kot_fault(**to, live, moved_with_it);
}

// For tickets that differ in terminal, ticket id or line id, exactly one order of the arguments
// gives true, so both sides reach the same choice. Two identical entries give false either way.
bool keeps_line_over(const TicketLine& a, const TicketLine& b, const LineMeeting& meeting) {
  // The first of the rules that tells the two apart decides.
  const auto first = [&](auto&& is) -> std::optional<bool> {
    // A rule true of both tickets or of neither decides nothing and leaves it to the next.
    if (is(a) != is(b)) return is(a);
    return std::nullopt;
  };
  if (auto r = first([](const TicketLine& t) { return t.primarys; })) return *r;
  // Without this test, a ticket that names no terminal would equal an unknown primary and win.
  if (!meeting.primary.empty()) {
    if (auto r = first([&](const TicketLine& t) { return t.terminal == meeting.primary; })) return *r;
  }
  if (auto r = first([](const TicketLine& t) { return t.held; })) return *r;
  if (!meeting.order_till.empty()) {
    if (auto r = first([&](const TicketLine& t) { return t.terminal == meeting.order_till; })) return *r;
  }
  // Ids compare as text, so "T10" comes before "T2".
  if (a.terminal != b.terminal) return a.terminal < b.terminal;
  const auto a_at = db::stamp_instant(a.kot_created_at);
  const auto b_at = db::stamp_instant(b.kot_created_at);
  // A stamp that names an instant beats one that does not; if neither does, the ticket ids decide.
  // Past this line both have an instant or both lack one, so reading *b_at below is valid.
  if (a_at.has_value() != b_at.has_value()) return a_at.has_value();
  if (a_at && *a_at != *b_at) return *a_at < *b_at;
  if (a.kot_id != b.kot_id) return a.kot_id < b.kot_id;
  return a.line_id < b.line_id;
}

}  // namespace tavolyn::kots
