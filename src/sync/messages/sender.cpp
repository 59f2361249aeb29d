#include "sync/messages/sender.hpp"

#include <utility>

#include "sync/messages/sync_message.hpp"

namespace tavolyn::sync {

bool SyncSender::send_sync_messages(std::vector<SyncPayload> payloads) {
  bool sent = true;
  for (auto& payload : payloads) sent = send_sync_message(std::move(payload)) && sent;
  return sent;
}

bool SyncSender::send_detached(SyncPayload payload) { return send_sync_message(std::move(payload)); }

}  // namespace tavolyn::sync
