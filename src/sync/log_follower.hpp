#pragma once
// Applying the other terminals' logged changes in their order, once each:
// what a terminal's message handler task runs every received message
// through (sync_log.hpp says what is logged).
//
// For a change of another origin with a number:
//   - at or below the origin's applied cursor: already applied, dropped
//     (on the primary, stored alone where its log lacks it); on a client,
//     one of the primary's that is not the change applied under its number
//     (told apart from the copy kept of it) is another change under a
//     number the primary used again, and is applied beside the log or kept
//     as refused, never passed over (take_passed);
//   - the next one: applied through the handler together with the move of
//     the cursor (and, on the primary, the storing of the entry for the
//     others) in one transaction of this terminal's database. The changes
//     that came together (a backlog) and are each the next of their origin
//     go in one transaction between them, each with its own cursor move
//     inside a savepoint of its own (MessageHandler::apply_entries), at most
//     kApplyBatch to a transaction; the announcements among them, which
//     only tell the screens, follow once they are in;
//   - beyond the next: held until the ones before it are in (at most
//     kHeldAhead of an origin; one beyond is dropped and asked for again),
//     never asked for while the link still brings the origin's changes:
//     what is on its way asked for again would only come twice. Its origin
//     is asked for the changes after the cursor (a client asks the primary;
//     the primary asks the client that made them, after applying what its
//     own log holds) once a hole has stood a second before a held change,
//     or once nothing of a linked origin it is behind has come for two
//     seconds (a change the primary took in after answering, say; a client
//     hears every origin on its one link, each origin's backlog after
//     another's, so there it is nothing at all), then ever more rarely up to
//     every 30 s while nothing comes. Nobody applies past a gap.
// A change that fails to apply for a reason that may pass (the database
// busy or locked, an owner whose change has not arrived, an order a
// catch-up is still writing) is tried again
// with a back-off from kRetryFirst to kRetryMost (an order a catch-up is
// writing, every kImportRetry), the later changes of its
// origin held behind it, and applied in their turn once it is in, a slice
// at a time between the handler's other work. One that names a record
// this terminal does not hold waits for it kOwnerWait at most
// (set_owner_wait) and is then refused as below, at once when the record is
// an order a change of the same origin was refused for here: a record that
// never comes must not hold every later change of its sender for good (on
// a client, the next catch-up brings it whole). One that can
// never apply (refused by a rule) is kept as
// refused (sync_log.hpp) with the cursor moved past it in one transaction,
// logged as an error and shown in the sync status, never passed over in
// silence. On the primary, every change of a client is screened as it is
// applied (handlers.hpp); once it is applied and stored for the others it
// goes out on the other links (`relay`), and one it refused never does: its
// number is stored and relayed as a stand-in that carries none of its rows
// (so that the others' cursors move past it), and its sender is told
// ("change_refused"), which keeps it beside its own refusals. While
// changes wait, the terminal is behind by that many: the changes known to
// exist (the primary's position, the numbers seen) less
// those applied, reported through `behind`.
// Anything else goes to the handler as before.
//
// Whether a change is the next one is told by the cursor as the file holds
// it, inside the transaction that applies it: a file swapped under the
// running program (a restored backup) may stand far behind what was read
// before. A change that is not the next one there is not applied; its
// origin is asked for what the file lacks. On the primary a change is
// applied only when its log stores it too (one that would leave a hole in
// the log is asked for from the start of the hole instead), and one its
// cursor has passed but its log lacks is stored alone, so that whatever
// the primary applied it can hand on. A number it refused is stored and
// handed on as its stand-in alone, whatever the log held of it before.
// Once the file is another, every position kept in memory is dropped and
// read again from it before anything else is applied, and the primary asks
// every linked client for what it sent since the file's position.
//
// A client keeps a copy of every change of the primary's it applies. A
// primary whose file was restored from an older copy (sync_log.hpp
// carry_own_head; on a machine that could not carry its numbering, the gap
// each client's resume names beyond what the file knows, begin_epoch and
// note_report) asks every client it links with for its own changes that
// the file lost (as each connects, once the file is swapped, and again
// while some are missing and none came for a while, ever more rarely while
// none comes), and applies and writes back each in its turn, only when it
// carries this terminal's own seal (entry_seal.hpp) and passes the one
// screen of what another terminal brings (handlers.hpp), with this
// terminal as its sender (in a file that numbers in a later epoch than the
// change, also written again as a change of that epoch, carrying the same,
// for a till that passed its old place as gone meanwhile): an unsealed or
// altered one is kept as refused
// and its place stays open for the real one; a sealed one refused by a
// rule is kept as refused and its place taken by its stand-in. Places no
// terminal hands back (pruned, passed by a full sync, its only copy
// refused) are passed over, logged, once the gap has stood still for the
// wait after the restore (db::take_back_waited) and a round of asks since
// brought only later ones, or none sealed from the tills it reached
// (SyncLog::pass_over_lost), and what follows is
// taken in its turn; before then a later one waits. Meanwhile
// another terminal's change to one of this terminal's orders that the file
// lost waits until the order is back. The next order is numbered past them
// all from the start (the restore carried the counters).
//
// On a client, its own changes go to the primary once per link, in their
// order (own_sends.hpp): the commit hands each on at once when it is the
// link's next, and the handler sends from the log what that did not (those
// made while apart, those held back), from where the primary says it
// stands, once the link's catch-up has had its push answered
// (set_holding_own), never more than kOwnWindow beyond what it last said it holds
// (asked again while more than half of that is on its way; its word reaches
// the window from the link's own thread, ahead of whatever waits for the
// handler). The primary's "log_request" for this terminal's own changes
// sends them again from where it asks; its "log_position" is answered: once
// per link, a "log_request" naming every applied cursor (a terminal with
// none first takes the primary's heads as its cursors: its past came with
// its full sync), and its own numbering moves past what the primary holds
// of it; a position that holds less than before on the same link (a
// restored primary) has what it lacks sent again.
//
// A request answered from a log that no longer holds the changes asked for
// (older than its retention, or never logged) is answered "log_gone" for
// them first, then with what the log holds: a client sends it for its own
// changes once a full sync has pushed their rows, the primary for any
// origin's. Hearing it, a client takes those changes' rows from a full sync
// of the primary's copy and moves its cursor on; the primary moves the
// sender's cursor on. Either then asks for what follows.
//
// Thread safety: one follower runs on one handler task; the client and the
// log guard themselves.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "sync/handlers.hpp"
#include "sync/own_sends.hpp"
#include "sync/sync_log.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

