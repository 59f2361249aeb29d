#pragma once
// KOTs to the kitchen and back: creating an order's tickets per station,
// moving them through the workflow with a history, ticking lines, rush
// marks, the printed flag, the pickup at the pass, cancelling a ticket under
// authorisation, closing stale tickets, and the kitchen's reads.
//
// Every operation runs on the caller's locked connection (commands/kit/run.hpp);
// events to this terminal's screens and sync messages are handed to
// `services` and delivered after the lock is released. Refusal texts reach
// the user unchanged. Log lines go to `tavolyn_lib::commands::kot`. Time
// stamps are local RFC 3339 with the offset.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/auth/manager_pin.hpp"
#include "commands/bar/bar_consumption.hpp"
#include "commands/kit/access.hpp"
#include "commands/printing/kot_jobs.hpp"
#include "commands/kit/services.hpp"
#include "commands/kots/kots_args.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/kots/kot.hpp"
#include "models/kots/results.hpp"

namespace tavolyn::kots {

using commands::Actor;
using commands::Services;

// One KOT per station of the order's pending lines not yet on a KOT (only
// `order_item_ids` when given); an empty list when every one already is.
// Announces "kot:created" and a `kot_created` message per KOT, and a table
// status change when a dine-in table became occupied. Writes in a
// transaction of its own, or in a savepoint of the caller's when one is open
// (the announcements then wait in `services` like any other).
Result<std::vector<models::Kot>> create_kot(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::CreateKotInput& input);
// The same for a waiter's handheld: `captain_id` is written on every new KOT,
// so that the waiter can follow and pick up what they sent.
Result<std::vector<models::Kot>> create_kot_for_captain(db::Connection& conn, const Services& services,
                                                        const Actor& actor, const commands::CreateKotInput& input,
                                                        const std::optional<std::string>& captain_id);

// create_kot's writes on the caller's connection, inside its transaction,
// which a refusal leaves for the caller to roll back (its texts are
// create_kot's), and what is left to do once that transaction is committed:
// finish_kots completes a paid order that has nothing left to send and
// announces every new KOT. Nothing is announced before the commit, so no
// display hears of a ticket that a later step rolled back.
struct KotsWritten {
  std::string order_id;
  std::vector<models::Kot> kots;
  std::optional<std::string> table_number;
  bool paid_before = false;
};
Result<KotsWritten> write_kots(db::Connection& conn, const Services& services, const commands::CreateKotInput& input,
                               const std::optional<std::string>& captain_id);
void finish_kots(db::Connection& conn, const Services& services, const KotsWritten& written);

// The cart to the kitchen, whole or not at all: in one transaction the order
// is opened when the cart has none (or found by `orderKey`, when an earlier
// call with that key opened it), each of `items` is added under its own key
// (a key already stored stands for the line it stored), and every one of
// those lines and of `orderItemIds` still pending goes on the order's KOTs,
// as create_kot makes them (numbered, one per station, the table occupied).
// A refusal of any step writes nothing. A call repeated with the same keys
// after the first one was committed writes nothing more and answers what
// the first one stored, with the tickets that carry its lines. The order is
// announced once the transaction is committed, then each new line, then the
// new KOTs. Refusals: the lines'
// own (orders::check_order_item_input, add_order_item's), create_order's for
// the order it opens, create_kot's, and "No items to send to kitchen" (no
// line named), "The order to open is missing" (neither an order nor one to
// open), permission_denied_text("order:create") for a caller who may send
// tickets but not add lines or open orders.
Result<models::KitchenSend> send_to_kitchen(db::Connection& conn, const Services& services, const Actor& actor,
                                            const commands::SendToKitchenInput& input);

// "Invalid status: ..." or the cancel-action text; checked before the session.
Status check_kot_status(std::string_view status);
// Moves the KOT forward (or a finished one back to "ready"), stamps the
// stage, writes history; "ready" claims and deducts stock once; "completed"
// marks the lines ready and completes a paid order whose KOTs are final. All
// of it in one transaction: a failing step leaves nothing changed.
Result<models::Kot> update_kot_status(db::Connection& conn, const Services& services, const Actor& actor,
                                      std::string_view kot_id, std::string_view status);

Status check_kot_item_status(std::string_view status);
Result<models::KotItem> update_kot_item_status(db::Connection& conn, const Services& services, const Actor& actor,
                                               std::string_view kot_id, std::string_view item_id,
                                               std::string_view status);

// A kitchen display's tick of one line, to any of the three line statuses from any:
// the ticket's own status and stamps never move (the cook moves the ticket with its own
// control), so a line of a pending ticket can be ticked off too. Answers whether every
// line of the ticket is now completed; "KOT item not found" when the line is not on that
// ticket. Announces the change (event, then sync message) through `services`.
Result<bool> tick_kot_item_from_display(db::Connection& conn, const Services& services, std::string_view kot_id,
                                        std::string_view item_id, std::string_view status);

Status check_kot_priority(std::string_view priority);
Result<models::Kot> update_kot_priority(db::Connection& conn, const Services& services, const Actor& actor,
                                        std::string_view kot_id, std::string_view priority);

Result<models::Kot> mark_kot_printed(db::Connection& conn, const Services& services, const Actor& actor,
                                     std::string_view kot_id);

Result<models::Kot> pickup_kot_from_terminal(db::Connection& conn, const Services& services, const Actor& actor,
                                             std::string_view kot_id);

// ---- stock when a KOT is ready ----

struct DeductionRequest {
  std::string_view kot_id;
  bool bar = false;   // the KOT's station is exactly "bar"
  bool food = false;  // automatic recipe deduction is on
};
// Both deductions inside the savepoint "stock_deduction": both stay or
// neither does; on failure the KOT's claim is cleared for a later retry.
Result<std::optional<bar::BarConsumptionResult>> deduct_stock_for_ready_kot(db::Connection& conn,
                                                                            const DeductionRequest& request);

// What the open business day's tickets still owe the stock once automatic
// deduction is on: every KOT of the business date at `now` that the kitchen
// finished ("ready", "served", "completed") and nobody has claimed, each
// claimed and deducted as at "ready" (a failed one is logged and left
// unclaimed for a later try). A ticket is claimed only when its stock
// left, so none is taken twice. The number of tickets deducted; errors: the
// database's text of the list.
Result<std::int32_t> take_owed_stock_of_open_day(db::Connection& conn, SystemTime now);

// The kitchen's part of a settings change (commands/kit/services.hpp): the
// owed stock taken off when automatic deduction is switched on. One for the
// program; stateless.
class KitchenSettingsFollowUp final : public commands::SettingsFollowUp {
 public:
  void auto_deduction_switched_on(db::Connection& conn, SystemTime now) const override;
};
const KitchenSettingsFollowUp& kitchen_settings_follow_up();

// ---- cancelling ----

// What cancel_kot reads and decides under the lock before the PIN's bcrypt
// check, which runs without it.
struct KotCancellation {
  std::string kot_id;
  std::string reason;  // trimmed
  std::string raw_reason;
  std::string status;
  std::string order_id;
  std::string station;
  std::optional<std::string> captain_id;
  std::optional<auth::ManagerPinCheck> pin_check;  // only when the status needs the manager PIN
  std::optional<printing::KotCancellationSlipData> slip;  // read before the lines go
};
struct CancelledKot {
  models::CancelKotResult result;
  std::optional<print_commands::KotCancellationPrintJob> print;  // sent after the lock is released
};
Result<std::string> check_cancel_reason(std::string_view reason);
Result<KotCancellation> prepare_kot_cancellation(db::Connection& conn, const Services& services, const Actor& actor,
                                                 std::string_view kot_id, const commands::CancelKotInput& input);
void verify_cancellation_pin(KotCancellation& cancellation);
Result<CancelledKot> finish_kot_cancellation(db::Connection& conn, const Services& services,
                                                        const Actor& actor, KotCancellation&& cancellation);

// ---- stale tickets ----

Result<models::StaleKotCompletion> auto_complete_stale_kots(db::Connection& conn, const Services& services,
                                                            const Actor& actor);
Result<std::int32_t> cancel_stale_active_orders(db::Connection& conn, const Services& services);

// ---- reads ----

Result<std::vector<models::Kot>> get_kots(db::Connection& conn, const Services& services, const Actor& actor,
                                          const std::optional<std::string>& order_id,
                                          const std::optional<std::string>& station,
                                          const std::optional<std::string>& status);
// Which tickets the kitchen board holds, the till's and the displays' alike:
// every ticket of the station (of all, when none is named) in "pending",
// "acknowledged", "preparing" or "ready", and the kBoardDoneTickets newest
// "completed" or "served" ones. The open ones come in the order a kitchen
// works them: rush first, then the longest waiting (by the instant each was
// made; ties by id). A page may hold fewer of them: at most `open_limit`, and
// only those after the open ticket `after` in that order (none when that
// ticket is not stored); the done ones come on the first page alone, the one
// without `after`, after the open ones and newest first. `statuses`, when
// given, narrows the board to those of its statuses (an empty list, to none).
inline constexpr int kBoardDoneTickets = 10;
struct BoardPage {
  std::optional<std::string> station;
  std::optional<std::string> after;
  std::optional<std::int64_t> open_limit;
  std::optional<std::vector<std::string_view>> statuses;
};
// The board's statuses, open first: what `BoardPage::statuses` may name.
inline constexpr std::string_view kBoardStatuses[] = {"pending", "acknowledged", "preparing", "ready",
                                                     "completed", "served"};
bool is_open_on_board(std::string_view status);
// The board's statement: `columns` (a select list over `kots k`, its order `o`
// and platform order `ao`, ending in a blank) of the page's tickets in the
// order above, its values bound.
db::DbResult<db::Statement> prepare_board(db::Connection& conn, const std::string& columns, const BoardPage& page);

// How many tickets the kitchen has open, status by status, of one station or
// of all: what every count of the board and the pass reads, whatever page of
// them a screen holds. A status with none is 0.
struct OpenTickets {
  std::int64_t pending = 0;
  std::int64_t acknowledged = 0;
  std::int64_t preparing = 0;
  std::int64_t ready = 0;
};
db::DbResult<OpenTickets> count_open_tickets(db::Connection& conn, const std::optional<std::string>& station);

// The kitchen board of one station, or of all, whole (BoardPage without
// `after` or `open_limit`), with the tickets' lines, in get_kots' form.
// Errors as get_kots'.
Result<std::vector<models::Kot>> get_board_kots(db::Connection& conn, const Services& services, const Actor& actor,
                                                const std::optional<std::string>& station);
Result<std::vector<models::SyncKotStatusChange>> get_kot_status_history(db::Connection& conn,
                                                                        const Services& services,
                                                                        const Actor& actor, std::string_view kot_id);
Result<std::vector<models::SyncKotCancellation>> get_kot_cancellations(db::Connection& conn,
                                                                       const Services& services, const Actor& actor,
                                                                       std::string_view start_date,
                                                                       std::string_view end_date);
Result<models::KdsMetrics> get_kds_metrics(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::optional<std::string>& station);

}  // namespace tavolyn::kots
