#pragma once
// The KOT operations that other commands run on an order's tickets:
// withdrawing the tickets the kitchen should no longer work on, the status
// change rows that record it, the event that tells this terminal's screens,
// and completing a paid order once its kitchen work is done.
//
// All run on the caller's connection under the caller's lock, inside the
// caller's transaction where there is one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "common/time.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "models/row.hpp"
#include "records/kots/kot_store.hpp"
#include "sync/messages/sender.hpp"

namespace tavolyn::kots {

// "kot:status_changed": payload KotStatusChangedPayload, keys in field order.
inline constexpr const char* kKotStatusChangedEvent = "kot:status_changed";

struct KotStatusChangedPayload {
  std::string kot_id;
  std::string order_id;
  std::string kot_number;
  std::string old_status;
  std::string new_status;
  std::string station;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotStatusChangedPayload>) {
  using namespace tavolyn::json;
  using E = KotStatusChangedPayload;
  return record<E>("KotStatusChangedPayload", field("kotId", &E::kot_id), field("orderId", &E::order_id),
                   field("kotNumber", &E::kot_number), field("oldStatus", &E::old_status),
                   field("newStatus", &E::new_status), field("station", &E::station));
}

// "kot:item_cancelled": a cancelled order line took units off a KOT line of a
// ticket that stays with the kitchen; one per KOT line it changed, keys in
// field order. `quantity` is what is left on the KOT line, 0 once it is gone.
inline constexpr const char* kKotItemCancelledEvent = "kot:item_cancelled";

struct KotItemCancelledPayload {
  std::string kot_id;
  std::string order_id;
  std::string kot_number;
  std::string station;
  std::string item_id;
  std::int32_t quantity = 0;
};
template <class = void>
constexpr auto json_record(std::type_identity<KotItemCancelledPayload>) {
  using namespace tavolyn::json;
  using E = KotItemCancelledPayload;
  return record<E>("KotItemCancelledPayload", field("kotId", &E::kot_id).column("kot_id"),
                   field("orderId", &E::order_id).column("order_id"),
                   field("kotNumber", &E::kot_number).column("kot_number"),
                   field("station", &E::station).column("station"), field("itemId", &E::item_id).column("item_id"),
                   field("quantity", &E::quantity).column("quantity"));
}

// The KOT lines that carry one order line, each with its ticket; empty when
// they cannot be read (the screens then learn of the change at their next
// reload).
std::vector<KotItemCancelledPayload> kot_lines_of_order_item(db::Connection& conn, std::string_view order_item_id);

// The same lines as they stand now: `quantity` read afresh, 0 for a line
// that is gone.
std::vector<KotItemCancelledPayload> kot_lines_now(db::Connection& conn, std::vector<KotItemCancelledPayload> lines);

// A KOT as a withdrawal remembers it, before its status changed.
struct KotRef {
  std::string id;
  std::string status;
  std::string station;
  std::optional<std::string> captain_id;
  std::string kot_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<KotRef>) {
  using R = KotRef;
  return json::record<R>("KotRef", models::column("id", &R::id), models::column("status", &R::status),
                         models::column("station", &R::station), models::column("captain_id", &R::captain_id),
                         models::column("kot_number", &R::kot_number));
}

struct Withdrawn {
  std::vector<KotRef> kots;  // as read before the change; empty when the rows could not be read
  int changed = 0;           // KOTs set to "cancelled"
};

// Reads the order's KOTs of the kind and sets them "cancelled". A read that
// cannot be prepared or started, or an update that fails, gives the
// database's text.
Result<Withdrawn> withdraw_order_kots(db::Connection& conn, std::string_view order_id, Withdrawal which);

// Books the wastage of the order's lines on KOTs the kitchen already started
// ("preparing", "ready", "served", "completed"), once per KOT line: a KOT
// still being prepared lowers the stock now when deduction is automatic;
// otherwise the stock was deducted already (or is not deducted
// automatically) and only the wastage is written. Returns the stock
// movements written; a booking that fails counts 0 and stops nothing. A read
// of the lines or add-ons that cannot start gives the database's text; a row
// that cannot be read empties its list.
Result<std::int32_t> book_started_kot_wastage(db::Connection& conn, std::string_view order_id,
                                              std::string_view reason, SystemTime now);

// One `kot_status_changes` row per KOT, from its old status to `new_status`,
// by the acting user on this terminal; a row that cannot be written is passed
// over.
struct StatusChangeAuthor {
  std::string user_id;
  std::string user_name;
  std::string at;  // the change's time as the caller writes it
};
void record_kot_status_changes(db::Connection& conn, std::string_view order_id, const std::vector<KotRef>& kots,
                               std::string_view new_status, const StatusChangeAuthor& author);

// The order's withdrawn KOTs, each "cancelled" now, told to the other
// terminals and the kitchen's displays (the services' sync sender) and,
// with `tell_screens`, to this terminal's screens as "kot:status_changed".
// Called after the commit.
void announce_withdrawn_kots(const commands::Services& services, std::string_view order_id,
                             const std::vector<KotRef>& kots, const std::optional<std::string>& table_number,
                             bool tell_screens);
// The same for tickets that moved to `new_status` (each KotRef holds the
// status it left).
void announce_kots_moved(const commands::Services& services, std::string_view order_id,
                         const std::vector<KotRef>& kots, std::string_view new_status,
                         const std::optional<std::string>& table_number, bool tell_screens);

// The order's tickets at the pass or with the waiter ("ready", "served")
// completed at `at`, as a bill paid in full completes them: those tickets
// as they were before (empty when they could not be read), for
// announce_kots_moved once committed. A screen still showing them at the
// pass must hear they are gone. The update's failure is the database's text.
Result<std::vector<KotRef>> complete_handed_over_kots(db::Connection& conn, std::string_view order_id,
                                                      std::string_view at);

// A paid order whose KOTs are all "completed" or "cancelled" and that has no
// "pending" line becomes "completed"; a dine-in order then frees the table
// that holds it (the change log tells the other terminals). Failures are
// dropped: the caller never sees one.
void complete_paid_order_if_kots_done(db::Connection& conn, std::string_view order_id, SystemTime now);

}  // namespace tavolyn::kots
