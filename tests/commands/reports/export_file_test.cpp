// Report files written as the page writes them: through the browser host with
// the automatic export folder set, and where a save dialog pointed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "commands/auth/session.hpp"
#include "commands/reports/export_file.hpp"
#include "common/save_dialog_paths.hpp"
#include "host_road_fixture.hpp"

namespace tavolyn::reports {
namespace {

namespace fs = std::filesystem;

// Saves report files and checks both the reply and what is left on disk. The fixture's tests send
// save_export_file through the host, with the bytes as a JSON array of numbers, and compare the
// status and JSON text; the last test calls write_report_file directly with paths a save dialog
// returned. SetUp names an export folder in the settings without making it, so a test can tell
// from its absence that a refused save touched nothing.
std::string contents(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

// The JSON argument list of a save of `bytes` as `filename` into `folder`.
std::string save_args(const fs::path& folder, const std::string& filename, const std::string& bytes = "hi") {
  // Going through unsigned char keeps high bytes positive, so 0xff becomes 255 and not -1; "hi"
  // becomes 104,105.
  std::string data;
  for (unsigned char c : bytes) data += (data.empty() ? "" : ",") + std::to_string(c);
  // No outer braces, so that a caller can put a token in front of these arguments. The folder and
  // the name go through the JSON writer, which escapes them.
  return R"("folderPath":)" + json::to_string(json::Value(folder.string())) + R"(,"filename":)" +
         json::to_string(json::Value(filename)) + R"(,"data":[)" + data + "]";
}

class ExportFileRoadTest : public testing::HostRoadTest {
 protected:
  void SetUp() override {
    HostRoadTest::SetUp();
    exports_ = dir_ / "exports";
    exec("UPDATE settings SET auto_export_path = '" + exports_.string() + "' WHERE id = 1");
  }
  std::pair<unsigned, std::string> save(const fs::path& folder, const std::string& filename,
                                        const std::string& bytes = "hi") {
    return invoke("save_export_file", save_args(folder, filename, bytes));
  }
  // The text is quoted but not escaped, so it must hold no quote or backslash.
  static std::pair<unsigned, std::string> refusal(const std::string& text) { return {400u, "\"" + text + "\""}; }

  fs::path exports_;
};

TEST_F(ExportFileRoadTest, TheFileIsWrittenUnderItsLastNameAndReplacedWhole) {
  auto first = save(exports_, "reports/day-end.csv", "Day End Report\nDate,2026-03-07\n");
  ASSERT_EQ(first.first, 200u) << first.second;
  // canonical needs an existing path, so it can run only after the save has made the folder. The
  // reply carries this resolved path.
  const fs::path written = fs::canonical(exports_) / "day-end.csv";
  EXPECT_EQ(first.second, json::to_string(json::Value(written.string())));
  EXPECT_EQ(contents(written), "Day End Report\nDate,2026-03-07\n");
  EXPECT_FALSE(fs::exists(exports_ / "reports"));

  // Shorter than the first text, so any tail left from the earlier file would show.
  ASSERT_EQ(save(exports_, "day-end.csv", "short").first, 200u);
  EXPECT_EQ(contents(written), "short");

  // The explicit length of 6 keeps the zero byte and the one after it; from the bare literal the
  // string would end after four bytes. The upper-case extension is accepted and the name keeps its
  // case.
  auto upper = save(exports_, "Summary.XLSX", std::string("PK\x03\x04\x00\xff", 6));
  ASSERT_EQ(upper.first, 200u) << upper.second;
  EXPECT_EQ(contents(exports_ / "Summary.XLSX"), std::string("PK\x03\x04\x00\xff", 6));
}

TEST_F(ExportFileRoadTest, MissingFoldersInsideTheExportFolderAreMade) {
  // Neither the export folder nor the two levels below it exist yet.
  const fs::path nested = exports_ / "2026" / "03";
  auto saved = save(nested, "z-report-2026-03-07.pdf");
  ASSERT_EQ(saved.first, 200u) << saved.second;
  EXPECT_EQ(contents(nested / "z-report-2026-03-07.pdf"), "hi");
}

TEST_F(ExportFileRoadTest, BadNamesAndExtensionsAreRefusedBeforeAnyFolderIsMade) {
  const fs::path nested = exports_ / "never";
  // A name ending in a slash leaves no last name, two dots in a row are refused even inside a
  // name, and a leading dot starts a name, not an extension, so ".csv" has none. The message gives
  // the extension in lower case.
  struct Case {
    std::string filename;
    std::string error;
  } cases[] = {
      {"", "Invalid filename"},
      {".", "Invalid filename"},
      {"..", "Invalid filename"},
      {"a..b.csv", "Invalid filename"},
      {"reports/", "Invalid filename"},
      {"summary.TXT", "File extension 'txt' not allowed. Allowed: csv, pdf, json, xlsx"},
      {"summary", "File extension '' not allowed. Allowed: csv, pdf, json, xlsx"},
      {".csv", "File extension '' not allowed. Allowed: csv, pdf, json, xlsx"},
  };
  // The folder itself lies inside the export folder, so the name is the only ground for refusal.
  for (const auto& c : cases) EXPECT_EQ(save(nested, c.filename), refusal(c.error)) << c.filename;
  EXPECT_FALSE(fs::exists(nested));
}

TEST_F(ExportFileRoadTest, AFolderOutsideTheExportFolderIsRefusedAndNotMade) {
  const std::string choose = "Failed to write export file: choose the folder in the save dialog";
  // A sibling folder, the same sibling reached through "..", a relative path, and the export
  // folder's own parent.
  for (const fs::path& folder : {dir_ / "elsewhere", exports_ / ".." / "elsewhere", fs::path("relative/exports"),
                                 dir_.path()}) {
    EXPECT_EQ(save(folder, "day-end.csv"), refusal(choose)) << folder;
  }
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "day-end.csv"));

