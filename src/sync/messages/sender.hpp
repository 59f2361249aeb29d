#pragma once
// How command bodies and routes reach this terminal's sync manager without
// depending on it: the manager slot implements this interface, and the
// command context holds it. Tests hand in a recording fake. The payload is
// only declared here (sync_payload.hpp), so that the commands that merely
// hold a sender do not parse every event record; an implementation includes
// sync_message.hpp.

#include <vector>

#include "sync/messages/sync_payload.hpp"

namespace tavolyn::sync {

class SyncSender {
 public:
  virtual ~SyncSender() = default;

  // Hands `payload` to the sync manager, which wraps it in a message of this
  // terminal and sends it to the other terminals, or keeps it in the offline
  // queue while no link can carry it (data-change types only; the others are
  // then dropped). Returns false when this terminal runs no sync manager, in
  // which case nothing was built, sent or queued; true otherwise, whatever
  // became of the message. It never fails and never throws; it may wait for
  // the manager's locks, the queue's insert, or room in the client's
  // outgoing channel, never for another terminal's answer.
  virtual bool send_sync_message(SyncPayload payload) = 0;

  // The payloads of one change, in order, as one send: what of them must
  // wait in the offline queue goes into it together. By default each is
  // sent on its own. True when this terminal runs a sync manager.
  virtual bool send_sync_messages(std::vector<SyncPayload> payloads);

  // The same send on a task of its own that the caller does not wait for,
  // for changes whose announcement must never hold up their command (user
  // changes). True when the payload was taken. By default it is sent in line.
  virtual bool send_detached(SyncPayload payload);
};

}  // namespace tavolyn::sync
