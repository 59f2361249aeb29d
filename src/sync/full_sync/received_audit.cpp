#include "sync/full_sync/received_audit.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include "common/log.hpp"

namespace tavolyn::sync::full_sync {
namespace {

std::mutex& writer_mutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<const ReceivedAuditWriter>& kept_writer() {
  static std::shared_ptr<const ReceivedAuditWriter> writer;
  return writer;
}

}  // namespace

void keep_received_audit_writer(ReceivedAuditWriter writer) {
  auto kept = writer ? std::make_shared<const ReceivedAuditWriter>(std::move(writer)) : nullptr;
  std::lock_guard lock(writer_mutex());
  kept_writer() = std::move(kept);
}

Status record_received_audit(db::Connection& conn, const ReceivedAudit& entry) {
  std::shared_ptr<const ReceivedAuditWriter> writer;
  {
    std::lock_guard lock(writer_mutex());
    writer = kept_writer();
  }
  if (!writer) {
    log::get("tavolyn_lib::sync::full_sync")
        ->warn("No audit writer is kept: {} of {} {} goes unrecorded ({})", entry.action, entry.entity_type,
               entry.entity_id, entry.details);
    return {};
  }
  return (*writer)(conn, entry);
}

}  // namespace tavolyn::sync::full_sync
