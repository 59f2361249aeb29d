/*
 * Keeps the process's audit writers, one per database file and one for other files, and passes
 * each received entry to the writer that fits the connection. Both stores sit behind one mutex,
 * held only while a writer is kept or picked. The writer runs after the lock is released, on a
 * shared pointer of its own, so a replacement made meanwhile does not destroy it mid-call.
 */
#include "sync/full_sync/received_audit.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <sqlite3.h>

#include "common/log.hpp"

namespace tavolyn::sync::full_sync {
namespace {

std::mutex& writer_mutex() {
  static std::mutex m;
  return m;
}

using KeptWriter = std::shared_ptr<const ReceivedAuditWriter>;

// Guarded by writer_mutex().
KeptWriter& kept_writer() {
  static KeptWriter writer;
  return writer;
}

// Guarded by writer_mutex(): by database file.
std::map<std::string, KeptWriter, std::less<>>& writers_by_file() {
  static std::map<std::string, KeptWriter, std::less<>> writers;
  return writers;
}

// An empty function becomes a null pointer, so callers test the pointer alone and an empty writer
// means "none kept".
KeptWriter kept(ReceivedAuditWriter writer) {
  return writer ? std::make_shared<const ReceivedAuditWriter>(std::move(writer)) : nullptr;
}

}  // namespace

void keep_received_audit_writer_for(std::string database_file, ReceivedAuditWriter writer) {
  auto held = kept(std::move(writer));
  std::lock_guard lock(writer_mutex());
  if (held) {
    writers_by_file()[std::move(database_file)] = std::move(held);
  } else {
    writers_by_file().erase(database_file);
  }
}

void keep_received_audit_writer(ReceivedAuditWriter writer) {
  auto held = kept(std::move(writer));
  std::lock_guard lock(writer_mutex());
  kept_writer() = std::move(held);
}

Status record_received_audit(db::Connection& conn, const ReceivedAudit& entry) {
  const char* file = sqlite3_db_filename(conn.raw(), "main");
  KeptWriter writer;
  {
    std::lock_guard lock(writer_mutex());
    // SQLite can give a null name here, which must not become a string_view; such a connection
    // falls to the general writer.
    if (file != nullptr) {
      if (auto found = writers_by_file().find(std::string_view(file)); found != writers_by_file().end()) {
        writer = found->second;
      }
    }
    if (!writer) writer = kept_writer();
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
