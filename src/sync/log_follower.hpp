#pragma once
// Applying the other terminals' logged changes in their order, once each:
// what a terminal's message handler task runs every received message
// through (sync_log.hpp says what is logged).
//
// For a change of another origin with a number:
//   - at or below the origin's applied cursor: already applied, dropped;
//   - the next one: applied through the handler, then the cursor moves;
//   - beyond the next: on the primary, the missing ones are in its own log
//     (stored as they arrived) and are applied first; on a client, it is
//     dropped and the primary is asked for the origin's changes after the
//     cursor (at most once a second per origin while nothing moves).
// Anything else goes to the handler as before.
//
// On a client, the primary's "log_request" for this terminal's own changes
// sends them again from where it asks; its "log_position" is answered: once per link, a
// "log_request" naming every applied cursor (a terminal with none first
// takes the primary's heads as its cursors: its past came with its full
// sync); and every time, its own changes that the primary lacks are sent
// again, and its own numbering moves past what the primary holds of it.
//
// Thread safety: one follower runs on one handler task; the client and the
// log guard themselves.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sync/handlers.hpp"
#include "sync/sync_log.hpp"
#include "sync/transport.hpp"

namespace tavolyn::sync {

class LogFollower {
 public:
  // `client` is null on the primary. `connections` counts the client's links
  // (a new count starts a new resume); unused on the primary.
  LogFollower(std::shared_ptr<SyncLog> log, std::shared_ptr<MessageHandler> handler, std::string terminal_id,
              std::shared_ptr<SyncClientTransport> client, std::function<std::uint64_t()> connections);

  void take(const SyncMessage& message);
  // The primary at start: applies what its log holds beyond its cursors (a
  // change stored just before the program stopped).
  void apply_held();
  // A client whose send of a change failed: asks the primary where it stands,
  // so that the change goes again.
  void ask_position();

 private:
  void apply(const SyncMessage& message);
  void apply_from_log(const std::string& origin, std::uint64_t after, std::uint64_t upto);
  void answer_position(const LogPositionEvent& position);
  void resend_own(std::uint64_t after);
  void request(LogRequestEvent request);

  std::shared_ptr<SyncLog> log_;
  std::shared_ptr<MessageHandler> handler_;
  std::string me_;
  std::shared_ptr<SyncClientTransport> client_;
  std::function<std::uint64_t()> connections_;
  std::uint64_t resumed_on_ = 0;   // the link whose resume was sent
  std::uint64_t resent_upto_ = 0;  // on that link, own changes sent again so far
  struct Asked {
    std::uint64_t cursor = 0;
    std::chrono::steady_clock::time_point at{};
  };
  std::map<std::string, Asked, std::less<>> asked_;
};

}  // namespace tavolyn::sync
