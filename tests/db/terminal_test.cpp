#include "db/terminal.hpp"

#include <gtest/gtest.h>

#include "db/app_error.hpp"
#include "db/number_series.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::db {
namespace {

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    t_ = testing::open_fresh_database();
    lock_.emplace(std::move(t_->db->lock()).value());
  }
  Connection& conn() { return **lock_; }
  void set_row(const std::string& values_sql) {
    ASSERT_TRUE(conn()
                    .execute_batch("INSERT OR REPLACE INTO terminal_config (id, terminal_id, terminal_name, role, "
                                   "primary_address, backup_address, websocket_port, rest_port) VALUES " +
                                   values_sql)
                    .ok());
  }
  std::unique_ptr<testing::TestDatabase> t_;
  std::optional<LockedConnection> lock_;
};

TEST_F(Terminal, BeforeSetupThePlaceholderStands) {
  auto c = load_terminal_config(conn());
  EXPECT_EQ(c.terminal_id, "UNCONFIGURED");
  EXPECT_EQ(c.terminal_name, "Main Terminal");
  EXPECT_EQ(c.role, TerminalRole::Client);
  EXPECT_EQ(c.websocket_port, 8765);
  EXPECT_EQ(c.rest_port, 8766);
  EXPECT_TRUE(c.created_at.has_value());
  EXPECT_TRUE(c.updated_at.has_value());
  EXPECT_FALSE(read_terminal_id(conn()).has_value());
  EXPECT_EQ(get_terminal_id_or_default(conn()), "T1");
  auto primary = require_primary_terminal(conn());
  ASSERT_FALSE(primary.ok());
  EXPECT_EQ(primary.error(), "This feature is only available on the Primary terminal");
}

TEST_F(Terminal, RowIsReadAsStored) {
  set_row("(1, 'T7', NULL, 'BACKUP', '192.168.1.10', NULL, 70000, 8766)");
  auto c = load_terminal_config(conn());
  EXPECT_EQ(c.terminal_id, "T7");
  EXPECT_EQ(c.terminal_name, "Main Terminal");
  EXPECT_EQ(c.role, TerminalRole::Backup);
  EXPECT_EQ(c.primary_address, "192.168.1.10");
  EXPECT_FALSE(c.backup_address.has_value());
  EXPECT_EQ(c.websocket_port, 4464);  // the low 16 bits of 70000
  EXPECT_FALSE(c.created_at.has_value());
  EXPECT_EQ(get_terminal_id_or_default(conn()), "T7");
}

TEST_F(Terminal, RoleTexts) {
  struct Case {
    const char* stored;
    TerminalRole role;
  };
  const Case cases[] = {{"primary", TerminalRole::Primary}, {"Client", TerminalRole::Client},
                        {"BACKUP", TerminalRole::Backup},   {"", TerminalRole::Primary},
                        {"server", TerminalRole::Primary}};
  for (const auto& k : cases) {
    ASSERT_TRUE(conn().execute("DELETE FROM terminal_config").ok());
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', "
                             "'Till', ?1)",
                             k.stored)
                    .ok());
    EXPECT_EQ(load_terminal_config(conn()).role, k.role) << k.stored;
  }
  auto bad = parse_terminal_role("server");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Invalid terminal role: server");
}

TEST_F(Terminal, NullPortRejectsTheWholeRow) {
  set_row("(1, 'T2', 'Bar till', 'primary', NULL, NULL, NULL, 8766)");
  EXPECT_EQ(load_terminal_config(conn()).terminal_id, "UNCONFIGURED");
}

TEST_F(Terminal, OnlyExactPrimaryPasses) {
  set_row("(1, 'T1', 'Till', 'Primary', NULL, NULL, 8765, 8766)");
  EXPECT_FALSE(require_primary_terminal(conn()).ok());
  set_row("(1, 'T1', 'Till', 'primary', NULL, NULL, 8765, 8766)");
  EXPECT_TRUE(require_primary_terminal(conn()).ok());
}