  // With no export folder set, even the folder that was allowed before is refused.
  exec("UPDATE settings SET auto_export_path = NULL WHERE id = 1");
  EXPECT_EQ(save(exports_, "day-end.csv"), refusal(choose));
  EXPECT_FALSE(fs::exists(exports_));
}

TEST_F(ExportFileRoadTest, ASessionWithoutTheExportPermissionWritesNothing) {
  exec("INSERT INTO users (id, username, display_name, role, password_hash, is_active, created_at, updated_at) "
       "VALUES ('u-cashier', 'cashier', 'Cashier', 'cashier', 'x', 1, '2025-01-01', '2025-01-01')");
  std::string token;
  {
    // The connection is held only inside these braces and is let go before the host is called.
    auto conn = test_db_->db->lock();
    ASSERT_TRUE(conn.ok());
    auto session = auth::create_session(**conn, commands::Services{}, "u-cashier", "cashier", std::nullopt);
    ASSERT_TRUE(session.ok()) << session.error();
    token = session->token;
  }
  // The name ".." would be refused too, so this answer shows that the permission is checked before
  // the name. The host is called directly to send the cashier's token.
  auto reply = host_->invoke("save_export_file", R"({"token":")" + token + "\"," + save_args(exports_, "..") + "}");
  EXPECT_EQ(reply, refusal("Permission denied: report:export permission required"));
  EXPECT_FALSE(fs::exists(exports_));
}

// A desktop save: the dialog's own path is written, nothing beside it, and
// never the application's data folder, even when a dialog pointed there.
TEST(ReportFileWrite, OnlyTheFileTheDialogReturnedIsWritten) {
  testing::TempDir dir;
  const fs::path data_dir = dir / "data";
  fs::create_directories(data_dir);
  SaveDialogPaths chosen;
  chosen.remember(dir / "picked" / "sales-report-2026-03-07.pdf");
  chosen.remember(data_dir / "pos.db.csv");
  // Services holds only pointers, so data_dir and chosen must outlive it.
  commands::Services services{.data_dir = &data_dir, .save_paths = &chosen};
  const std::vector<std::uint8_t> bytes{'%', 'P', 'D', 'F'};
  const std::string choose = "Failed to write export file: choose the folder in the save dialog";

  auto written = write_report_file(services, std::nullopt, (dir / "picked").string(), "sales-report-2026-03-07.pdf", bytes);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(contents(dir / "picked" / "sales-report-2026-03-07.pdf"), "%PDF");

  // Same folder, another name: the dialog's choice covers one file, not the folder around it.
  EXPECT_EQ(write_report_file(services, std::nullopt, (dir / "picked").string(), "other.pdf", bytes).error(), choose);
  // This exact path was remembered above, but lying in the data folder outweighs that.
  EXPECT_EQ(write_report_file(services, std::nullopt, data_dir.string(), "pos.db.csv", bytes).error(), choose);
  // Passing the data folder as the second argument does not open it either, and its subfolder must
  // not be made.
  EXPECT_EQ(write_report_file(services, data_dir.string(), (data_dir / "x").string(), "a.csv", bytes).error(), choose);
  EXPECT_FALSE(fs::exists(data_dir / "pos.db.csv"));
  EXPECT_FALSE(fs::exists(data_dir / "x"));
}

}  // namespace
}  // namespace tavolyn::reports
