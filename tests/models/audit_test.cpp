#include <gtest/gtest.h>

#include "models/audit/audit.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

constexpr const char* kUnlinked =
    R"({"id":"a1","userId":"u1","username":"asha","action":"order:void","entityType":"order","entityId":"o1",)"
    R"("details":"{\"reason\":\"guest left\"}","terminalId":"term-1","createdAt":"2026-01-02 20:00:00",)"
    R"("previousHash":null,"entryHash":null})";

AuditLog unlinked() {
  return AuditLog{"a1", "u1", "asha", "order:void", "order", "o1", R"({"reason":"guest left"})", "term-1",
                  "2026-01-02 20:00:00", std::nullopt, std::nullopt};
}

TEST(AuditLogRecord, WrittenAndReadBack) {
  expect_written_and_read_back(unlinked(), kUnlinked);
  AuditLog first = unlinked();
  first.previous_hash = "GENESIS";
  first.entry_hash = std::string(64, 'f');
  expect_written_and_read_back(first, json::to_json(first));
}

TEST(AuditLogRecord, ReadingRules) {
  expect_read_rules<AuditLog>(
      kUnlinked, {.required = {"id", "action", "createdAt"},
                  .values = {{"userId", "null", "(read)"}, {"action", "null", "invalid type: null, expected a string"}},
                  .lengths = strict_lengths<AuditLog>("invalid length 10, expected struct AuditLog with 11 elements")});
  EXPECT_EQ(text_error<AuditLog>(R"({"action":"x"})"), "missing field `id`");
}

TEST(AuditResults, IntegrityReportAndArchive) {
  // The chain's terminal and key go last, and only where the check names them.
  expect_written(AuditIntegrityReport{true, 12, 10, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt},
                 R"({"isValid":true,"totalEntries":12,"verifiedEntries":10,"legacyEntries":2,"firstInvalidId":null,)"
                 R"("firstInvalidReason":null})");
  expect_written(AuditIntegrityReport{false, 12, 4, 0, "a5", "stored entryHash differs", std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt},
                 R"({"isValid":false,"totalEntries":12,"verifiedEntries":4,"legacyEntries":0,"firstInvalidId":"a5",)"
                 R"("firstInvalidReason":"stored entryHash differs"})");
  expect_written(AuditIntegrityReport{true, 3, 3, 0, std::nullopt, std::nullopt, "T1", "the installation's audit key",
                                      std::nullopt, std::nullopt},
                 R"({"isValid":true,"totalEntries":3,"verifiedEntries":3,"legacyEntries":0,"firstInvalidId":null,)"
                 R"("firstInvalidReason":null,"terminalId":"T1","verifiedWith":"the installation's audit key"})");
  // Entries an earlier till signed before a restore, where there are any.
  expect_written(AuditIntegrityReport{true, 5, 2, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 3,
                                      "3 entries signed on the till before the restore of 2026-03-14 10:05: their "
                                      "links hold"},
                 R"({"isValid":true,"totalEntries":5,"verifiedEntries":2,"legacyEntries":0,"firstInvalidId":null,)"
                 R"("firstInvalidReason":null,"earlierKeyEntries":3,"earlierKeyNote":"3 entries signed on the till )"
                 R"(before the restore of 2026-03-14 10:05: their links hold"})");

  ArchiveLog operational{"al1", "operational", "kots", 42, "2025-01-01", std::nullopt, "u1", "Asha", "term-1",
                         "2026-01-02 03:00:00"};
  const std::string log = R"({"id":"al1","archiveType":"operational","tableName":"kots","recordsAffected":42,)"
                          R"("dateCutoff":"2025-01-01","filePath":null,"performedBy":"u1","performedByName":"Asha",)"
                          R"("terminalId":"term-1","createdAt":"2026-01-02 03:00:00"})";
  expect_written(operational, log);

  ArchivePreview empty{"2020-01-01", {}, 0};
  for (const char* t : {"orders", "order_items", "payments", "kots", "kot_items", "kot_status_changes",
                        "kot_cancellations", "payment_refunds", "credit_notes", "sync_queue"}) {
    empty.tables.push_back({t, 0});
  }
  expect_written(empty, R"({"cutoffDate":"2020-01-01","tables":[{"tableName":"orders","recordCount":0},)"
                        R"({"tableName":"order_items","recordCount":0},{"tableName":"payments","recordCount":0},)"
                        R"({"tableName":"kots","recordCount":0},{"tableName":"kot_items","recordCount":0},)"
                        R"({"tableName":"kot_status_changes","recordCount":0},)"
                        R"({"tableName":"kot_cancellations","recordCount":0},)"
                        R"({"tableName":"payment_refunds","recordCount":0},)"
                        R"({"tableName":"credit_notes","recordCount":0},{"tableName":"sync_queue","recordCount":0}],)"
                        R"("totalRecords":0})");
}

using AuditRows = RowTest;

TEST_F(AuditRows, EntryFromItsRow) {
  exec(R"(INSERT INTO audit_logs (id, username, action, entity_type, entity_id, details, terminal_id, created_at) )"
       R"(VALUES ('a1', 'asha', 'order:void', 'order', 'o1', '{"reason":"guest left"}', 'term-1', )"
       R"('2026-01-02 20:00:00'))");
  std::string expected = kUnlinked;
  expected.replace(expected.find(R"("u1")"), 4, "null");
  EXPECT_EQ(rows_as_json<AuditLog>(conn(), "SELECT * FROM audit_logs WHERE id = 'a1'"),
            std::vector<std::string>{expected});
}

TEST_F(AuditRows, ArchiveLogFromItsRow) {
  if (!has_columns("SELECT performed_by_name, file_path FROM archive_logs")) {
    GTEST_SKIP() << "the archive_logs table arrives with the migrations";
  }
  exec("INSERT INTO archive_logs VALUES ('al1', 'operational', 'kots', 42, '2025-01-01', NULL, 'u1', 'Asha', "
       "'term-1', '2026-01-02 03:00:00')");
  EXPECT_EQ(rows_as_json<ArchiveLog>(conn(), "SELECT * FROM archive_logs"),
            std::vector<std::string>{R"({"id":"al1","archiveType":"operational","tableName":"kots",)"
                                     R"("recordsAffected":42,"dateCutoff":"2025-01-01","filePath":null,)"
                                     R"("performedBy":"u1","performedByName":"Asha","terminalId":"term-1",)"
                                     R"("createdAt":"2026-01-02 03:00:00"})"});
}

}  // namespace
}  // namespace tavolyn::models::testing
