/*
 * Exercises the hash-chained audit log against a real test database: appending entries, walking
 * the chain, signing unsigned rows, moving older hash layouts to the current one, and the commands
 * that list, verify, create and acknowledge. One table holds the rows of several terminals, so
 * much of the work checks which chain a row belongs to, decided by its terminal_id, by a note in
 * audit_log_origins, or by the hash it continues. Most tests build rows through the fixture's
 * helpers, spoil them with plain SQL, run a repair and then compare the verification report. The
 * rows, the terminal's configuration and the key_loaded_ switch are shared state, so the order of
 * steps within a test matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "auth_fixture.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/audit/audit_log.hpp"
#include "commands/audit/commands.hpp"
#include "common/log.hpp"
#include "testing/log_capture.hpp"
#include "crypto/credentials.hpp"
#include "db/audit_origins.hpp"
#include "sync/full_sync/import.hpp"

namespace tavolyn::audit {
namespace {

using commands::AuditLogFilter;
using testing::kManagerId;
using testing::kOwnerId;

constexpr const char* kPin = "24680";  // five digits: longer PINs must work too

// Wraps the audit functions so that each call gets its own trip through with_conn and unwraps its
// result. Rows can enter in three ways, and the difference matters: append() goes through the
// recording code, store() inserts bare rows with no note of their origin, and receive() goes
// through the full-sync import under a sender's name.
class AuditLogTest : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // REPLACE overwrites a configuration row that may already exist under id 1. The name T1 is
    // what entries appended without a terminal are expected to carry, and rewrite_chain() binds
    // the same name to select the local chain.
    exec("INSERT OR REPLACE INTO terminal_config (id, terminal_id, role) VALUES (1, 'T1', 'primary')");
    owner_ = session_for(kOwnerId);
  }
  // The default names this terminal outright, std::nullopt leaves the recording code to fill in
  // the configured one, and "T2" makes a row of another chain. A failed ASSERT here leaves only
  // this helper, so the calling test carries on after it.
  void append(std::optional<std::string> terminal = "T1", std::string action = "login") {
    auto r = with_conn([&](db::Connection& c) {
      return record_audit_entry(c, services(),
                                {.user_id = kOwnerId, .username = "owner", .action = std::move(action),
                                 .entity_type = "order", .entity_id = "o1", .terminal_id = std::move(terminal)});
    });
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Uses key_ directly rather than services().audit_key(), so a chain can be verified while
  // key_loaded_ is false. A failed call is recorded as a test failure and yields an empty report,
  // which keeps the caller from dereferencing an error.
  AuditIntegrityReport verify() {
    auto r = with_conn([&](db::Connection& c) { return verify_audit_chain(c, key_); });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : AuditIntegrityReport{};
  }
  // Takes the key from services(), unlike verify(), so clearing key_loaded_ makes this fail with
  // "HMAC key not initialized". The boolean tells whether anything was changed, and a second run
  // is expected to return false.
  Result<bool> backfill() {
    return with_conn([&](db::Connection& c) { return backfill_audit_hashes(c, services().audit_key()); });
  }
  // `legacy` is an additional older key to try when recognising old hashes. Without it, a chain
  // hashed under that key is not recognised and stays as it is.
  Result<bool> rehash(std::optional<std::string_view> legacy = std::nullopt) {
    return with_conn([&](db::Connection& c) {
      return rehash_audit_chain_with_installation_key(c, services().audit_key(), legacy);
    });
  }
  // Rewrites the local chain's hashes in an older layout.
  void rewrite_chain(const std::function<std::string(const AuditHashInput&)>& hash) {
    // Walks the local chain in rowid order and links each row to the hash just computed for the
    // row before it, so the result is consistent within the older layout. Verification then fails
    // on the hash itself, not on a broken link.
    with_conn([&](db::Connection& c) {
      auto rows = *c.query_map(
          std::string("SELECT CAST(rowid AS TEXT), id, user_id, username, action, entity_type, entity_id, details, "
                      "terminal_id, created_at FROM audit_logs WHERE ") +
              db::kLocalAuditChain + " ORDER BY rowid",
          [](const db::Row& r) -> db::DbResult<std::vector<std::optional<std::string>>> {
            // Each column is read as optional text, which is why the query casts rowid: ten
            // columns of one type fit one vector, and NULL stays distinct from an empty string.
            std::vector<std::optional<std::string>> v;
            for (int i = 0; i < 10; ++i) v.push_back(TRY(r.get<std::optional<std::string>>(i)));
            return v;
          },
          "T1");
      std::string previous = kGenesisHash;
      for (const auto& v : rows) {
        auto o = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
          return s ? std::optional<std::string_view>(*s) : std::nullopt;
        };
        // The fields are given by position, and their order differs from that of the SELECT:
        // created_at (column 9) comes before user_id (2), username (3) and terminal_id (8).
        // Changing either list means checking these indexes. The views point into `rows`, which
        // outlives the call.
        std::string next = hash({previous, *v[1], *v[4], o(v[5]), o(v[6]), o(v[7]), *v[9], o(v[2]), o(v[3]), o(v[8])});
        EXPECT_TRUE(c.execute("UPDATE audit_logs SET previous_hash = ?1, entry_hash = ?2 WHERE rowid = ?3", previous,
                              next, std::stoll(*v[0]))
                        .ok());
        previous = next;
      }
      return 0;
    });
  }
  // Entries as an earlier release wrote them: no terminal named, chained from
  // "GENESIS" under the installation's key.
  std::vector<models::AuditLog> unnamed_chain(const std::string& prefix, int n) {
    // Row i is stamped 08:0i, so `n` must stay below 10 for a well-formed time.
    // unnamed_chain("t2-", 3) gives t2-1 linked to the genesis value, t2-2 to the hash of t2-1,
    // and t2-3 to the hash of t2-2. Chains with different prefixes share times and beginning but
    // not hashes, because the id is hashed too.
    std::vector<models::AuditLog> rows;
    std::string previous = kGenesisHash;
    for (int i = 1; i <= n; ++i) {
      models::AuditLog row;
      row.id = prefix + std::to_string(i);
      row.action = "login";
      row.created_at = "2025-03-14 08:0" + std::to_string(i) + ":00.000";
      row.previous_hash = previous;
      row.entry_hash = compute_audit_entry_hash(key_, {previous, row.id, row.action, std::nullopt, std::nullopt,
                                                       std::nullopt, row.created_at, std::nullopt, std::nullopt,
                                                       std::nullopt});
      previous = *row.entry_hash;
      rows.push_back(std::move(row));
    }
    return rows;
  }
  void store(const std::vector<models::AuditLog>& rows) {
    // Writes only five columns, so terminal_id and user_id end up NULL even if the model has them.
    // Both hashes must be set, since they are dereferenced, and the values must contain no quotes
    // because they are joined into the SQL.
    for (const auto& r : rows) {
      exec("INSERT INTO audit_logs (id, action, created_at, previous_hash, entry_hash) VALUES ('" + r.id + "', '" +
           r.action + "', '" + r.created_at + "', '" + *r.previous_hash + "', '" + *r.entry_hash + "')");
    }
  }
  void receive(std::string sender, std::vector<models::AuditLog> rows) {
    sync::full_sync::FullSyncBundle bundle;
    bundle.terminal_id = std::move(sender);
    bundle.audit_logs = std::move(rows);
    auto imported = with_conn([&](db::Connection& c) { return sync::full_sync::import_full_sync_bundle(c, bundle); });
    ASSERT_TRUE(imported.ok()) << imported.error();
  }
  AuditIntegrityReport verify_of(const std::string& terminal) {
    auto r = with_conn([&](db::Connection& c) { return verify_terminal_audit_chain(c, key_, terminal); });
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? *r : AuditIntegrityReport{};
  }
  // Whether the rows are stored as their writer hashed them, naming no terminal.
  bool stored_as_sent(const std::vector<models::AuditLog>& rows) {
    // The id, a NULL terminal_id and both hashes are matched in one query, so a row that is
    // missing, was given a terminal's name or was signed again makes the count 0 and the answer
    // false.
    for (const auto& r : rows) {
      if (count("SELECT COUNT(*) FROM audit_logs WHERE id = '" + r.id + "' AND terminal_id IS NULL AND "
                "previous_hash = '" + *r.previous_hash + "' AND entry_hash = '" + *r.entry_hash + "'") != 1) {
        return false;
      }
    }
    return true;
  }
  std::string text(const std::string& sql) {
    return with_conn([&](db::Connection& c) {
      auto v = c.query_one<std::string>(sql);
      // A failed query comes back as text beginning with "error: ", so the comparison in the test
      // fails and shows the cause.
      return v ? *v : "error: " + v.error().text();
    });
  }
  std::string owner_;
};

TEST_F(AuditLogTest, EveryNewEntryNamesTheTerminalThatWroteIt) {
  // No terminal is passed in either this call or append_audit_entry below, yet both rows must be
  // stored under T1. Hashing the row before filling that in would leave a hash that does not match
  // the stored row, which the verification would report.
  append(std::nullopt);
  auto appended = with_conn([&](db::Connection& c) {
    return append_audit_entry(c, services(), {.action = "note", .entity_type = "order", .entity_id = "o1"});
  });
  ASSERT_TRUE(appended.ok()) << appended.error();
  EXPECT_EQ(appended->terminal_id, "T1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE terminal_id = 'T1'"), 2);
  // The hash covers the terminal as stored.
  EXPECT_TRUE(verify().is_valid);
  EXPECT_EQ(verify().verified_entries, 2);

  // A terminal that has no id yet has none to give.
  exec("DELETE FROM terminal_config");
  append(std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE terminal_id IS NULL"), 1);
}

// An earlier release names no terminal in most entries. Received from
// another till, such rows are that till's chain: stored as they came, they
// never break this one's, whoever hands them on.
TEST_F(AuditLogTest, RowsAnotherTillSentWithoutATerminalNeverJoinThisChain) {
  const auto own_old = unnamed_chain("own-", 1);
  store(own_old);        // this till's own, from before its entries were named
  append(std::nullopt);  // links after it
  auto from_t2 = unnamed_chain("t2-", 3);
  from_t2[2].user_id = "nobody";  // refused here: no such user
  receive("T2", from_t2);
  // The last stored row is now one of T2's, so this entry must link to the previous entry of its
  // own chain and not simply to the newest row in the table. The three local rows are own-1 and
  // the two appended ones.
  append(std::nullopt);

  auto report = verify();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 3);
  EXPECT_EQ(report.total_entries, 3);
  auto t2 = verify_of("T2");
  EXPECT_TRUE(t2.is_valid) << t2.first_invalid_reason.value_or("");
  EXPECT_EQ(t2.verified_entries, 2);
  EXPECT_TRUE(stored_as_sent({from_t2[0], from_t2[1]}));
  EXPECT_TRUE(stored_as_sent(own_old));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log_origins WHERE audit_log_id = 't2-3'"), 0);

  // The primary hands the same rows on, and this till's own old row with
  // them: each stays in the chain it was in.
  auto from_t3 = from_t2;
  // Drops t2-3, which the import refused, leaving t2-1 and t2-2 to arrive a second time under a
  // different sender. Since they already have a place, T3 gains no rows and the counts of the
  // other two chains stay put.
  from_t3.pop_back();
  from_t3.push_back(own_old[0]);
  receive("T3", from_t3);
  EXPECT_EQ(verify().total_entries, 3);
  EXPECT_TRUE(verify().is_valid);
  EXPECT_EQ(verify_of("T2").verified_entries, 2);
  EXPECT_EQ(verify_of("T3").total_entries, 0);

  // What the audit screen asks reads the same.
  auto command = verify_audit_log_integrity_command(ctx_, {owner_});
  ASSERT_TRUE(command.ok()) << command.error();
  EXPECT_TRUE(command->is_valid);
  EXPECT_EQ(command->total_entries, 3);
  auto listed = get_audit_logs_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(listed.ok()) << listed.error();
  // The list is not limited to one chain: three local rows and the two accepted from T2.
  EXPECT_EQ(listed->size(), 5u);
}

// The start-up repairs re-chain this till's own rows, its old unnamed ones
// among them, and leave another till's unnamed rows as that till hashed them.
TEST_F(AuditLogTest, StartUpRepairsLeaveAnotherTillsUnnamedRowsAsSent) {
  // The older hash functions take their key as text, so the same key bytes are viewed as
  // characters without copying. The view is valid as long as key_ is not changed.
  std::string_view key_text(reinterpret_cast<const char*>(key_.data()), key_.size());
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::function<Result<bool>()> repair;
  };
  // Each case pairs one kind of damage with the repair meant for it. Both start from the rows
  // own-1, own-2, t2-1, t2-2 and one appended entry, so the local chain has three rows with two
  // foreign ones in the middle.
  const std::vector<Case> cases = {
      {"an own latest row written without the key",
       [&] {
         // The appended entry was stored last and so has the highest rowid, which makes this hit a
         // local row and not one of T2's. It is also the end of the local chain, the place where
         // backfilling may sign.
         exec("UPDATE audit_logs SET previous_hash = NULL, entry_hash = NULL WHERE rowid = (SELECT MAX(rowid) FROM "
              "audit_logs)");
       },
       [&] { return backfill(); }},
      {"an own chain in an older layout",
       [&] { rewrite_chain([&](const AuditHashInput& in) { return compute_legacy_audit_hash_extended(key_text, in); }); },
       [&] { return rehash(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the same ids, so the origin notes must go together with the rows. A note
    // left over from the previous case would otherwise already place t2-1 and t2-2.
    exec("DELETE FROM audit_logs; DELETE FROM audit_log_origins");
    store(unnamed_chain("own-", 2));
    const auto from_t2 = unnamed_chain("t2-", 2);
    receive("T2", from_t2);
    append(std::nullopt);
    c.spoil();
    ASSERT_TRUE(c.repair().value());

    auto report = verify();
    EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
    EXPECT_EQ(report.verified_entries, 3);
    EXPECT_TRUE(stored_as_sent(from_t2));
    EXPECT_TRUE(verify_of("T2").is_valid);
    EXPECT_EQ(verify_of("T2").verified_entries, 2);
  }
}

// An earlier release took another till's rows in as its own, with no note
// of whose they are. Each is placed in the chain its hash continues, left as
// its writer hashed it; a row whose predecessor is simply gone still breaks
// this till's chain.
TEST_F(AuditLogTest, RowsAnEarlierReleaseTookInUnnotedArePlacedInTheChainsTheirHashesContinue) {
  // This till is T2, a client of T1: everything it took in came from T1.
  exec("UPDATE terminal_config SET terminal_id = 'T2', role = 'client', primary_terminal_id = 'T1' WHERE id = 1");
  const std::string gone(64, 'f');  // a hash no row here has
  // Builds one correctly hashed row. Its terminal, or the lack of one, is part of the hash, so
  // naming the writer afterwards would invalidate the row. Every row gets the same time, which
  // leaves placement with the hashes, the names and the stored order to go by.
  auto link = [&](const std::string& id, const std::string& previous, std::optional<std::string> terminal) {
    models::AuditLog row;
    row.id = id;
    row.action = "order_refunded";
    row.created_at = "2025-03-14 09:00:00.000";
    row.terminal_id = std::move(terminal);
    row.previous_hash = previous;
    row.entry_hash = compute_audit_entry_hash(key_, {previous, row.id, row.action, std::nullopt, std::nullopt,
                                                     std::nullopt, row.created_at, std::nullopt, std::nullopt,
                                                     row.terminal_id});
    return row;
  };
  // A chain of `n` rows of one writer after `previous`, `named` when its
  // rows name the writer.
  auto chain = [&](const std::string& prefix, int n, std::string previous, std::optional<std::string> named) {
    std::vector<models::AuditLog> rows;
    for (int i = 1; i <= n; ++i) {
      rows.push_back(link(prefix + std::to_string(i), previous, named));
      previous = *rows.back().entry_hash;
    }
    return rows;
  };
  // `placed_as_t1` lists only rows that need a note; a row that already names its terminal is not
  // among them. `valid` is the expected state of this till's own chain after placement.
  struct Case {
    const char* name;
    std::function<std::vector<models::AuditLog>()> rows;  // in the order the till stored them
    std::vector<std::string> placed_as_t1;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"another till's rows between this one's own, after its named ones",
       [&] {
         // All three T1 rows are rebuilt below because only the first names its writer, and each
         // later hash depends on the one before. t1-2 continues the named t1-1 and t1-3 continues
         // t1-2, so both follow it to T1, while own-1, own-2 and own-3 still link up across the
         // gaps.
         auto own = chain("own-", 3, kGenesisHash, std::nullopt);
         auto t1 = chain("t1-", 3, kGenesisHash, std::nullopt);
         t1[0] = link("t1-1", kGenesisHash, "T1");
         t1[1] = link("t1-2", *t1[0].entry_hash, std::nullopt);
         t1[2] = link("t1-3", *t1[1].entry_hash, std::nullopt);
         return std::vector<models::AuditLog>{own[0], t1[0], t1[1], own[1], t1[2], own[2]};
       },
       {"t1-2", "t1-3"}, true},
      {"a stretch whose first row's predecessor never came, continued by its writer's named rows",
       [&] {
         // Here the writer is known only from the end: t1-4 names T1 and continues t1-3, so the
         // answer has to be carried backwards through t1-3 and t1-2 to t1-1, whose own predecessor
         // is not stored.
         auto own = chain("own-", 1, kGenesisHash, std::nullopt);
         auto t1 = chain("t1-", 3, gone, std::nullopt);
         t1.push_back(link("t1-4", *t1[2].entry_hash, "T1"));
         return std::vector<models::AuditLog>{own[0], t1[0], t1[1], t1[2], t1[3]};
       },
       {"t1-1", "t1-2", "t1-3"}, true},
      {"a second beginning that names no writer: the primary's, which sent it",
       [&] {
         // Both chains start from the genesis value and neither names anyone. The one stored first
         // is taken as this till's, and the second goes to the configured primary, T1.
         auto own = chain("own-", 2, kGenesisHash, std::nullopt);
         auto other = chain("t1-", 2, kGenesisHash, std::nullopt);
         return std::vector<models::AuditLog>{own[0], other[0], own[1], other[1]};
       },
       {"t1-1", "t1-2"}, true},
      {"this till's own old rows only", [&] { return chain("own-", 3, kGenesisHash, std::nullopt); }, {}, true},
      {"this till's own row gone from between two others",
       [&] {
         // own-3 points to the hash of own-2, which is not stored. No named row ties it to another
         // terminal, so it is left in the local chain and the break is reported.
         auto own = chain("own-", 3, kGenesisHash, std::nullopt);
         return std::vector<models::AuditLog>{own[0], own[2]};
       },
       {}, false},
      {"a row whose predecessor never came and that nothing continues",
       [&] {
         // The same missing predecessor as in the stretch continued by t1-4, but without a named
         // successor to identify the writer. Nothing is noted, so the row counts as local and
         // breaks the chain.
         auto own = chain("own-", 1, kGenesisHash, std::nullopt);
         auto stray = chain("t1-", 1, gone, std::nullopt);
         return std::vector<models::AuditLog>{own[0], stray[0]};
       },
       {}, false},
  };
  auto place = [&] {
    // Placement has two steps: the first works out where rows belong, the second stores those
    // findings as notes. Both errors are turned into text so that the test can print them, and the
    // result is the number of rows placed.
    return with_conn([&](db::Connection& c) -> Result<std::size_t> {
      auto places = db::place_unnamed_audit_rows(c);
      if (!places) return err(places.error().text());
      if (auto noted = db::note_audit_row_places(c, *places); !noted) return err(noted.error().text());
      return places->size();
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM audit_logs; DELETE FROM audit_log_origins");
    const auto rows = c.rows();
    for (const auto& r : rows) {
      exec("INSERT INTO audit_logs (id, action, terminal_id, created_at, previous_hash, entry_hash) VALUES ('" + r.id +
           "', '" + r.action + "', " + (r.terminal_id ? "'" + *r.terminal_id + "'" : std::string("NULL")) + ", '" +
           r.created_at + "', '" + *r.previous_hash + "', '" + *r.entry_hash + "')");
    }
    auto placed = place();
    ASSERT_TRUE(placed.ok()) << placed.error();
    // The total and the lookups by id complement each other: the lookups show that each expected
    // row is noted as T1's, and the total shows that no further row was placed.
    EXPECT_EQ(*placed, c.placed_as_t1.size());
    for (const auto& id : c.placed_as_t1) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log_origins WHERE audit_log_id = '" + id + "' AND terminal_id = 'T1'"),
                1)
          << id;
    }
    auto report = verify();
    EXPECT_EQ(report.is_valid, c.valid) << report.first_invalid_reason.value_or("");
    if (!c.valid) {
      EXPECT_THAT(report.first_invalid_reason.value_or(""), ::testing::StartsWith("Chain broken"));
    }
    // The rows as their writers left them; a second placement finds nothing.
    for (const auto& r : rows) {
      EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE id = '" + r.id + "' AND previous_hash = '" +
                      *r.previous_hash + "' AND entry_hash = '" + *r.entry_hash + "'"),
                1);
    }
    // The fallback of 99 turns an error into a mismatch, so a failing second placement cannot pass
    // as one that found nothing.
    EXPECT_EQ(place().value_or(99), 0u);
  }
}

// Rows written while no key was loaded are signed once, linked on from the
// chain's last signed row; a row that carries a hash is never signed anew,
// so an unsigned row before a signed one stays unchecked rather than have
// every row after it re-signed, which would hide a change made to them.
TEST_F(AuditLogTest, BackfillSignsOnlyWhatFollowsTheLastSignedRowAndLeavesOtherTerminalsAlone) {
  // The rows become: 1 unsigned, 2 signed, 3 and 4 unsigned, and 5 unsigned under T2. That gives
  // three unsigned local rows at first. Backfilling signs 3 and 4, which follow the signed row 2,
  // so afterwards rows 2 to 4 verify and only row 1 is still counted as legacy.
  key_loaded_ = false;
  append();
  key_loaded_ = true;
  append();
  const std::string signed_before =
      text("SELECT group_concat(id || '=' || entry_hash, ',') FROM audit_logs WHERE entry_hash IS NOT NULL");
  key_loaded_ = false;
  append();
  append(std::nullopt);
  append("T2");  // arrived by sync, unhashed: another terminal's business
  EXPECT_EQ(verify().legacy_entries, 3);

  key_loaded_ = true;
  std::string lines;
  {
    // The capture lives only inside this block, so its text is copied out to `lines` before it
    // ends. The pattern keeps just the message, which lets the whole output be compared exactly
    // and shows that nothing else was logged there.
    tavolyn::testing::LogCapture log({"tavolyn_lib::commands::audit"}, std::nullopt, "%v");
    ASSERT_TRUE(backfill().value());
    lines = log.text();
  }
  EXPECT_EQ(lines, "Backfilled 2 legacy audit entries (rehashed 2 total)\n");
  auto report = verify();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.verified_entries, 3);
  EXPECT_EQ(report.legacy_entries, 1);  // the first, before the signed row
  // Row 1 has no hash, so the first signed row by rowid is still row 2. Comparing its id and hash
  // with the earlier text shows that backfilling did not sign it again.
  EXPECT_EQ(text("SELECT group_concat(id || '=' || entry_hash, ',') FROM (SELECT * FROM audit_logs WHERE "
                 "entry_hash IS NOT NULL ORDER BY rowid LIMIT 1)"),
            signed_before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE terminal_id = 'T2' AND entry_hash IS NULL"), 1);

  // Nothing left to do: the second run changes nothing.
  EXPECT_FALSE(backfill().value());

  key_loaded_ = false;
  EXPECT_EQ(backfill().error(), "HMAC key not initialized");
  EXPECT_EQ(rehash().error(), "HMAC key not initialized");
}

// A chain whose first row lost its hash by hand stays broken: the repair
// signs nothing in front of a signed row, so the break is still reported.
TEST_F(AuditLogTest, AHashRemovedByHandIsNeverRepairedAway) {
  for (int i = 0; i < 3; ++i) append();
  // Row 2 still holds the hash that row 1 had, so clearing row 1 leaves that link pointing at
  // nothing. This differs from a first row written without a key, where the next row never had
  // such a hash to link to.
  exec("UPDATE audit_logs SET previous_hash = NULL, entry_hash = NULL WHERE rowid = 1");
  EXPECT_FALSE(backfill().value());
  auto report = verify();
  EXPECT_FALSE(report.is_valid);
  EXPECT_EQ(report.first_invalid_reason.value_or("").substr(0, 14), "Chain broken: ");
}

// The imported row is inserted without an origin note, so its terminal_id alone must keep it out
// of this chain. Its hash is not a real one: had the walk, the backfill or the rehash taken it in,
// the report or the stored value would show it.
TEST_F(AuditLogTest, ImportedRowsOfAnotherTerminalNeverBreakThisChain) {
  append();
  // A full sync appends another terminal's rows with that terminal's hashes.
  exec("INSERT INTO audit_logs (id, action, terminal_id, created_at, previous_hash, entry_hash) VALUES "
       "('imp1', 'login', 'T2', '2025-03-14 09:00:00.000', 'GENESIS', 'aaaaaaaaaaaaaaaa')");
  append();
  auto report = verify();
  EXPECT_TRUE(report.is_valid) << report.first_invalid_reason.value_or("");
  EXPECT_EQ(report.total_entries, 2);
  EXPECT_FALSE(backfill().value());
  EXPECT_FALSE(rehash().value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE id = 'imp1' AND entry_hash = 'aaaaaaaaaaaaaaaa'"), 1);
}

TEST_F(AuditLogTest, MigrationRecognisesEachOlderLayoutOnce) {
  const std::string legacy_key(39, 'k');
  std::string_view key_text(reinterpret_cast<const char*>(key_.data()), key_.size());
  struct Case {
    const char* name;
    std::function<std::string(const AuditHashInput&)> hash;
    std::optional<std::string_view> legacy;
    bool migrates;
  };
  // The last two cases store the same hashes and differ only in whether the old key is supplied.
  // The views here point to key_ and `legacy_key`, which must therefore outlive the loop.
  const std::vector<Case> cases = {
      {"ten values joined by |", [&](const AuditHashInput& in) { return compute_legacy_audit_hash_extended(key_text, in); },
       std::nullopt, true},
      {"seven values, installation key", [&](const AuditHashInput& in) { return compute_legacy_audit_hash(key_text, in); },
       std::nullopt, true},
      {"seven values, legacy key", [&](const AuditHashInput& in) { return compute_legacy_audit_hash(legacy_key, in); },
       std::string_view(legacy_key), true},
      {"seven values, legacy key not supplied",
       [&](const AuditHashInput& in) { return compute_legacy_audit_hash(legacy_key, in); }, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM audit_logs");
    append();
    append(std::nullopt);
    append();
    rewrite_chain(c.hash);
    // Makes sure the rewrite really left the chain unreadable in the current layout; without this,
    // a migration that did nothing could pass.
    EXPECT_FALSE(verify().is_valid);
    EXPECT_EQ(rehash(c.legacy).value(), c.migrates);
    auto report = verify();
    EXPECT_EQ(report.is_valid, c.migrates);
    if (c.migrates) {
      EXPECT_EQ(report.verified_entries, 3);
      EXPECT_FALSE(rehash(c.legacy).value());  // already current
    } else {
      // The links between the rows are intact, so an unrecognised layout is reported as a hash
      // mismatch at the first row, not as a broken chain.
      EXPECT_EQ(report.first_invalid_reason, "Tampered: entry_hash does not match computed hash");
    }
  }
}

// The move to the current layout takes each row only while its old hash is
// its own: a row changed by hand in the older chain is not signed anew, and
// the walk still names it.
TEST_F(AuditLogTest, TheMoveToTheCurrentLayoutStopsAtARowChangedByHand) {
  std::string_view key_text(reinterpret_cast<const char*>(key_.data()), key_.size());
  for (int i = 0; i < 4; ++i) append();
  rewrite_chain([&](const AuditHashInput& in) { return compute_legacy_audit_hash_extended(key_text, in); });
  const std::string changed = text("SELECT id FROM audit_logs WHERE rowid = 3");
  // Read before the change, so it holds the older hashes of rows 3 and 4. Rows 1 and 2 are moved,
  // which is why the repair returns true, but the walk stops at row 3. Row 4 was not touched by
  // hand, yet it stays in the old layout too because it comes after the changed row.
  const std::string hashes_after = text("SELECT group_concat(entry_hash, ',') FROM (SELECT entry_hash FROM "
                                        "audit_logs WHERE rowid >= 3 ORDER BY rowid)");
  exec("UPDATE audit_logs SET details = 'refund approved' WHERE rowid = 3");
  ASSERT_TRUE(rehash().value());
  auto report = verify();
  EXPECT_FALSE(report.is_valid);
  EXPECT_EQ(report.first_invalid_id, changed);
  EXPECT_EQ(report.verified_entries, 2);
  EXPECT_EQ(text("SELECT group_concat(entry_hash, ',') FROM (SELECT entry_hash FROM audit_logs WHERE rowid >= 3 "
                 "ORDER BY rowid)"),
            hashes_after);
}

// Another connection writing while an entry is appended (a backup's health
// record, a second process): the entry waits its turn instead of failing with
// "database is locked", and the chain still verifies.
TEST_F(AuditLogTest, AnEntryWaitsForAnotherConnectionsWrite) {
  append();
  auto other = db::Connection::open(test_db_->path());
  ASSERT_TRUE(other.ok());
  // BEGIN IMMEDIATE takes SQLite's write lock at once, here on the main thread. Were it taken
  // inside the new thread, the append below could get in first and the test would show nothing
  // about waiting.
  ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE; DELETE FROM user_login_attempts").ok());
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(other->execute_batch("COMMIT").ok());
  });
  append();
  // Reached even if the append failed, because its ASSERT returns only from the helper. Leaving
  // the test with the thread still joinable would end the whole process.
  writer.join();
  auto report = verify();
  EXPECT_TRUE(report.is_valid);
  EXPECT_EQ(report.verified_entries, report.total_entries);
  EXPECT_GE(report.total_entries, 2);
}

TEST_F(AuditLogTest, WalkCountsEveryRowEvenAfterTheBreak) {
  for (int i = 0; i < 5; ++i) append();
  exec("UPDATE audit_logs SET details = 'x' WHERE rowid = 3");
  auto report = verify();
  EXPECT_FALSE(report.is_valid);
  // Only rows 1 and 2 precede the changed row, so they alone count as verified, while the total
  // still includes rows 4 and 5.
  EXPECT_EQ(report.verified_entries, 2);
  EXPECT_EQ(report.total_entries, 5);
}

TEST_F(AuditLogTest, VerifyCommandNeedsAuditView) {
  append();
  auto waiter = session_for(testing::kWaiterId);
  EXPECT_EQ(verify_audit_log_integrity_command(ctx_, {waiter}).error(),
            "Permission denied: audit:view permission required");
  auto report = verify_audit_log_integrity_command(ctx_, {owner_});
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_TRUE(report->is_valid);
  EXPECT_EQ(report->total_entries, 1);
  // Neither the refused call nor the successful check may send an event.
  EXPECT_TRUE(sender_.events.empty());
}

TEST_F(AuditLogTest, AcknowledgementRefusesInOrderThenRecordsTheReason) {
  exec("UPDATE settings SET manager_pin = '" + *crypto::hash_pin(kPin) + "' WHERE id = 1");
  auto ack = [&](std::string token, std::string pin) {
    return acknowledge_audit_integrity_failure_command(ctx_, {std::move(token), std::move(pin), "{\"why\":1}", "row-9"});
  };
  // This call has both a bad token and an empty PIN, and the session error must win. The following
  // calls correct one fault at a time, which pins down the order of the checks, and none of the
  // refusals may leave an audit entry.
  EXPECT_EQ(ack("nope", "").error(), "Invalid or expired session");
  EXPECT_EQ(ack(owner_, "").error(), "Manager PIN is required");
  EXPECT_EQ(ack(owner_, "1111").error(), "Invalid manager PIN");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);

  auto manager = session_for(kManagerId);
  ASSERT_TRUE(ack(manager, kPin).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'audit_integrity_acknowledged' AND "
                  "entity_type = 'audit_log' AND entity_id IS NULL AND details = '{\"why\":1}' AND user_id = '" +
                  std::string(kManagerId) + "' AND terminal_id = 'T1'"),
            1);
  // The id of the failed row goes to the settings and not into the audit entry, whose entity_id is
  // expected to be NULL.
  EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE acknowledged_audit_failure_id = 'row-9'"), 1);
  EXPECT_TRUE(verify().is_valid);
}

TEST_F(AuditLogTest, ListLimitsAreBoundedOnBothSides) {
  // 1005 rows are just enough to go past the upper bound of 1000. Days run from 1 to 28 and
  // repeat, so insertion order and date order differ.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1005) "
       "INSERT INTO audit_logs (id, action, created_at) SELECT 'r' || i, 'login', "
       "printf('2025-03-%02d 10:00:00.%03d', 1 + i % 28, i % 1000) FROM n");
  struct Case {
    std::optional<std::int32_t> limit;
    std::size_t rows;
    std::size_t entity_rows;
  };
  exec("UPDATE audit_logs SET entity_type = 'order', entity_id = 'o1'");
  // The bounds differ by command: with no limit given they return 100 and 20 rows, and a request
  // for 5000 is cut to 1000 and 100. The negative case matters because SQLite reads a negative
  // LIMIT as no limit at all; here it must give no rows.
  for (const Case& c : {Case{std::nullopt, 100, 20}, Case{5000, 1000, 100}, Case{0, 0, 0}, Case{-5, 0, 0},
                        Case{7, 7, 7}}) {
    SCOPED_TRACE(c.limit.value_or(-999));
    auto list = get_audit_logs_command(ctx_, {owner_, AuditLogFilter{.limit = c.limit}});
    ASSERT_TRUE(list.ok()) << list.error();
    EXPECT_EQ(list->size(), c.rows);
    auto entity = get_entity_audit_logs_command(ctx_, {owner_, "order", "o1", c.limit});
    ASSERT_TRUE(entity.ok()) << entity.error();
    EXPECT_EQ(entity->size(), c.entity_rows);
  }
  auto newest = get_audit_logs_command(ctx_, {owner_, std::nullopt});
  ASSERT_TRUE(newest.ok());
  // The last inserted row, 1005, falls on 26 March (1 + 1005 % 28 = 26), so a first row from the
  // 28th shows that the list is sorted by date and not by insertion.
  EXPECT_EQ(newest->front().created_at.substr(0, 10), "2025-03-28");
  EXPECT_EQ(get_audit_logs_command(ctx_, {session_for(testing::kWaiterId), std::nullopt}).error(),
            "Permission denied: audit:view permission required");
}

TEST_F(AuditLogTest, FiltersCombineAndDateBoundsCoverWholeDays) {
  auto rows = std::string("INSERT INTO audit_logs (id, user_id, action, entity_type, created_at) VALUES "
       "('a', ?1, 'void', 'order', '2025-03-09 23:59:59.999'),"
       "('b', ?1, 'void', 'order', '2025-03-10 00:00:00.000'),"
       "('c', ?1, 'void', 'order', '2025-03-10 23:59:59.999'),"
       "('d', ?1, 'void', 'order', '2025-03-11 00:00:00.000'),"
       "('e', ?2, 'void', 'order', '2025-03-10 12:00:00.001'),"
       "('f', ?1, 'login', 'order', '2025-03-10 12:00:00.002'),"
       "('g', ?1, 'void', 'user', '2025-03-10 12:00:00.003')");
  ASSERT_TRUE(with_conn([&](db::Connection& c) { return c.execute(rows, std::string(kOwnerId), std::string(kManagerId)); }).ok());
  // Joins the one-letter ids in the order returned, so each expectation checks both selection and
  // sorting. An error also gives an empty string, but it is recorded as a failure first and so
  // cannot pass for an empty list.
  auto ids = [&](AuditLogFilter f) {
    std::string out;
    auto list = get_audit_logs_command(ctx_, {owner_, f});
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    if (list.ok()) for (const auto& r : *list) out += r.id;
    return out;
  };
  // Newest first: c at the last millisecond of the day, then g, f and e around noon, then b at
  // midnight. Rows a and d lie one millisecond outside on either side, so a bound that is off by
  // that much changes the result.
  EXPECT_EQ(ids({.date_from = "2025-03-10", .date_to = "2025-03-10"}), "cgfeb");
  EXPECT_EQ(ids({.date_to = "2025-03-09"}), "a");
  EXPECT_EQ(ids({.date_from = "2025-03-11"}), "d");
  EXPECT_EQ(ids({.user_id = kOwnerId, .action = "void", .entity_type = "order", .date_from = "2025-03-10",
                 .date_to = "2025-03-10"}),
            "cb");
  // A filter value is data, never SQL.
  EXPECT_EQ(ids({.action = "void' OR '1'='1"}), "");
}

TEST_F(AuditLogTest, ManualEntriesJoinTheChainAndReturnTheStoredRow) {
  auto system = create_audit_log_command(ctx_, {owner_, std::nullopt, "note", "order", "o1", "{}"});
  ASSERT_TRUE(system.ok()) << system.error();
  EXPECT_EQ(system->user_id, std::nullopt);
  EXPECT_EQ(system->username, "[SYSTEM]");
  EXPECT_EQ(system->terminal_id, "T1");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE id = '" + system->id + "' AND created_at = '" +
                  system->created_at + "' AND username = '[SYSTEM]' AND user_id IS NULL"),
            1);

  // The session was opened in SetUp, before this rename. Expecting "boss" means the name is looked
  // up when the entry is written and not remembered from the login.
  exec("UPDATE users SET username = 'boss' WHERE id = '" + std::string(kOwnerId) + "'");
  auto own = create_audit_log_command(ctx_, {owner_, std::string(kOwnerId), "note", std::nullopt, std::nullopt,
                                             std::nullopt});
  ASSERT_TRUE(own.ok()) << own.error();
  EXPECT_EQ(own->username, "boss");
  EXPECT_EQ(own->previous_hash, system->entry_hash);

  // Even the owner may record an entry only for themselves or for no user. The count below shows
  // that the refused call stored nothing.
  EXPECT_EQ(create_audit_log_command(ctx_, {owner_, std::string(kManagerId), "note", std::nullopt, std::nullopt,
                                            std::nullopt})
                .error(),
            "Cannot record an audit entry for another user");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 2);
  EXPECT_TRUE(verify().is_valid);
}

}  // namespace
}  // namespace tavolyn::audit
