/*
 * Checks the cutoff-date rules, the JSON export and the preview, archive and log commands against
 * a test database whose clock is fixed at 2026-12-16 10:00. The plain tests call the date and
 * export helpers directly; the rest share a fixture that holds an owner session, a list of paths
 * chosen in the save dialog and one export path. A financial archive passes through session,
 * owner, cutoff and path checks, writes its file, then deletes and logs inside a transaction, so
 * the tests look at the error text, the file, the remaining rows and the log rows together. An
 * operational archive deletes and logs without a file. A test that expects a file must first
 * remember its path in the chosen list, or set up the configured folders.
 */
#include "commands/data_retention/retention.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "auth_fixture.hpp"
#include "commands/data_retention/commands.hpp"
#include "json/reader.hpp"
#include "common/save_dialog_paths.hpp"

namespace tavolyn::data_retention {
namespace {

namespace fs = std::filesystem;
using testing::kManagerId;
using testing::kOwnerId;

// Shape and calendar are both tested: the text must be ten characters with dashes and leading
// zeros, and the day must exist. Surrounding spaces and a time part are refused rather than
// trimmed.
TEST(CutoffDate, OnlyARealDateWrittenExactlyAsYearMonthDay) {
  struct Case {
    const char* text;
    bool ok;
  };
  // 29 February passes for 2020, a leap year, and fails for 2019; month 00 and month 13 fail
  // though their shape is right.
  for (const Case& c : {Case{"2019-01-05", true}, Case{"2020-02-29", true}, Case{"2019-02-30", false},
                        Case{"2019-02-29", false}, Case{"2019-1-5", false}, Case{" 2019-01-05", false},
                        Case{"2019-01-05 ", false}, Case{"2019/01/05", false}, Case{"2019-13-01", false},
                        Case{"2019-00-10", false}, Case{"", false}, Case{"2019-01-05T00:00", false}}) {
    EXPECT_EQ(is_cutoff_date(c.text), c.ok) << '"' << c.text << '"';
  }
}

// Going back six years can land on a day that does not exist: 2024-02-29 would become 2018-02-29,
// and 2018 has no such day, so the result is 2018-02-28. The other dates keep their month and day.
TEST(CutoffDate, SixYearsBackLowersTheDayToTheTargetMonthsLast) {
  struct Case {
    const char* today;
    const char* limit;
  };
  for (const Case& c : {Case{"2026-12-16", "2020-12-16"}, Case{"2024-02-29", "2018-02-28"},
                        Case{"2026-03-31", "2020-03-31"}, Case{"2026-01-01", "2020-01-01"}}) {
    // An absent result becomes "?", which fails the comparison with a readable message instead of
    // reading an empty optional.
    EXPECT_EQ(six_years_before(c.today).value_or("?"), c.limit) << c.today;
  }
}

// Compares the whole document byte for byte, so a change in spacing, order or number format shows
// here. The tables go in as payments, orders, credit_notes and come out by name; a table without
// rows is kept as an empty array.
TEST(ExportDocument, SortedMembersTwoSpaceIndentAndStorageClassValues) {
  std::vector<ExportTable> tables;
  tables.push_back({"payments", {}});
  ExportRow row;
  // Covers the ways a stored value becomes JSON. The blob's three bytes "hi!" turn into base64
  // "aGkh", the quote in the id is escaped, infinity has no JSON number and becomes null like a
  // real null, and the real 250.0 keeps its ".0" while the integer 3 has none.
  row.columns = {{"amount", 12.5},
                 {"blob", db::Blob{'h', 'i', '!'}},
                 {"id", std::string("o\"1")},
                 {"inf", std::numeric_limits<double>::infinity()},
                 {"note", db::Null{}},
                 {"qty", std::int64_t{3}},
                 {"total", 250.0}};
  tables.push_back({"orders", {row, ExportRow{{{"id", std::string("o2")}}}}});
  tables.push_back({"credit_notes", {}});
  EXPECT_EQ(export_document(std::move(tables)),
            "{\n"
            "  \"credit_notes\": [],\n"
            "  \"orders\": [\n"
            "    {\n"
            "      \"amount\": 12.5,\n"
            "      \"blob\": \"aGkh\",\n"
            "      \"id\": \"o\\\"1\",\n"
            "      \"inf\": null,\n"
            "      \"note\": null,\n"
            "      \"qty\": 3,\n"
            "      \"total\": 250.0\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"o2\"\n"
            "    }\n"
            "  ],\n"
            "  \"payments\": []\n"
            "}");
}

class RetentionTest : public testing::AuthTest {
 protected:
  // The clock is set before the session is opened, so the session starts on the same fixed day the
  // cutoffs are measured from. That day puts the six-year limit at 2020-12-16.
  void SetUp() override {
    AuthTest::SetUp();
    set_now("2026-12-16 10:00:00");
    owner_ = session_for(kOwnerId);
    // The context borrows a pointer to the fixture's own member. While it is set, the export path
    // is checked against the dialog choices; a null pointer switches the check to the folders in
    // the settings.
    ctx_.services.save_paths = &chosen_;
    export_ = test_db_->dir.path() / "archive.json";
    // The category comes first because the menu item names it, and line() puts this item's id in
    // the order lines it inserts.
    exec("INSERT INTO categories (id, name) VALUES ('cat-r', 'Mains')");
    exec("INSERT INTO menu_items (id, category_id, name, price) VALUES ('mi-r', 'cat-r', 'Dal', 100)");
  }
  // The id also serves as the order number, so ids must be distinct within a test. They are pasted
  // into the SQL text and must not contain a quote.
  void order(const std::string& id, const std::string& at) {
    exec("INSERT INTO orders (id, order_number, created_at) VALUES ('" + id + "', '" + id + "', '" + at + "')");
  }
  // The line has its own timestamp, separate from its order's, so a test can date a line after the
  // cutoff while its order lies before it.
  void line(const std::string& id, const std::string& order_id, const std::string& at) {
    exec("INSERT INTO order_items (id, order_id, item_id, item_name, unit_price, tax_rate, total_price, created_at) "
         "VALUES ('" + id + "', '" + order_id + "', 'mi-r', 'Dal', 100, 5, 100, '" + at + "')");
  }
  // No created_at is given, so the entry gets the schema's default; a test that needs an old entry
  // must set the date back itself.
  void queued(const std::string& table, const std::string& record) {
    exec("INSERT INTO sync_queue (table_name, record_id, operation, data) VALUES ('" + table + "', '" + record +
         "', 'insert', '{}')");
  }
  // A file that cannot be opened gives an empty string, which the callers then see as a failed
  // JSON parse.
  std::string file_text() {
    std::ifstream in(export_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::int64_t logs() { return count("SELECT COUNT(*) FROM archive_logs"); }
  commands::ArchiveFinancialDataArgs financial(const std::string& cutoff) { return {owner_, cutoff, export_.string()}; }

  // Starts empty, so an archive to export_ is refused until a test calls remember() with that
  // path.
  SaveDialogPaths chosen_;
  std::string owner_;
  fs::path export_;
};

// Each call with a bad token also carries a bad cutoff, and the token's error must win. The
// manager has a valid session, which separates the owner check from the session check.
TEST_F(RetentionTest, RefusalsComeInOrderSessionOwnerThenCutoff) {
  const std::string manager = session_for(kManagerId);
  for (const std::string& token : {std::string("nope"), manager}) {
    const std::string want = token == "nope" ? "Invalid or expired session" : kOwnerOnly;
    EXPECT_EQ(preview_archive_command(ctx_, {token, "bad"}).error(), want);
    EXPECT_EQ(archive_financial_data_command(ctx_, {token, "bad", export_.string()}).error(), want);
    EXPECT_EQ(archive_operational_data_command(ctx_, {token, "bad"}).error(), want);
    EXPECT_EQ(get_archive_logs_command(ctx_, {token}).error(), want);
  }
  // The export path has not been remembered here, so getting the cutoff error also shows that the
  // cutoff is checked before the path.
  for (const char* cutoff : {"2019-02-30", "2019-1-5", " 2019-01-05"}) {
    EXPECT_EQ(preview_archive_command(ctx_, {owner_, cutoff}).error(), kBadCutoff);
    EXPECT_EQ(archive_financial_data_command(ctx_, financial(cutoff)).error(), kBadCutoff);
    EXPECT_EQ(archive_operational_data_command(ctx_, {owner_, cutoff}).error(), kBadCutoff);
  }
  // With nothing archived yet the list is an empty success, not an error.
  auto empty = get_archive_logs_command(ctx_, {owner_});
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_TRUE(empty->empty());
}

TEST_F(RetentionTest, PreviewCountsRowsStrictlyBeforeTheCutoffAndEchoesIt) {
  // An empty database still answers with all ten tables, orders first and sync_queue last, with
  // zero counts.
  auto none = preview_archive_command(ctx_, {owner_, "2019-01-05"});
  ASSERT_TRUE(none.ok()) << none.error();
  ASSERT_EQ(none->tables.size(), 10u);
  EXPECT_EQ(none->tables[0].table_name, "orders");
  EXPECT_EQ(none->tables[9].table_name, "sync_queue");
  EXPECT_EQ(none->total_records, 0);

  // The two orders lie one second apart around the cutoff's midnight: 23:59:59 is counted,
  // 00:00:00 is not.
  order("o-old", "2020-12-15 23:59:59");
  order("o-edge", "2020-12-16 00:00:00");
  line("l-old", "o-old", "2020-12-15 10:00:00");
  // The entry names an order that does not exist, so it can be counted just by its own date.
  queued("orders", "o-gone");
  exec("UPDATE sync_queue SET created_at = '2020-01-01 00:00:00'");
  auto some = preview_archive_command(ctx_, {owner_, "2020-12-16"});
  ASSERT_TRUE(some.ok()) << some.error();
  EXPECT_EQ(some->cutoff_date, "2020-12-16");
  EXPECT_EQ(some->tables[0].record_count, 1);  // the order of midnight stays
  EXPECT_EQ(some->tables[1].record_count, 1);
  EXPECT_EQ(some->tables[9].record_count, 1);
  // One order, one line and one queue entry make 3, so the other seven tables add nothing.
  EXPECT_EQ(some->total_records, 3);
  // Both orders are still there: a preview counts and does not delete.
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 2);
}

// Today is 2026-12-16, so 2020-12-17 is one day too recent and the refusal names 2020-12-16 as the
// latest date allowed.
TEST_F(RetentionTest, FinancialCutoffMustLieSixYearsBackFromTodaysLocalDate) {
  EXPECT_EQ(archive_financial_data_command(ctx_, financial("2020-12-17")).error(),
            "Financial data must be retained for at least 6 years (GST requirement). Cutoff date must be on or "
            "before 2020-12-16");
  order("o-new", "2021-01-01 00:00:00");
  // The limit itself passes the check; with nothing old there is no file and no log.
  chosen_.remember(export_);
  EXPECT_EQ(archive_financial_data_command(ctx_, financial("2020-12-16")).error(),
            "No financial records found before the cutoff date");
  EXPECT_FALSE(fs::exists(export_));
  EXPECT_EQ(logs(), 0);
}

// Lines are taken by their order, not by their own date: l-late is dated 2021 but belongs to an
// order of 2019, so it is exported and deleted with it.
TEST_F(RetentionTest, FinancialArchiveExportsEveryLineOfAnOldOrderThenDeletesAndLogsFiveRows) {
  order("o-old", "2019-06-01 12:00:00");
  line("l-old", "o-old", "2019-06-01 12:01:00");
  line("l-late", "o-old", "2021-02-01 09:00:00");  // added after the cutoff to an old order
  order("o-new", "2021-03-01 12:00:00");
  line("l-new", "o-new", "2021-03-01 12:01:00");
  // Queue entries go with the rows they name: those for o-old and l-late disappear, the one for
  // o-new stays.
  queued("orders", "o-old");
  queued("order_items", "l-late");
  queued("orders", "o-new");
  chosen_.remember(export_);

  auto log = archive_financial_data_command(ctx_, financial("2020-01-01"));
  ASSERT_TRUE(log.ok()) << log.error();
  // The command returns one log row, that of payment_refunds, although five are stored. Its count
  // is 0 because this test has no refunds.
  EXPECT_EQ(log->table_name, "payment_refunds");
  EXPECT_EQ(log->archive_type, "financial");
  EXPECT_EQ(log->records_affected, 0);
  EXPECT_EQ(log->date_cutoff, "2020-01-01");
  EXPECT_EQ(log->file_path, export_.string());
  EXPECT_EQ(log->performed_by, kOwnerId);

  auto doc = json::parse(file_text());
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<std::string> members;
  for (const auto& m : doc->as_object()) members.push_back(m.key);
  EXPECT_EQ(members, (std::vector<std::string>{"credit_notes", "order_items", "orders", "payment_refunds", "payments"}));
  std::vector<std::string> lines;
  for (const auto& r : doc->find("order_items")->as_array()) lines.push_back(r.find("id")->as_string());
  EXPECT_EQ(lines, (std::vector<std::string>{"l-old", "l-late"}));
  ASSERT_EQ(doc->find("orders")->as_array().size(), 1u);
  EXPECT_EQ(doc->find("orders")->as_array()[0].find("id")->as_string(), "o-old");
  EXPECT_TRUE(doc->find("payments")->as_array().empty());

  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = 'o-old'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 1);  // only the surviving order's entry
  EXPECT_EQ(count("SELECT COUNT(*) FROM archive_logs WHERE archive_type = 'financial'"), 5);
  EXPECT_EQ(count("SELECT records_affected FROM archive_logs WHERE table_name = 'order_items'"), 2);
  EXPECT_EQ(count("SELECT records_affected FROM archive_logs WHERE table_name = 'orders'"), 1);
  // The zero rows are credit_notes, payments and payment_refunds; a table with nothing to delete
  // is logged all the same.
  EXPECT_EQ(count("SELECT COUNT(*) FROM archive_logs WHERE records_affected = 0"), 3);
}

TEST_F(RetentionTest, FinancialFailuresBeforeAndInsideTheTransactionDeleteNothing) {
  order("o-old", "2019-06-01 12:00:00");
  line("l-old", "o-old", "2019-06-01 12:01:00");

  // A path the owner did not choose in a save dialog is never written.
  EXPECT_EQ(archive_financial_data_command(ctx_, financial("2020-01-01")).error(),
            "Failed to write export file: choose the file in the save dialog");
  EXPECT_FALSE(fs::exists(export_));

  // The path is remembered so that it passes the dialog check and the failure comes from opening
  // the file in a folder that does not exist.
  const fs::path missing = test_db_->dir.path() / "no-such-folder" / "a.json";
  chosen_.remember(missing);
  EXPECT_EQ(archive_financial_data_command(ctx_, {owner_, "2020-01-01", missing.string()}).error(),
            "Failed to write export file: No such file or directory");

  // A deletion refused inside the transaction (here by a trigger; a row the
  // trigger silently keeps counts as refused) leaves the file, every row and
  // no log row.
  chosen_.remember(export_);
  struct Case {
    const char* trigger;
    const char* error;
  };
  // RAISE(ABORT) makes the delete fail with a message, while RAISE(IGNORE) skips the row without
  // any error. The second case therefore needs the command to notice that 1 row is left.
  for (const Case& c : {Case{"SELECT RAISE(ABORT, 'orders are kept')", "Failed to delete orders: orders are kept"},
                        Case{"SELECT RAISE(IGNORE)", "Failed to delete orders: 1 row remains"}}) {
    exec(std::string("CREATE TRIGGER keep_orders BEFORE DELETE ON orders BEGIN ") + c.trigger + "; END");
    auto refused = archive_financial_data_command(ctx_, financial("2020-01-01"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error);
    // The file is written before the deletion starts, so it outlives the refusal; the second case
    // then runs over the file left by the first.
    EXPECT_TRUE(fs::exists(export_));
    EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM order_items"), 1);
    EXPECT_EQ(logs(), 0);
    // The trigger's name is reused by the next case, so it has to go first.
    exec("DROP TRIGGER keep_orders");
  }
}

// What names an old order goes with it, found by the schema's keys: its KOT
// and the KOT's history, its tax rows, a refund made after the cutoff. A row
// that may live without it (a table whose current order it still is) stays,
// its key cleared, and the file says what it named.
TEST_F(RetentionTest, FinancialArchiveTakesWhatNamesAnOldOrderAndDetachesWhatMayStay) {
  order("o-old", "2019-06-01 12:00:00");
  line("l-old", "o-old", "2019-06-01 12:01:00");
  order("o-new", "2021-03-01 12:00:00");
  exec("INSERT INTO kots (id, order_id, kot_number, station, created_at) "
       "VALUES ('k1', 'o-old', 'K1', 'kitchen', '2019-06-01 12:02:00')");
  exec("INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, created_at) "
       "VALUES ('c1', 'k1', 'o-old', 'pending', 'ready', '2019-06-01 12:05:00')");
  // These rows are given no date of their own, so it is the order they name that decides: tx1 goes
  // with o-old, tx2 stays with o-new.
  exec("INSERT INTO order_tax_breakdown (id, order_id, component_code, component_name, rate, taxable_amount, "
       "tax_amount) VALUES ('tx1', 'o-old', 'CGST', 'CGST', 2.5, 100, 2.5), "
       "('tx2', 'o-new', 'CGST', 'CGST', 2.5, 100, 2.5)");
  exec("INSERT INTO payments (id, order_id, amount, payment_method, created_at) "
       "VALUES ('p1', 'o-old', 105, 'cash', '2019-06-01 12:10:00')");
  exec("INSERT INTO payment_refunds (id, original_payment_id, order_id, amount, reason, refund_method, created_at) "
       "VALUES ('r1', 'p1', 'o-old', 5, 'Cold', 'cash', '2020-06-01 09:00:00')");
  exec("INSERT INTO tables (id, table_number, status, current_order_id) VALUES ('t1', '1', 'occupied', 'o-old')");
  chosen_.remember(export_);

  auto log = archive_financial_data_command(ctx_, financial("2020-01-01"));
  ASSERT_TRUE(log.ok()) << log.error();
  EXPECT_EQ(log->table_name, "payment_refunds");
  EXPECT_EQ(log->records_affected, 1);  // made after the cutoff, yet of an archived payment
  for (const char* gone : {"kots", "kot_status_changes", "payments", "payment_refunds", "order_items"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + gone), 0) << gone;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown WHERE order_id = 'o-new'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_tax_breakdown"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tables WHERE id = 't1' AND current_order_id IS NULL"), 1);
  // SQLite's check returns a row for each broken reference, so 0 means the deletion left no row
  // pointing at a missing parent.
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  auto doc = json::parse(file_text());
  ASSERT_TRUE(doc.ok()) << doc.error();
  std::vector<std::string> members;
  for (const auto& m : doc->as_object()) members.push_back(m.key);
  // The five financial tables are listed even when empty, as credit_notes is here. The three
  // tables taken along and detached_references did not appear in the archive that had no such
  // rows.
  EXPECT_EQ(members, (std::vector<std::string>{"credit_notes", "detached_references", "kot_status_changes", "kots",
                                               "order_items", "order_tax_breakdown", "orders", "payment_refunds",
                                               "payments"}));
  ASSERT_EQ(doc->find("order_tax_breakdown")->as_array().size(), 1u);
  EXPECT_EQ(doc->find("order_tax_breakdown")->as_array()[0].find("id")->as_string(), "tx1");
  const auto& detached = doc->find("detached_references")->as_array();
  ASSERT_EQ(detached.size(), 1u);
  // Together the five fields say which link was cut: in tables, the row with id t1 had o-old in
  // current_order_id.
  EXPECT_EQ(detached[0].find("table")->as_string(), "tables");
  EXPECT_EQ(detached[0].find("key_column")->as_string(), "id");
  EXPECT_EQ(detached[0].find("key")->as_string(), "t1");
  EXPECT_EQ(detached[0].find("column")->as_string(), "current_order_id");
  EXPECT_EQ(detached[0].find("value")->as_string(), "o-old");
  // A log row for each table of the file: the five, then the three taken along.
  EXPECT_EQ(logs(), 8);
  EXPECT_EQ(count("SELECT records_affected FROM archive_logs WHERE table_name = 'kots'"), 1);
}

// A host without save dialogs (the browser host) writes the file only inside the
// folders set in the settings, never elsewhere nor by a way out of them.
TEST_F(RetentionTest, WithoutSaveDialogsOnlyTheConfiguredFoldersTakeTheFile) {
  ctx_.services.save_paths = nullptr;
  const fs::path root = test_db_->dir.path();
  const fs::path backups = root / "backups", exports = root / "exports", elsewhere = root / "elsewhere";
  for (const auto& d : {backups, exports, elsewhere}) fs::create_directories(d);
  // The link lies inside the backup folder but leads out of it, so a check on the path's text
  // alone would let it through.
  fs::create_symlink(elsewhere, backups / "out");
  order("o-old", "2019-06-01 12:00:00");
  auto run = [&](const fs::path& file) { return archive_financial_data_command(ctx_, {owner_, "2020-01-01", file.string()}); };

  // The folder exists on disk but is not in the settings yet, which has its own refusal text.
  EXPECT_EQ(run(backups / "a.json").error(),
            "Failed to write export file: set a backup folder or an export folder in the settings first");
  exec("UPDATE settings SET backup_folder_path = '" + backups.string() + "', auto_export_path = '" + exports.string() +
       "' WHERE id = 1");
  const std::string outside = "Failed to write export file: the file must be inside the backup folder or the export "
                              "folder set in the settings";
  // In turn: a plain outside path, a way out through "..", a way out through the link, a relative
  // path, and the backup folder itself, which is no file inside it.
  for (const auto& file : {elsewhere / "a.json", backups / ".." / "elsewhere" / "a.json", backups / "out" / "a.json",
                           fs::path("backups/a.json"), backups}) {
    EXPECT_EQ(run(file).error(), outside) << file;
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 1);

  auto done = run(exports / "archive-2020.json");
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_TRUE(fs::exists(exports / "archive-2020.json"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders"), 0);
}

// The six-year limit does not apply here: a cutoff one day before today is accepted.
TEST_F(RetentionTest, OperationalArchiveDeletesOldHistoryAndListsNewestRunFirst) {
  EXPECT_EQ(archive_operational_data_command(ctx_, {owner_, "2019-01-01"}).error(),
            "No operational records found before the cutoff date");
  EXPECT_EQ(logs(), 0);

  // The order and its ticket exist so that the status change has parents to name.
  order("o1", "2026-12-01 10:00:00");
  exec("INSERT INTO kots (id, order_id, kot_number, station) VALUES ('k1', 'o1', 'K1', 'kitchen')");
  exec("INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, created_at) "
       "VALUES ('c1', 'k1', 'o1', 'pending', 'ready', '2026-12-01 10:05:00')");
  // The cutoff of 2026-12-15 falls between these two rows, so the first run takes s1 and leaves
  // s2.
  exec("INSERT INTO settings_audit (id, setting_key, created_at) VALUES ('s1', 'k', '2026-12-10 00:00:00')");
  exec("INSERT INTO settings_audit (id, setting_key, created_at) VALUES ('s2', 'k', '2026-12-20 00:00:00')");
  exec("INSERT INTO table_operations_audit (id, operation_type, created_at) VALUES ('t1', 'merge', '2026-11-01')");

  auto first = archive_operational_data_command(ctx_, {owner_, "2026-12-15"});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first->table_name, "table_operations_audit");
  EXPECT_EQ(first->records_affected, 1);
  EXPECT_FALSE(first->file_path.has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings_audit"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kot_status_changes"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM kots"), 1);  // kitchen tickets are not history

  // The times are set by hand so that the newest-first order can be tested. Just the first run's
  // rows exist at this point; the second run's are picked out later by their cutoff and set an
  // hour after.
  exec("UPDATE archive_logs SET created_at = '2026-12-16 04:00:00'");
  // A cutoff after today takes every row of the six tables.
  auto second = archive_operational_data_command(ctx_, {owner_, "2027-06-01"});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings_audit"), 0);
  exec("UPDATE archive_logs SET created_at = '2026-12-16 05:00:00' WHERE date_cutoff = '2027-06-01'");

  auto list = get_archive_logs_command(ctx_, {owner_});
  ASSERT_TRUE(list.ok()) << list.error();
  // Two runs with six log rows each make 12, tables without old rows included.
  ASSERT_EQ(list->size(), 12u);
  EXPECT_EQ((*list)[0].date_cutoff, "2027-06-01");
  EXPECT_EQ((*list)[11].date_cutoff, "2026-12-15");
  EXPECT_EQ((*list)[0].performed_by_name, "owner");
}

}  // namespace
}  // namespace tavolyn::data_retention
