#pragma once
// The hash-chained audit trail, the database backup files and the history
// of archive runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

// One entry of `audit_logs`. The hashes are carried as stored; this record
// neither computes nor checks them.
struct AuditLog {
  std::string id;
  std::optional<std::string> user_id;
  std::optional<std::string> username;  // as it was when the entry was made
  std::string action;
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::string> details;  // JSON text, carried as a string
  std::optional<std::string> terminal_id;
  std::string created_at;
  std::optional<std::string> previous_hash;  // absent until linked into the chain
  std::optional<std::string> entry_hash;     // absent until hashed
};

template <class = void>
constexpr auto json_record(std::type_identity<AuditLog>) {
  using namespace json;
  using T = AuditLog;
  return record<T>("AuditLog",
      field("id", &T::id).column("id"),
      field("userId", &T::user_id).column("user_id"),
      field("username", &T::username).column("username"),
      field("action", &T::action).column("action"),
      field("entityType", &T::entity_type).column("entity_type"),
      field("entityId", &T::entity_id).column("entity_id"),
      field("details", &T::details).column("details"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"),
      field("previousHash", &T::previous_hash).column("previous_hash"),
      field("entryHash", &T::entry_hash).column("entry_hash"));
}

// The outcome of a check of the chain; also the payload of
// "audit:integrity-failure".
struct AuditIntegrityReport {
  bool is_valid = true;
  std::int32_t total_entries = 0;
  std::int32_t verified_entries = 0;
  std::int32_t legacy_entries = 0;  // entries without a stored hash
  std::optional<std::string> first_invalid_id;
  std::optional<std::string> first_invalid_reason;
  // Whose rows the check walked: each terminal's chain holds its own rows
  // alone, whoever sent them on. Left out where the check names none.
  std::optional<std::string> terminal_id;
  // The key the rows were verified by; left out where the check holds none.
  std::optional<std::string> verified_with;
  // Rows signed under an earlier till's key before a restore, which the
  // entry of that restore vouches for, and how they read ("12 entries signed
  // on the till before the restore of 2026-03-14 10:05: their links hold");
  // left out where there are none.
  std::optional<std::int32_t> earlier_key_entries;
  std::optional<std::string> earlier_key_note;
};

template <class = void>
constexpr auto json_record(std::type_identity<AuditIntegrityReport>) {
  using namespace json;
  using T = AuditIntegrityReport;
  return record<T>("AuditIntegrityReport",
      field("isValid", &T::is_valid),
      field("totalEntries", &T::total_entries),
      field("verifiedEntries", &T::verified_entries),
      field("legacyEntries", &T::legacy_entries),
      field("firstInvalidId", &T::first_invalid_id),
      field("firstInvalidReason", &T::first_invalid_reason),
      field("terminalId", &T::terminal_id).skip_if_absent(),
      field("verifiedWith", &T::verified_with).skip_if_absent(),
      field("earlierKeyEntries", &T::earlier_key_entries).skip_if_absent(),
      field("earlierKeyNote", &T::earlier_key_note).skip_if_absent());
}

// One backup file of a backup folder.
struct BackupInfo {
  std::string path;       // the folder joined with the file name
  std::string filename;
  std::uint64_t size_bytes = 0;
  std::string created_at;  // RFC 3339, local time with offset
};

template <class = void>
constexpr auto json_record(std::type_identity<BackupInfo>) {
  using namespace json;
  using T = BackupInfo;
  return record<T>("BackupInfo",
      field("path", &T::path),
      field("filename", &T::filename),
      field("sizeBytes", &T::size_bytes),
      field("createdAt", &T::created_at));
}

// One row of `archive_logs`: one per table that an archive run covered.
struct ArchiveLog {
  std::string id;
  std::string archive_type;  // "financial" or "operational"
  std::string table_name;
  std::int32_t records_affected = 0;
  std::string date_cutoff;
  std::optional<std::string> file_path;  // the export of a financial run
  std::optional<std::string> performed_by;
  std::optional<std::string> performed_by_name;
  std::optional<std::string> terminal_id;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<ArchiveLog>) {
  using namespace json;
  using T = ArchiveLog;
  return record<T>("ArchiveLog",
      field("id", &T::id).column("id"),
      field("archiveType", &T::archive_type).column("archive_type"),
      field("tableName", &T::table_name).column("table_name"),
      field("recordsAffected", &T::records_affected).column("records_affected"),
      field("dateCutoff", &T::date_cutoff).column("date_cutoff"),
      field("filePath", &T::file_path).column("file_path"),
      field("performedBy", &T::performed_by).column("performed_by"),
      field("performedByName", &T::performed_by_name).column("performed_by_name"),
      field("terminalId", &T::terminal_id).column("terminal_id"),
      field("createdAt", &T::created_at).column("created_at"));
}

struct ArchivePreviewTable {
  std::string table_name;
  std::int32_t record_count = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ArchivePreviewTable>) {
  using namespace json;
  using T = ArchivePreviewTable;
  return record<T>("ArchivePreviewTable", field("tableName", &T::table_name), field("recordCount", &T::record_count));
}

struct ArchivePreview {
  std::string cutoff_date;
  std::vector<ArchivePreviewTable> tables;  // always the ten archived tables
  std::int32_t total_records = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<ArchivePreview>) {
  using namespace json;
  using T = ArchivePreview;
  return record<T>("ArchivePreview",
      field("cutoffDate", &T::cutoff_date),
      field("tables", &T::tables),
      field("totalRecords", &T::total_records));
}

}  // namespace tavolyn::models
