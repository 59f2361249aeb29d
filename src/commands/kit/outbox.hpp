#pragma once
// The two Outboxes of the program: the live one that start-up puts in the
// command context, and the deferred one that holds a command's
// announcements until its database lock is released.

#include <memory>
#include <vector>

#include "commands/kit/event_bus.hpp"
#include "commands/kit/services.hpp"

namespace tavolyn::commands {

// Events go to the event bus and from there to every window; sync payloads
// to this terminal's sync manager (its slot), which sends them or keeps them
// in the offline queue.
//
// A detached send runs on the outbox's own background thread, in the order
// handed in; going away, the outbox waits for the sends still in flight (so
// the sync sender must outlive it).
class LiveOutbox final : public Outbox {
 public:
  // Either may be null (no windows, no sync); both must outlive this object.
  explicit LiveOutbox(EventBus* events, sync::SyncSender* sync = nullptr);
  ~LiveOutbox() override;
  LiveOutbox(const LiveOutbox&) = delete;
  LiveOutbox& operator=(const LiveOutbox&) = delete;
  void emit(std::string_view event, json::Value payload) override;
  bool send_sync_message(sync::SyncPayload payload) override;
  bool send_sync_messages(std::vector<sync::SyncPayload> payloads) override;
  bool send_detached(sync::SyncPayload payload) override;

 private:
  struct Background;
  EventBus* events_;
  sync::SyncSender* sync_;
  std::unique_ptr<Background> background_;
};

// Keeps what one command announces, in order, and hands it on with
// deliver_to once the command has let go of the database: the events in
// order, then the sync payloads in order as one send (so that what of them
// must wait is queued in one write). Used by one thread at a time.
class DeferredOutbox final : public Outbox {
 public:
  DeferredOutbox();
  ~DeferredOutbox() override;
  DeferredOutbox(const DeferredOutbox&) = delete;
  DeferredOutbox& operator=(const DeferredOutbox&) = delete;
  void emit(std::string_view event, json::Value payload) override;
  // Held like an event: taken for delivery (true) whether or not a sync
  // manager runs when it is delivered.
  bool send_sync_message(sync::SyncPayload payload) override;
  // Held too, and handed on to the target's detached send.
  bool send_detached(sync::SyncPayload payload) override;
  void deliver_to(Outbox& target);
  bool empty() const;

 private:
  // An event, a payload or a detached payload; defined beside the members,
  // so that the command units that hold an outbox need not see the payload's
  // records.
  struct Held;
  std::vector<Held> held_;
};

}  // namespace tavolyn::commands