TEST_F(Terminal, CreditNoteNumbersRun) {
  // The counter row comes with the migrations; make sure it is there either way.
  ASSERT_TRUE(conn()
                  .execute("INSERT OR REPLACE INTO counters (id, prefix, current_value, reset_daily) VALUES "
                           "('credit_note_number', 'CN', 41, 0)")
                  .ok());
  auto a = next_credit_note_number(conn());
  auto b = next_credit_note_number(conn());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->number, "CN-000042");
  EXPECT_EQ(b->number, "CN-000043");
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->id.size(), 36u);
  EXPECT_EQ(*conn().query_one<int>("SELECT current_value FROM counters WHERE id = 'credit_note_number'"), 43);

  ASSERT_TRUE(conn().execute("UPDATE counters SET current_value = 999999 WHERE id = 'credit_note_number'").ok());
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-1000000");
}

TEST_F(Terminal, MissingCreditNoteCounterIsRecreatedNotRepeated) {
  ASSERT_TRUE(conn().execute("DELETE FROM counters WHERE id = 'credit_note_number'").ok());
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000001");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000002");
}

// T1 keeps the series it always had; every other terminal draws its own,
// so the numbers stay unique when the terminals' files meet.
TEST_F(Terminal, EachTerminalButT1DrawsCreditNotesOfItsOwnSeries) {
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000001");  // no terminal id: T1
  set_row("(1, 'T2', 'Till 2', 'client', NULL, NULL, 8765, 8766)");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-T2-000001");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-T2-000002");
  EXPECT_EQ(*conn().query_one<std::string>("SELECT prefix || '/' || current_value FROM counters "
                                           "WHERE id = 'credit_note_number_T2'"),
            "CN-T2/2");
  set_row("(1, 'T1', 'Till 1', 'primary', NULL, NULL, 8765, 8766)");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000002");
  set_row("(1, 'T10', 'Till 10', 'client', NULL, NULL, 8765, 8766)");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-T10-000001");
}

// A number already stored (brought by a sync, or left behind a counter that
// was reset) is skipped: the unique number would refuse every later refund.
TEST_F(Terminal, CreditNoteNumbersSkipThoseAlreadyStoredInTheirSeries) {
  ASSERT_TRUE(conn().execute_batch("PRAGMA foreign_keys = OFF").ok());
  for (const char* number : {"CN-000001", "CN-000002", "CN-T2-000007", "CN-T20-000050", "CN-00009X"}) {
    ASSERT_TRUE(conn()
                    .execute("INSERT INTO credit_notes (id, credit_note_number, original_order_id, "
                             "original_order_number, reason) VALUES (?1, ?1, 'o', 'T9-001', 'r')",
                             std::string(number))
                    .ok());
  }
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000003");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-000004");
  EXPECT_EQ(*conn().query_one<int>("SELECT current_value FROM counters WHERE id = 'credit_note_number'"), 4);
  set_row("(1, 'T2', 'Till 2', 'client', NULL, NULL, 8765, 8766)");
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-T2-000008");
  // A counter ahead of the stored numbers runs on from itself.
  ASSERT_TRUE(conn().execute("UPDATE counters SET current_value = 41 WHERE id = 'credit_note_number_T2'").ok());
  EXPECT_EQ(next_credit_note_number(conn())->number, "CN-T2-000042");
}