inline constexpr std::chrono::milliseconds kRetryFirst{250};
// Changes applied in one transaction at most, and held for their turn per
// origin at most (beyond that they are asked for again once those before
// them are in).
inline constexpr std::size_t kApplyBatch = 256;
// Taken at once where several terminals' changes wait their turns: a change
// that comes while a batch applies waits only for it, and a flood of one
// terminal's changes that are each refused costs the others little.
inline constexpr std::size_t kTurnBatch = 32;
inline constexpr std::size_t kHeldAhead = 65536;
inline constexpr std::chrono::milliseconds kRetryMost{2000};
// Tries of a change taken beside the log (LogFollower::take_passed) whose
// failure may pass by itself, before it is kept as refused.
inline constexpr int kBesideTries = 10;
// A change waiting for a catch-up's import to write its order is tried again
// this often, without backing off: the import frees the order with the
// commit of the slice that wrote it, and a long backlog waits behind it.
inline constexpr std::chrono::milliseconds kImportRetry{50};
// Long enough for a record on its way from another terminal that is
// reconnecting; short enough that its sender's later sales are not held up
// for long behind a record that never comes.
inline constexpr std::chrono::milliseconds kOwnerWait{30'000};

class LogFollower {
 public:
  // On the primary: sends `message` to the client `terminal_id` alone.
  using AskClient = std::function<void(const std::string& terminal_id, SyncMessage message)>;
  // On the primary: puts a client's change, once applied and stored, on the
  // other links.
  using Relay = std::function<void(const SyncMessage& change)>;

  // `client` is null on the primary, which asks its clients through
  // `ask_client` instead. `connections` counts the client's links (a new
  // count starts a new resume); unused on the primary. `behind` hears how
  // far behind this terminal is, after every change of it.
  LogFollower(std::shared_ptr<SyncLog> log, std::shared_ptr<MessageHandler> handler, std::string terminal_id,
              std::shared_ptr<SyncClientTransport> client, std::function<std::uint64_t()> connections,
              AskClient ask_client = {}, std::function<void(std::uint64_t)> behind = {}, Relay relay = {});

  void take(const SyncMessage& message);
  // Messages as they came, in their order: the changes among them that are
  // each the next of their origin are applied together, in one transaction
  // of the database (MessageHandler::apply_entries), each with its cursor.
  void take(std::span<const SyncMessage> messages);
  // Tries again what failed once its time has come; the handler task calls
  // it between messages.
  void tick();
  // The primary at start: applies what its log holds beyond its cursors.
  void apply_held();
  // A client whose send of a change failed: asks the primary where it stands,
  // so that the change goes again.
  void ask_position();

  // Changes known to exist and not applied yet, over every origin.
  std::uint64_t behind() const;
  // Whether changes held for their turn can go now (the next tick applies
  // a slice of them): the handler then waits for no message first.
  bool has_held_in_turn() const;

  // On the primary: the clients linked now, whom it asks for what a
  // restored file lost. None: only those that connect are asked.
  void set_linked_clients(std::function<std::vector<std::string>()> linked);

  // On a client: the full sync with the primary (its push, then its pull)
  // that carries what a log holds no longer (log_gone), either way; set
  // before the follower takes messages. Without it such changes are asked
  // for again until the link's catch-up.
  void set_full_sync(std::function<Status()> full_sync) { full_sync_ = std::move(full_sync); }
  // On a client: whether the catch-up of its present link is still to end.
  // Meanwhile an origin it is behind is not asked for: the catch-up brings
  // what the primary held, and an ask made before it ends is answered after,
  // with every change the catch-up brought sent again. Without it, asked for
  // as soon as a link brings nothing.
  void set_catching_up(std::function<bool()> catching_up) { catching_up_ = std::move(catching_up); }
  // On a client: whether its own changes wait for now (its catch-up's push
  // is on its way); they go once it says no.
  void set_holding_own(std::function<bool()> holding) { holding_own_ = std::move(holding); }
  // How long a change waits for a record it names (kOwnerWait unless a test
  // shortens it); before the follower takes messages.
  void set_owner_wait(std::chrono::milliseconds wait) { owner_wait_ = wait; }

  // On a client: where its own changes are counted on the link, for the
  // sync manager's live path to share (own_sends.hpp). None on the primary.
  const std::shared_ptr<OwnSends>& own_sends() const { return own_; }

 private:
  // Applied (or kept as refused); waiting for its next try; or not the next
  // one in the file after all (its origin's cursor is read again).
  enum class Turn { Applied, Waiting, OutOfTurn };
  Turn apply(const SyncMessage& message);
  // Where a change lands, told by the transaction that applies it: the
  // file's cursor when it is not the next there; on the primary, the log's
  // head when storing it would leave a hole.
  struct Landing {
    std::optional<std::uint64_t> file_cursor;
    std::optional<std::uint64_t> log_head;
  };
  // In the change's transaction: the cursor's move (and, on the primary,
  // its storing for the others; on a client, its copy of the primary's).
  db::DbResult<void> land(const SyncMessage& message, Landing& landing, db::Connection& conn);
  // What an applied, failed or misplaced change leaves in memory.
  Turn settle(const SyncMessage& message, const EntryOutcome& outcome, const Landing& landing);
  void take_one(const SyncMessage& message);
  // Whether `message` is the next of its origin given those already in the
  // run (`run_upto`, each origin's last there); it then joins it.
  bool joins_run(const SyncMessage& message, std::map<std::string, std::uint64_t, std::less<>>& run_upto);
  // On the primary: one of its own changes, while its file lacks none of
  // its own (take_back has nothing to take).
  bool own_change_without_gaps(const SyncMessage& message);
  // Applies `run` (changes in their turn) in batches; a change that does
  // not apply and those after it go their own way (take). Past `until`, no
  // further batch starts: the rest is held for its turn (hold). The origins
  // it touched, whose held changes may be next now.
  std::set<std::string, std::less<>> apply_run(
      std::vector<SyncMessage>& run,
      std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());
  // Keeps a change that came before its turn (behind a failed one, or
  // ahead of a hole) until the ones before it are in.
  void hold(const SyncMessage& message);
  // Applies the changes of `origin` held for their turn, as far as they go.
  void drain(const std::string& origin);
  void heard(const std::string& origin);
  // When the link last brought a change of `origin` (a client: of anyone).
  std::chrono::steady_clock::time_point last_heard(const std::string& origin) const;
  // On a client: sends its own changes the live path did not (own_sends.hpp).
  void pump_own();
  // Keeps `message` as refused and moves the cursor past it (Applied); not
  // when it is not the next one in the file (OutOfTurn), when the primary's
  // log lacks some before it (Waiting: those are asked for, and it comes
  // again behind them), or when that could not be written either (Waiting:
  // it then waits as a failure does). On the primary its stand-in is stored
  // in its place, in the place of the change itself where the log held that
  // already, and relayed, and its sender told.
  Turn refuse(const SyncMessage& message, const std::string& reason, const std::optional<std::string>& order_id);
  // The file is another since the positions were read: drops every one.
  void follow_file();
  // `message` is not the next one of its origin: applies what the log holds
  // before it (the primary).
  void fill_before(const SyncMessage& message);
  // On the primary: `message` is at or below its origin's cursor; stored
  // alone (and relayed) when its log lacks it, as its stand-in when this
  // file refused it, or asked for from where the log stops.
  void store_passed(const SyncMessage& message);
  std::uint64_t stored_of(const std::string& origin);
  // On the primary: `stored` (a change, or a refused one's stand-in) is in
  // the log now, and goes on to the other links.
  void note_stored(const SyncMessage& stored);
  // On a client: `message` is at or below its origin's cursor. Dropped as a
  // change that came again where it is the one applied under its number (its
  // id or its rows those of the copy kept of it; of an origin no copy is kept
  // of, taken as such); another change under that number (the primary's
  // log went back below what is held here) is applied beside the log,
  // through the same screen and judge, or kept as refused. One whose
  // failure may pass by itself (the database locked) is tried again (tick),
  // kBesideTries times at most, before it is kept as refused.
  void take_passed(const SyncMessage& message, int tries = 0);
  void park(const SyncMessage& message, const std::string& reason);
  void apply_from_log(const std::string& origin, std::uint64_t after, std::uint64_t upto);
  void answer_position(const LogPositionEvent& position);
  void resend_own(std::uint64_t after);
  // On a client: the primary refused one of this terminal's own changes.
  void keep_refusal(const ChangeRefusedEvent& refused);
  // The copies this client keeps of `origin`'s changes after `after`, sent
  // to the primary (one restored from an older file takes them back).
  void resend_held(const std::string& origin, std::uint64_t after);
  // Sends `origin`'s entries (after, head] from this terminal's log; stops
  // at the first that fails.
  void send_from_log(const std::string& origin, std::uint64_t after, std::uint64_t head);
  // On the primary: one of its own changes that its file lost, brought back
  // by a client; applied and written back when it is the next one missing.
  void take_back(const SyncMessage& message);
  // Keeps `message` as refused; with `fill`, also takes its place in the gap.
  bool refuse_taken_back(const SyncMessage& message, const std::string& reason, bool fill);
  // Changes that `sender`'s log holds no longer, taken as the full sync brings them.
  void pass_gone(const std::string& sender, const LogGoneEvent& gone);
  // On the primary: `client` says how far it holds this terminal's changes
  // (`request`, its resume): a restored file that could not carry its
  // numbering learns from it what it lost, and asks for it.
  void heard_how_far(const std::string& client, const LogRequestEvent& request);
  // On the primary: asks `client` for this terminal's changes its file lacks.
  void ask_for_lost_changes(const std::string& client);
  // The same of every linked client, and each for its own changes after
  // this file's cursor.
  void ask_linked_after_swap();
  void ask_linked_for_lost_changes();
  // This terminal's own changes its file lacks (read once, again after a change).
  const std::vector<SyncLog::Gap>& own_gaps();
  // SyncLog::pass_over_lost for `seq`, logged: true once its gap runs on
  // from just before it.
  bool pass_over_lost(std::uint64_t seq);
  // Another terminal's change to an order of this terminal that the file
  // lost: it waits for the order to be taken back.
  bool awaits_lost_order(const SyncMessage& message);
  void request(LogRequestEvent request);
  // Asks `origin`'s changes after `after` of whoever holds them.
  void ask_for(const std::string& origin, std::uint64_t after, bool throttled);
  std::uint64_t cursor_of(const std::string& origin);
  void note_known(const std::string& origin, std::uint64_t seq);
  void report();

  std::shared_ptr<SyncLog> log_;
  std::shared_ptr<MessageHandler> handler_;
  std::string me_;
  std::shared_ptr<SyncClientTransport> client_;
  std::function<std::uint64_t()> connections_;
  AskClient ask_client_;
  std::function<void(std::uint64_t)> behind_;
  std::function<Status()> full_sync_;
  std::function<bool()> catching_up_;
  std::function<bool()> holding_own_;
  Relay relay_;
  std::chrono::milliseconds owner_wait_ = kOwnerWait;
  std::uint64_t resumed_on_ = 0;  // the link whose resume was sent
  std::shared_ptr<OwnSends> own_;  // on a client
  std::chrono::steady_clock::time_point position_asked_{};  // on a client: for its window
  struct Asked {
    std::uint64_t cursor = 0;
    std::chrono::steady_clock::time_point at{};
  };
  std::map<std::string, Asked, std::less<>> asked_;
  std::map<std::string, std::uint64_t, std::less<>> cursors_;  // applied, as committed
  std::map<std::string, std::uint64_t, std::less<>> known_;    // the highest number known to exist
  // Of an origin this terminal is behind: when its cursor last moved, and
  // how long to wait from then (or from the last ask) before asking again.
  struct Stall {
    std::chrono::steady_clock::time_point moved{};
    std::chrono::milliseconds wait{2000};
  };
  std::map<std::string, Stall, std::less<>> stalls_;
  // A change that failed, waiting for its next try; its origin's later
  // changes wait behind it.
  struct Waiting {
    SyncMessage entry;
    std::chrono::steady_clock::time_point next;
    std::chrono::milliseconds backoff;
    std::string reason;
    int tries = 0;
    std::chrono::steady_clock::time_point since{};  // its first failure
  };
  std::map<std::string, Waiting, std::less<>> waiting_;
  // Changes that came before their turn, by origin and number, and since
  // when a hole has stood before them with nothing moving.
  std::map<std::string, std::map<std::uint64_t, SyncMessage>, std::less<>> ahead_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> gap_since_;
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> heard_;
  std::chrono::steady_clock::time_point heard_any_{};
  std::uint64_t reported_ = 0;
  std::string primary_;  // on a client: the primary whose changes it keeps copies of
  std::uint64_t primary_holds_ = 0;  // on a client: what the primary last said it holds of this terminal's
  std::uint64_t generation_ = 0;  // the file the positions were read from
  bool generation_read_ = false;
  std::map<std::string, std::uint64_t, std::less<>> stored_;  // on the primary: the log's last of each origin
  std::function<std::vector<std::string>()> linked_;
  std::optional<std::vector<SyncLog::Gap>> gaps_;  // this terminal's own, as read
  std::set<std::uint64_t> forged_;                 // of this terminal's numbers: handed back unsealed, kept once
  std::set<std::string, std::less<>> beside_;      // on a client: the ids of changes taken beside the log
  struct BesideAgain {
    SyncMessage message;
    int tries = 0;
    std::chrono::steady_clock::time_point next{};
  };
  std::vector<BesideAgain> beside_again_;  // on a client: taken beside the log, failed for a moment
  std::chrono::steady_clock::time_point take_back_asked_{};
  std::uint64_t take_back_from_ = 0;  // where the first gap began when last asked
  bool take_back_waited_ = false;     // its wait was over when last asked
  std::uint64_t lowest_offered_ = 0;  // since then: the lowest later one handed back (0: none)
  bool take_back_round_reached_ = false;  // the last round of asks reached a linked client
  std::chrono::milliseconds take_back_wait_{3000};  // before asking again with nothing back
};

}  // namespace tavolyn::sync
