/*
 * Carries a command's events and sync payloads outward, at once or after being held. The live
 * outbox passes them straight to the event bus and the sync sender, with detached sends going
 * through a thread of its own. The deferred outbox stores them in one list until deliver_to
 * replays that list into another outbox.
 */
#include "commands/kit/outbox.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <string>
#include <variant>

#include "keys/keys.hpp"
#include "json/write.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::commands {

const Clock& system_clock() {
  struct SystemClock final : Clock {
    SystemTime now() const override { return std::chrono::system_clock::now(); }
  };
  static const SystemClock clock;
  return clock;
}

std::optional<AuditKey> CustodyAuditKeys::audit_key() const { return custody_.audit_key(); }

Outbox& no_outbox() {
  struct Nowhere final : Outbox {
    void emit(std::string_view, json::Value) override {}
    bool send_sync_message(sync::SyncPayload) override { return false; }
  };
  static Nowhere nowhere;
  return nowhere;
}

struct LiveOutbox::Background {
  // Exactly one thread: a second could let a later detached send overtake an earlier one.
  boost::asio::thread_pool thread{1};
};

LiveOutbox::LiveOutbox(EventBus* events, sync::SyncSender* sync)
    : events_(events), sync_(sync), background_(std::make_unique<Background>()) {}

// Joining lets queued sends finish; the pool's own destructor would stop it first and drop those
// not yet started.
LiveOutbox::~LiveOutbox() { background_->thread.join(); }

void LiveOutbox::emit(std::string_view event, json::Value payload) {
  if (events_ != nullptr) events_->emit(event, json::to_string(payload));
}

bool LiveOutbox::send_sync_message(sync::SyncPayload payload) {
  return sync_ != nullptr && sync_->send_sync_message(std::move(payload));
}

bool LiveOutbox::send_sync_messages(std::vector<sync::SyncPayload> payloads) {
  return sync_ != nullptr && sync_->send_sync_messages(std::move(payloads));
}

bool LiveOutbox::send_detached(sync::SyncPayload payload) {
  if (sync_ == nullptr) return false;
  // Captures the sender pointer, not this, and owns the payload; mutable allows the payload to be
  // moved out again.
  boost::asio::post(background_->thread, [sync = sync_, p = std::move(payload)]() mutable {
    sync->send_sync_message(std::move(p));
  });
  // True means queued, as the send's own result is not reported.
  return true;
}

namespace {
struct HeldEvent {
  std::string name;
  json::Value payload;
};
// A distinct type, so the variant can tell a detached payload from an ordinary one.
struct Detached {
  sync::SyncPayload payload;
};
}  // namespace

struct DeferredOutbox::Held {
  std::variant<HeldEvent, sync::SyncPayload, Detached> item;
};

DeferredOutbox::DeferredOutbox() = default;
DeferredOutbox::~DeferredOutbox() = default;

bool DeferredOutbox::empty() const { return held_.empty(); }

void DeferredOutbox::emit(std::string_view event, json::Value payload) {
  held_.push_back(Held{HeldEvent{std::string(event), std::move(payload)}});
}

bool DeferredOutbox::send_sync_message(sync::SyncPayload payload) {
  held_.push_back(Held{std::move(payload)});
  return true;
}

bool DeferredOutbox::send_detached(sync::SyncPayload payload) {
  held_.push_back(Held{Detached{std::move(payload)}});
  return true;
}

// Held as event A, change 1, event B, change 2, the target receives A, B, then changes 1 and 2
// together. Detached payloads go out in the loop, ahead of the gathered changes.
void DeferredOutbox::deliver_to(Outbox& target) {
  std::vector<sync::SyncPayload> changes;
  for (auto& [item] : held_) {
    if (auto* event = std::get_if<HeldEvent>(&item)) {
      target.emit(event->name, std::move(event->payload));
    } else if (auto* detached = std::get_if<Detached>(&item)) {
      target.send_detached(std::move(detached->payload));
    } else {
      changes.push_back(std::move(std::get<sync::SyncPayload>(item)));
    }
  }
  // The items were moved from, so they must not be delivered a second time.
  held_.clear();
  if (!changes.empty()) target.send_sync_messages(std::move(changes));
}

}  // namespace tavolyn::commands
