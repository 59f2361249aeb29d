#pragma once
// Shared pieces of the sync tests: a capture of log lines, a sender that
// records what it is handed, and a client link whose answers a test sets.

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/log.hpp"
#include "testing/log_capture.hpp"
#include "models/kots/kot.hpp"
#include "sync/messages/sender.hpp"
#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync::testing {

// The lines ("level text") that the given log targets write while it lives,
// debug included.
using LogCapture = tavolyn::testing::LogCapture;

// A sender that keeps every payload it is handed; `running` false stands for
// a terminal without a sync manager.
class RecordingSender final : public SyncSender {
 public:
  bool running = true;
  std::vector<SyncPayload> sent;  // guarded by mutex_ while sends run: commands send from several threads

  bool send_sync_message(SyncPayload payload) override {
    if (!running) return false;
    std::lock_guard lock(mutex_);
    sent.push_back(std::move(payload));
    return true;
  }
  std::vector<std::string> sent_json() const {
    std::vector<std::string> out;
    for (const auto& p : sent) out.push_back(serialize_sync_payload(p));
    return out;
  }

 private:
  std::mutex mutex_;
};

// A KOT of the kitchen station with one line, or none.
inline models::KotItem sample_kot_item() {
  models::KotItem i;
  i.id = "ki1";
  i.kot_id = "k1";
  i.order_item_id = "oi1";
  i.item_name = "Dal Makhani";
  i.quantity = 2;
  i.status = "pending";
  i.created_at = "2025-03-01 18:45:07";
  return i;
}

inline models::Kot sample_kot(bool with_line) {
  models::Kot k;
  k.id = "k1";
  k.order_id = "o1";
  k.kot_number = "K-7";
  k.station = "kitchen";
  k.status = "pending";
  k.priority = "normal";
  k.created_at = "2025-03-01 18:45:07";
  if (with_line) k.items.push_back(sample_kot_item());
  return k;
}

// The reason of a failed reading, without the " at line L column C" that
// text readers add; "(read)" when it read.
template <class R>
std::string reason_of(const Result<R>& r) {
  if (r.ok()) return "(read)";
  std::string message = r.error();
  auto at = message.rfind(" at line ");
  if (at != std::string::npos) message.erase(at);
  return message;
}

}  // namespace tavolyn::sync::testing