TEST(NumberSeries, ANumberNamesTheTerminalWhoseCounterDrewIt) {
  struct Case {
    const char* number;
    std::optional<std::string> credit_note;  // credit_note_series_terminal
    std::optional<std::string> kot;          // numbered_series_terminal with "K-"
    std::optional<std::string> order;        // numbered_series_terminal with ""
  } cases[] = {
      {"CN-000001", "T1", std::nullopt, "CN"},
      {"CN-1000000", "T1", std::nullopt, "CN"},
      {"CN-T2-000001", "T2", std::nullopt, "CN-T2"},
      {"CN-T10-000001", "T10", std::nullopt, "CN-T10"},
      {"CN-", std::nullopt, std::nullopt, std::nullopt},
      {"CN-00001A", std::nullopt, std::nullopt, std::nullopt},
      {"CN--000001", std::nullopt, std::nullopt, "CN-"},
      {"K-T1-045", std::nullopt, "T1", "K-T1"},
      // Drawn in a life after a restore: its letters before the count.
      {"CN-A000001", "T1", std::nullopt, "CN"},
      {"CN-T2-AB000001", "T2", std::nullopt, "CN-T2"},
      {"K-T1-A004", std::nullopt, "T1", "K-T1"},
      {"T1-ZZ004", std::nullopt, std::nullopt, "T1"},
      {"T1-A", std::nullopt, std::nullopt, std::nullopt},
      {"T1-ABCD004", std::nullopt, std::nullopt, std::nullopt},
      {"T1-a004", std::nullopt, std::nullopt, std::nullopt},
      {"K-T9-", std::nullopt, std::nullopt, std::nullopt},
      {"T9-001", std::nullopt, std::nullopt, "T9"},
      {"N-o-t2-new", std::nullopt, std::nullopt, std::nullopt},
      {"-001", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(credit_note_series_terminal(c.number), c.credit_note);
    EXPECT_EQ(numbered_series_terminal(c.number, "K-"), c.kot);
    EXPECT_EQ(numbered_series_terminal(c.number, ""), c.order);
  }
}

TEST(NumberSeries, EachLifeAfterARestoreHasLettersOfItsOwn) {
  EXPECT_EQ(life_letters(0), "");
  EXPECT_EQ(life_letters(1), "A");
  EXPECT_EQ(life_letters(26), "Z");
  EXPECT_EQ(life_letters(27), "AA");
  EXPECT_EQ(life_letters(702), "ZZ");
  EXPECT_EQ(life_letters(703), "AAA");
  EXPECT_EQ(token_floor_of(""), 0);
  EXPECT_EQ(token_floor_of("A"), 1000);
  EXPECT_EQ(token_floor_of("AA"), 27000);
}

TEST(AppErrorText, KindsShowTheirPrefixes) {
  using K = AppError::Kind;
  EXPECT_EQ(AppError::not_found("Order", "abc").display(), "Order not found: abc");
  EXPECT_EQ(AppError::of(K::Kot, "no items").display(), "KOT error: no items");
  EXPECT_EQ(AppError::of(K::DatabaseLock, kPoisonedLockText).display(),
            "Database lock error: poisoned lock: another task failed inside");
  struct Case {
    K kind;
    const char* text;
  };
  const Case cases[] = {
      {K::Validation, "Validation error: x"},         {K::InvalidInput, "Invalid input: x"},
      {K::Order, "Order error: x"},                   {K::Payment, "Payment error: x"},
      {K::Table, "Table error: x"},                   {K::Printer, "Printer error: x"},
      {K::PrinterNotConfigured, "Printer not configured: x"},
      {K::PrinterConnection, "Printer connection failed: x"},
      {K::InvalidStateTransition, "Invalid state transition: x"},
      {K::Sync, "Sync error: x"},                     {K::SyncConnection, "Sync connection failed: x"},
      {K::TableLock, "Table lock error: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppError::of(c.kind, "x").display(), c.text);

  auto m = Connection::open(":memory:");
  ASSERT_TRUE(m->execute_batch("CREATE TABLE t (k TEXT PRIMARY KEY); INSERT INTO t VALUES ('a')").ok());
  auto dup = m->execute("INSERT INTO t VALUES ('a')");
  ASSERT_FALSE(dup.ok());
  EXPECT_EQ(AppError::database(dup.error()).display(), "Database error: UNIQUE constraint failed: t.k");
}

}  // namespace
}  // namespace tavolyn::db
