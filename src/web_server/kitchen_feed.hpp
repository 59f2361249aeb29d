#pragma once
// What reaches the kitchen displays' sockets: every sync message of the five
// kitchen types (a KOT created, a KOT's status, priority or line status
// changed, KDS sign-ins revoked). The feed sits in front of this terminal's
// sync sender, so that each kitchen change made here, by a command or a
// display, is handed to the open sockets as the sync message it is, whether
// or not other terminals are connected; messages that arrive from other
// terminals are handed in through publish().
//
// Thread safety: any thread may send, publish, subscribe or unsubscribe.
// Sinks are called on the sending thread, outside the feed's lock; a sink
// must not block (the sockets post the text to their own strand).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync/messages/sender.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::web {

class KitchenFeed final : public sync::SyncSender {
 public:
  using TerminalId = std::function<std::string()>;
  using Sink = std::function<void(const std::shared_ptr<const std::string>& message_json)>;

  // `next` may be null (no sync manager); it must outlive the feed.
  KitchenFeed(sync::SyncSender* next, TerminalId terminal_id);

  // SyncSender: publishes a kitchen payload, then hands it on unchanged.
  bool send_sync_message(sync::SyncPayload payload) override;
  bool send_sync_messages(std::vector<sync::SyncPayload> payloads) override;
  bool send_detached(sync::SyncPayload payload) override;

  // A whole message, from here or another terminal; others are dropped.
  void publish(const sync::SyncMessage& message);

  std::uint64_t subscribe(Sink sink);
  void unsubscribe(std::uint64_t id);

  // True for the five types that kitchen displays receive.
  static bool carries(const sync::SyncPayload& payload);

 private:
  void publish_payload(const sync::SyncPayload& payload);

  sync::SyncSender* next_;
  TerminalId terminal_id_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const Sink>>> sinks_;  // guarded by mutex_
  std::uint64_t next_id_ = 1;                                                // guarded by mutex_
};

}  // namespace tavolyn::web
