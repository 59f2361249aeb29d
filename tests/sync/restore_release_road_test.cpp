// A till of the previous release (built from its commit) whose disk died
// comes back on a new machine that runs this release, from its backup, as
// the programs a restaurant runs: the backup's earlier layout is the
// program's own, so it is taken and brought forward; the restored till
// answers its audit check at once, in the same run, reading the old till's
// entries as signed before the restore; and started again it reads them so
// still, with no entry signed anew.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_terminals.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using testing::ProgramTerminal;

std::string this_release_program() { return TAVOLYN_THIS_RELEASE_PROGRAM; }
std::string previous_release_program() { return TAVOLYN_PREVIOUS_RELEASE_PROGRAM; }

std::string text_of(const json::Value& report, const char* key) {
  const json::Value* v = report.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : "";
}

std::int64_t number_of(const json::Value& report, const char* key) {
  const json::Value* v = report.find(key);
  return v != nullptr && v->is_number() ? static_cast<std::int64_t>(v->to_double()) : -1;
}

TEST(RestoreReleaseRoad, APreviousReleasesBackupRestoresOnANewMachineAndItsChainReadsAsItWas) {
  ASSERT_FALSE(previous_release_program().empty())
      << "the previous release could not be built: " << TAVOLYN_PREVIOUS_RELEASE_MISSING;
  tavolyn::testing::TempDir folder;
  std::string backup;
  {
    ProgramTerminal old("old-till", folder.path(), tavolyn::testing::unused_port());
    old.start(previous_release_program());
    old.set_up_primary(tavolyn::testing::unused_port());
    old.sign_in();  // one more entry of its chain
    // Its backup onto a stick, as that release makes one.
    const json::Value made = old.call("create_database_backup", {{"exportPath", json::Value((folder / "usb").string())}});
    const json::Value* path = made.find("path");
    ASSERT_TRUE(path != nullptr && path->is_string()) << json::to_json(made);
    backup = path->as_string();
    old.stop();
  }

  // The new machine: a data folder of its own, so a data key of its own.
  ProgramTerminal fresh("new-machine", folder.path(), tavolyn::testing::unused_port());
  fresh.start(this_release_program());
  const json::Value restored = fresh.call(
      "restore_backup_at_setup",
      {{"managerPin", json::Value(testing::kProgramManagerPin)}, {"backupPath", json::Value(backup)}}, false);
  ASSERT_TRUE(restored.is_string());
  EXPECT_EQ(restored.as_string(), "Road Bistro");

  fresh.sign_in();
  const json::Value report = fresh.call("verify_audit_log_integrity");
  const json::Value* valid = report.find("isValid");
  EXPECT_TRUE(valid != nullptr && valid->is_bool() && valid->as_bool()) << json::to_json(report);
  const std::int64_t earlier = number_of(report, "earlierKeyEntries");
  EXPECT_GE(earlier, 2) << json::to_json(report);
  EXPECT_NE(text_of(report, "earlierKeyNote").find(" signed on the till before the restore of "), std::string::npos);
  // The restore's entry and the sign-in since, both under the new key.
  EXPECT_EQ(number_of(report, "verifiedEntries"), 2) << json::to_json(report);
  const std::string hashes = fresh.text("SELECT group_concat(entry_hash, ',') FROM audit_logs");

  // Started again: the start's repairs sign nothing anew, and the chain reads the same.
  const auto mark = fresh.log_size();
  fresh.stop();
  fresh.start(this_release_program());
  fresh.sign_in();
  const json::Value again = fresh.call("verify_audit_log_integrity");
  EXPECT_EQ(number_of(again, "earlierKeyEntries"), earlier) << json::to_json(again);
  EXPECT_EQ(number_of(again, "verifiedEntries"), 3) << json::to_json(again);
  EXPECT_EQ(fresh.text("SELECT group_concat(entry_hash, ',') FROM (SELECT entry_hash FROM audit_logs ORDER BY rowid "
                       "LIMIT (SELECT COUNT(*) - 1 FROM audit_logs))"),
            hashes);
  EXPECT_TRUE(fresh.log_lines("Backfilled", mark).empty());
  EXPECT_EQ(fresh.text("SELECT restaurant_name FROM settings"), "Road Bistro");
}

}  // namespace
}  // namespace tavolyn::sync
