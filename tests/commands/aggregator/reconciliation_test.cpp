// Payout reconciliation through the command table: sessions, the import of a
// report's rows, the matching against the POS and the review of its results.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>
#include <vector>

#include "auth_fixture.hpp"
#include "command_steps.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"

namespace tavolyn::aggregator {
namespace {

using commands::testing::at_path;
using commands::testing::Reply;
using testing::kManagerId;
using testing::kOwnerId;
using testing::kWaiterId;

// Runs commands as a signed-in user against the test database. The helpers build arguments as the
// members of a JSON object without its outer braces, and paste strings into JSON and SQL
// unescaped, so test values must not contain quotes.
class Reconciliation : public testing::AuthTest {
 protected:
  void SetUp() override {
    AuthTest::SetUp();
    // The clock stands still at this time until a test moves now_, which lets the review test
    // compare resolvedAt to the millisecond.
    set_now("2026-03-14 19:05:07");
    owner_ = session_for(kOwnerId);
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  }
  // The runtime was built on io_ and ctx_, so it is dropped here while both still exist.
  void TearDown() override { runtime_.reset(); }

  // An empty token stands for the owner's session, so a call without any token cannot be made
  // through this helper.
  Reply call(const std::string& name, const std::string& args, const std::string& token = {}) {
    return commands::testing::call_with_token(*runtime_, token.empty() ? owner_ : token, name, args);
  }
  // The reply of a call that must succeed, parsed.
  json::Value ok(const std::string& name, const std::string& args) {
    Reply r = call(name, args);
    // Only EXPECT can be used in a function that returns a value, since ASSERT returns without
    // one. After a failure the test therefore goes on, with a default Value if the reply does not
    // parse.
    EXPECT_TRUE(r.ok) << name << " " << args << ": " << r.json;
    auto v = json::parse(r.json);
    return v.ok() ? std::move(*v) : json::Value();
  }
  // The error text of a call that must fail.
  std::string refusal(const std::string& name, const std::string& args, const std::string& token = {}) {
    Reply r = call(name, args, token);
    EXPECT_FALSE(r.ok) << name << " " << args << ": " << r.json;
    auto v = json::parse(r.json);
    // An error is sent as a JSON string, and the text without its quotes is returned. Any other
    // reply comes back raw, so that a failed comparison shows it.
    return v.ok() && v->is_string() ? v->as_string() : r.json;
  }

  // The default range is the whole of March 2026, which the dates in the matching tests are chosen
  // around.
  std::string create(const std::string& platform = "zomato", const std::string& from = "2026-03-01",
                     const std::string& to = "2026-03-31") {
    json::Value s = ok("create_aggregator_reconciliation", R"("input":{"platform":")" + platform +
                                                               R"(","startDate":")" + from + R"(","endDate":")" + to +
                                                               R"(","filename":"payout.csv"})");
    const json::Value* id = s.find("id");
    // An empty id is returned when the reply has none, and later calls using it then fail as well.
    return id != nullptr && id->is_string() ? id->as_string() : "";
  }

  static std::string row(const std::string& order_id, double amount, double commission, double payout,
                         double deductions = 0) {
    // The optional keys orderDate, rawData and rowNumber are left out, so rows made here also
    // cover their absence.
    return R"({"platformOrderId":")" + order_id + R"(","orderAmount":)" + json::to_string(json::Value(amount)) +
           R"(,"commissionAmount":)" + json::to_string(json::Value(commission)) + R"(,"payoutAmount":)" +
           json::to_string(json::Value(payout)) + R"(,"otherDeductions":)" + json::to_string(json::Value(deductions)) +
           "}";
  }
  void import(const std::string& id, const std::vector<std::string>& rows) {
    std::string list;
    // The comma goes before each row but the first, so an empty vector gives a valid empty array.
    for (const auto& r : rows) list += (list.empty() ? "" : ",") + r;
    ok("import_payout_rows", R"("reconciliationId":")" + id + R"(","rows":[)" + list + "]");
  }

  // A POS order taken from a platform, and its platform record.
  void pos_order(const std::string& id, const std::string& platform, const std::string& platform_order_id,
                 const std::string& date, double total, double commission, const std::string& status = "completed") {
    // The status argument goes into orders alone. The platform record below is 'delivered' in
    // every case, so a "cancelled" order is cancelled only on the POS side.
    exec("INSERT INTO orders (id, order_number, order_type, status, grand_total, business_date, created_at) VALUES ('" +
         id + "', '" + id + "', 'delivery', '" + status + "', " + json::to_string(json::Value(total)) + ", '" + date +
         "', '" + date + " 12:00:00')");
    // The platform record repeats the order's business date and points to it through order_id,
    // with an id of its own, "ao-" and the order's id.
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, platform_commission, "
         "business_date) VALUES ('ao-" + id + "', '" + id + "', '" + platform + "', '" + platform_order_id +
         "', 'delivered', " + json::to_string(json::Value(commission)) + ", '" + date + "')");
  }

  std::string audit_details(const std::string& action) {
    return with_conn([&](db::Connection& c) {
      // Entries written while the clock stands still can carry equal times, so the newest is found
      // by rowid.
      auto d = c.query_one<std::string>("SELECT details FROM audit_logs WHERE action = ?1 ORDER BY rowid DESC LIMIT 1",
                                        action);
      // A failed query is returned as text, which makes the caller's comparison fail with the
      // reason in view.
      return d.ok() ? *d : "(none: " + d.error().text() + ")";
    });
  }

  static double number(const json::Value& v, const std::string& path) {
    const json::Value* at = at_path(v, path);
    // The value returned for a missing or non-numeric field is one that no test expects, so such a
    // field cannot pass for a real 0.
    return at != nullptr && at->is_number() ? at->to_double() : -99999;
  }
  // A field that is missing gives "(absent)" and one holding null gives "null", so tests can tell
  // the two apart. Numbers come back in their JSON spelling.
  static std::string text(const json::Value& v, const std::string& path) {
    const json::Value* at = at_path(v, path);
    if (at == nullptr) return "(absent)";
    return at->is_string() ? at->as_string() : json::to_string(*at);
  }

  std::string owner_;
  boost::asio::io_context io_;
  // Declared after io_, so it is destroyed before it even if TearDown has not run.
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

// The permission must be judged before the arguments' meaning: the calls below name sessions and
// results that do not exist and a bogus status, and still have to give the same refusal. The
// arguments are complete in form, so no decoding error can hide it.
TEST_F(Reconciliation, EveryCommandNeedsManageBillingWhichTheOwnerAndManagerHold) {
  const std::string waiter = session_for(kWaiterId);
  const std::string refused = "Permission denied: manage:billing permission required";
  const std::pair<const char*, const char*> calls[] = {
      {"create_aggregator_reconciliation",
       R"("input":{"platform":"zomato","startDate":"2026-03-01","endDate":"2026-03-31","filename":""})"},
      {"list_aggregator_reconciliations", ""},
      {"get_aggregator_reconciliation", R"("id":"x")"},
      {"link_reconciliation_to_settlement", R"("reconciliationId":"x","settlementRecordId":"s")"},
      {"delete_aggregator_reconciliation", R"("id":"x")"},
      {"import_payout_rows", R"("reconciliationId":"x","rows":[])"},
      {"run_reconciliation_matching", R"("reconciliationId":"x")"},
      {"update_recon_result_status", R"("resultId":"x","input":{"resolutionStatus":"bogus"})"},
  };
  for (const auto& [name, args] : calls) EXPECT_EQ(refusal(name, args, waiter), refused) << name;
  // The refused create call carried valid input, so a zero count shows that it was stopped before
  // writing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_reconciliations"), 0);

  const std::string manager = session_for(kManagerId);
  EXPECT_TRUE(call("create_aggregator_reconciliation",
                   R"("input":{"platform":"swiggy","startDate":"2026-03-01","endDate":"2026-03-31","filename":""})",
                   manager)
                  .ok);
  // For the manager the same call gets as far as the lookup, which shows that the permission check
  // let it through.
  EXPECT_EQ(refusal("get_aggregator_reconciliation", R"("id":"x")", manager), "Reconciliation session not found.");
}

// The reply is compared as a whole string, so key order and number spelling count: counts are
// written as 0, sums as 0.0. A renamed or moved key fails here.
TEST_F(Reconciliation, CreateTrimsThePlatformComparesTheDatesAsTextAndAuditsWhatItStored) {
  Reply made = call("create_aggregator_reconciliation",
                    R"("input":{"platform":"  zomato\t","startDate":"2026-03-01","endDate":"2026-03-31",)"
                    R"("filename":"z.csv"})");
  ASSERT_TRUE(made.ok) << made.json;
  json::Value s = *json::parse(made.json);
  const std::string id = text(s, "id");
  const std::string at = text(s, "createdAt");
  // The name is read from the users table, so the test does not depend on what the fixture called
  // the owner.
  const std::string username =
      with_conn([](db::Connection& c) { return *c.query_one<std::string>("SELECT username FROM users WHERE id = ?1", kOwnerId); });
  // The same value is expected for createdAt and updatedAt, since a new session has not been
  // changed yet.
  EXPECT_EQ(made.json,
            R"({"id":")" + id + R"(","platform":"zomato","startDate":"2026-03-01","endDate":"2026-03-31",)"
            R"("filename":"z.csv","totalRows":0,"matchedCount":0,"mismatchCount":0,"missingInPosCount":0,)"
            R"("missingInPayoutCount":0,"resolvedCount":0,"disputedCount":0,"totalPayoutAmount":0.0,)"
            R"("totalPosAmount":0.0,"totalCommissionCsv":0.0,"totalCommissionExpected":0.0,"status":"imported",)"
            R"("settlementRecordId":null,"createdBy":")" + std::string(kOwnerId) + R"(","createdByName":")" + username +
            R"(","createdAt":")" + at + R"(","updatedAt":")" + at + R"("})");
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(audit_details("aggregator_recon_created"),
            R"({"end_date":"2026-03-31","filename":"z.csv","platform":"zomato","start_date":"2026-03-01"})");

  // Dates are compared character by character. "2026-1-05" is greater than "2026-01-31" because
  // '1' follows '0' at the sixth character, so it is refused although 5 January comes first. An
  // empty start sorts before anything and is accepted, as are equal dates. The platform of
  // ordinary spaces and one U+3000 shows that trimming also covers whitespace outside ASCII.
  struct Case {
    const char* platform;
    const char* from;
    const char* to;
    const char* answer;  // nullptr: created
  } cases[] = {
      {"zomato", "2026-1-05", "2026-01-31", "start_date must be <= end_date."},
      {"zomato", "2026-03-02", "2026-03-01", "start_date must be <= end_date."},
      {" \u3000 ", "2026-03-01", "2026-03-31", "Platform is required."},
      {"zomato", "2026-03-05", "2026-03-05", nullptr},
      {"generic", "", "2026-03-05", nullptr},
  };
  for (const auto& c : cases) {
    Reply r = call("create_aggregator_reconciliation", std::string(R"("input":{"platform":")") + c.platform +
                                                           R"(","startDate":")" + c.from + R"(","endDate":")" + c.to +
                                                           R"(","filename":""})");
    EXPECT_EQ(r.ok, c.answer == nullptr) << c.from << " " << c.to << ": " << r.json;
    if (c.answer != nullptr) {
      EXPECT_EQ(r.json, "\"" + std::string(c.answer) + "\"");
    }
  }
  // The session made at the top and the two accepted cases. The refused ones left no row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_reconciliations"), 3);
  // "a" and "b" are in order as text, so the missing filename is the one thing wrong. It may be
  // empty, as in the cases above, but not left out.
  EXPECT_EQ(refusal("create_aggregator_reconciliation", R"("input":{"platform":"zomato","startDate":"a","endDate":"b"})"),
            "invalid args `input` for command `create_aggregator_reconciliation`: missing field `filename`");
}

TEST_F(Reconciliation, ImportAppendsWholeBatchesOnlyWhileImported) {
  const std::string id = create();
  import(id, {row("Z-1", 100, 10, 90), row("Z-2", 200, 20, 180), row("Z-3", 300, 30, 270)});
  import(id, {row("Z-4", 1, 0, 1), row("Z-5", 1, 0, 1), row("Z-6", 1, 0, 1), row("Z-7", 1, 0, 1)});
  // Batches add up, 3 + 4, and a second import does not replace the first.
  EXPECT_EQ(number(ok("get_aggregator_reconciliation", R"("id":")" + id + "\""), "reconciliation.totalRows"), 7);

  // The optional columns as sent, or NULL.
  json::Value counted = ok("import_payout_rows",
                           R"("reconciliationId":")" + id + R"(","rows":[{"platformOrderId":"Z-8","orderDate":"05/03",)"
                           R"("orderAmount":450,"commissionAmount":45.5,"payoutAmount":404.5,"otherDeductions":0,)"
                           R"("rawData":"{\"Order ID\":\"Z-8\"}","rowNumber":3}])");
  // The answer counts this batch alone, not the 8 rows the session now holds.
  EXPECT_EQ(json::to_string(counted), R"({"importedCount":1})");
  // In SQL, joining with || gives NULL if one part is NULL, so this one value proves that the four
  // columns were filled. The date is kept as sent, "05/03", without being parsed, and the whole
  // number 450 is stored as a real.
  EXPECT_EQ(with_conn([&](db::Connection& c) {
              return *c.query_one<std::string>(
                  "SELECT order_date || '|' || order_amount || '|' || raw_data || '|' || row_number "
                  "FROM aggregator_payout_rows WHERE platform_order_id = 'Z-8'");
            }),
            R"(05/03|450.0|{"Order ID":"Z-8"}|3)");
  // Rows sent without the optional keys hold NULL in those columns, not empty text or 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_payout_rows WHERE platform_order_id = 'Z-1' AND order_date IS NULL "
                  "AND raw_data IS NULL AND row_number IS NULL"),
            1);

  // Refused before anything is stored: an amount given as text, a row number with a decimal point.
  const std::string before = "SELECT COUNT(*) FROM aggregator_payout_rows";
  const std::int64_t stored = count(before);
  for (const char* bad : {R"({"platformOrderId":"B","orderAmount":"450","commissionAmount":0,"payoutAmount":0,"otherDeductions":0})",
                          R"({"platformOrderId":"B","orderAmount":1,"commissionAmount":0,"payoutAmount":0,"otherDeductions":0,"rowNumber":3.0})"}) {
    // The good row "A" comes before the bad one. The unchanged count checked after the loop shows
    // that no row is inserted until the whole list has been decoded.
    std::string answer = refusal("import_payout_rows", R"("reconciliationId":")" + id + R"(","rows":[)" +
                                                           row("A", 1, 0, 1) + "," + bad + "]");
    // Only the start of the message is compared, so the decoder's own wording after it may change.
    EXPECT_EQ(answer.rfind("invalid args `rows` for command `import_payout_rows`: ", 0), 0u) << answer;
  }
  EXPECT_EQ(count(before), stored);

  // A failing third insert leaves nothing of the batch and the count as it was.
  exec("CREATE TEMP TRIGGER refuse_bad BEFORE INSERT ON aggregator_payout_rows WHEN NEW.platform_order_id = 'bad' "
       "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  // RAISE(ABORT) undoes just the statement that failed, so "A" and "B" would stay stored unless
  // the command rolled back its whole transaction.
  EXPECT_EQ(refusal("import_payout_rows", R"("reconciliationId":")" + id + R"(","rows":[)" + row("A", 1, 0, 1) + "," +
                                              row("B", 1, 0, 1) + "," + row("bad", 1, 0, 1) + "]"),
            "Failed to insert payout row: refused by test");
  EXPECT_EQ(count(before), stored);
  // 7 from the first two batches and 1 from the third. The failed batch must not have raised the
  // count.
  EXPECT_EQ(count("SELECT total_rows FROM aggregator_reconciliations"), 8);

  // Matching runs even with no POS orders and moves the session to 'matched', which closes it to
  // further rows.
  ok("run_reconciliation_matching", R"("reconciliationId":")" + id + "\"");
  EXPECT_EQ(refusal("import_payout_rows", R"("reconciliationId":")" + id + R"(","rows":[)" + row("A", 1, 0, 1) + "]"),
            "Cannot import rows into a session with status 'matched'. Only 'imported' sessions accept new rows.");
  // An unknown session is refused even when there are no rows to insert.
  EXPECT_EQ(refusal("import_payout_rows", R"("reconciliationId":"nope","rows":[])"), "Reconciliation session not found.");
  EXPECT_EQ(count(before), stored);
}

TEST_F(Reconciliation, ListFiltersByExactPlatformAndSessionsWhollyInsideTheDates) {
  const std::string march = create("zomato", "2026-03-01", "2026-03-31");
  const std::string straddling = create("zomato", "2026-02-20", "2026-03-10");
  const std::string swiggy = create("swiggy", "2026-03-05", "2026-03-20");
  // Sessions created under the standing clock could share a creation time, so distinct days are
  // written directly: march on the 1st, straddling on the 2nd, swiggy on the 3rd. The expected
  // lists run from the newest to the oldest.
  exec("UPDATE aggregator_reconciliations SET created_at = '2026-03-0' || CASE id WHEN '" + march + "' THEN '1' WHEN '" +
       straddling + "' THEN '2' ELSE '3' END");
  auto ids = [&](const std::string& args) {
    json::Value list = ok("list_aggregator_reconciliations", args);
    std::vector<std::string> out;
    if (list.is_array()) {
      for (const auto& s : list.as_array()) out.push_back(text(s, "id"));
    }
    return out;
  };
  EXPECT_EQ(ids(""), (std::vector<std::string>{swiggy, straddling, march}));
  EXPECT_EQ(ids(R"("platform":"zomato")"), (std::vector<std::string>{straddling, march}));
  // The filter respects case, and no match gives an empty list rather than an error.
  EXPECT_EQ(ids(R"("platform":"Zomato")"), std::vector<std::string>{});
  // The straddling session overlaps March but starts on 20 February, before the range, so it is
  // left out.
  EXPECT_EQ(ids(R"("startDate":"2026-03-01","endDate":"2026-03-31")"), (std::vector<std::string>{swiggy, march}));
  // A null filter acts like one not sent. With an end date alone, a session ending on that very
  // day is included, and the one ending on 31 March is not.
  EXPECT_EQ(ids(R"("platform":null,"endDate":"2026-03-20")"), (std::vector<std::string>{swiggy, straddling}));
}

TEST_F(Reconciliation, LinkStoresTheIdAsGivenAndDeleteRemovesAllButAFinalizedSession) {
  const std::string id = create();
  // The spaces around the id are kept, and the test makes no settlement record for it.
  EXPECT_EQ(text(ok("link_reconciliation_to_settlement", R"("reconciliationId":")" + id + R"(","settlementRecordId":" S-1 ")"),
                 "settlementRecordId"),
            " S-1 ");
  // An empty id is stored as an empty string. Had the link been cleared to null, text() would give
  // "null".
  EXPECT_EQ(text(ok("link_reconciliation_to_settlement", R"("reconciliationId":")" + id + R"(","settlementRecordId":"")"),
                 "settlementRecordId"),
            "");
  EXPECT_EQ(refusal("link_reconciliation_to_settlement", R"("reconciliationId":"nope","settlementRecordId":"S")"),
            "Reconciliation session not found.");

  pos_order("o1", "zomato", "Z-1", "2026-03-05", 100, 10);
  import(id, {row("Z-1", 100, 10, 90), row("Z-9", 5, 0, 5)});
  ok("run_reconciliation_matching", R"("reconciliationId":")" + id + "\"");
  // One result for the matched line and one for Z-9, which names no order, so the delete below has
  // rows to remove in both child tables.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_recon_results"), 2);
  EXPECT_EQ(json::to_string(ok("delete_aggregator_reconciliation", R"("id":")" + id + "\"")),
            R"("Reconciliation session deleted.")");
  // The three counts are added up, so a row left behind in any of the tables makes the sum differ
  // from 0.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM aggregator_recon_results) + (SELECT COUNT(*) FROM aggregator_payout_rows) "
                  "+ (SELECT COUNT(*) FROM aggregator_reconciliations)"),
            0);
  // The audit entry keeps the status, because the session's own row is gone by then.
  EXPECT_EQ(audit_details("aggregator_recon_deleted"), R"({"id":")" + id + R"(","status_at_deletion":"matched"})");
  EXPECT_EQ(refusal("delete_aggregator_reconciliation", R"("id":")" + id + "\""), "Reconciliation session not found.");
  EXPECT_EQ(refusal("get_aggregator_reconciliation", R"("id":")" + id + "\""), "Reconciliation session not found.");

  const std::string closed = create();
  // The status is set directly in the table, since the test needs only the state and not a way to
  // reach it.
  exec("UPDATE aggregator_reconciliations SET status = 'finalized' WHERE id = '" + closed + "'");
  EXPECT_EQ(refusal("delete_aggregator_reconciliation", R"("id":")" + closed + "\""),
            "Cannot delete a finalized reconciliation session. Please contact support.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_reconciliations"), 1);
}

// Two lines within a unit of their orders, one whose commission is 1.5 off,
// three naming no order of the session (cancelled, outside the dates,
// another platform's), and an order the report does not name.
class Matching : public Reconciliation {
 protected:
  // The base SetUp must come first: create and import go through the runtime it builds, and the
  // orders need its database.
  void SetUp() override {
    Reconciliation::SetUp();
    pos_order("o1", "zomato", "Z-1", "2026-03-02", 500.80, 50);
    pos_order("o2", "zomato", "Z-2", "2026-03-03", 1000, 200);
    pos_order("o3", "zomato", "Z-3", "2026-03-04", 400, 80);
    // The report's line for this order has the same 700 and 100, so nothing but the cancelled
    // status can keep the two apart. Z-5 and Z-6 likewise agree with their orders in amount and
    // commission, and fail on the date and the platform.
    pos_order("o4", "zomato", "Z-4", "2026-03-05", 700, 100, "cancelled");
    // One day after the session's last day, 31 March.
    pos_order("o5", "zomato", "Z-5", "2026-04-01", 500, 60);
    pos_order("o6", "swiggy", "Z-6", "2026-03-06", 600, 75);
    pos_order("o7", "zomato", "Z-7", "2026-03-07", 150, 45);
    id_ = create();
    import(id_, {row("Z-1", 500, 50, 450), row("Z-2", 1000, 200, 780, 18), row("Z-3", 400, 81.5, 295),
                 row("Z-4", 700, 100, 600), row("Z-5", 500, 60, 440), row("Z-6", 600, 75, 527)});
  }
  std::string id_;
};

TEST_F(Matching, AWorkedReportGivesItsResultsCountsAndTotals) {
  json::Value s = ok("run_reconciliation_matching", R"("reconciliationId":")" + id_ + "\"");
  EXPECT_EQ(text(s, "status"), "matched");
  EXPECT_EQ(number(s, "matchedCount"), 2);
  EXPECT_EQ(number(s, "mismatchCount"), 1);
  EXPECT_EQ(number(s, "missingInPosCount"), 3);
  EXPECT_EQ(number(s, "missingInPayoutCount"), 1);
  // Every line of the report counts, with or without an order: 450 + 780 + 295 + 600 + 440 + 527.
  // Sums of doubles are compared with a small tolerance.
  EXPECT_NEAR(number(s, "totalPayoutAmount"), 3092.00, 1e-9);
  // The three compared orders and the unpaid one: 500.80 + 1000 + 400 + 150. The cancelled, later
  // and other-platform orders are left out.
  EXPECT_NEAR(number(s, "totalPosAmount"), 2050.80, 1e-9);
  // The six lines' commissions: 50 + 200 + 81.5 + 100 + 60 + 75.
  EXPECT_NEAR(number(s, "totalCommissionCsv"), 566.50, 1e-9);
  // The orders' own commissions, chosen like the POS amounts: 50 + 200 + 80 + 45.
  EXPECT_NEAR(number(s, "totalCommissionExpected"), 375.00, 1e-9);
  EXPECT_EQ(audit_details("aggregator_recon_matched"),
            R"({"matched":2,"mismatch":1,"missing_in_payout":1,"missing_in_pos":3})");

  json::Value detail = ok("get_aggregator_reconciliation", R"("id":")" + id_ + "\"");
  const json::Value* results = detail.find("results");
  ASSERT_TRUE(results != nullptr && results->is_array());
  // The payout difference is the payout minus what the POS total leaves after the report's
  // commission and deductions. Z-1: 450 - (500.80 - 50) = -0.80. Z-2: 780 - (1000 - 200 - 18) =
  // -2. Z-3: 295 - (400 - 81.5) = -23.5, where the POS commission of 80 would give -25. Results
  // with one side missing carry 0.
  struct Expected {
    const char* platform_order_id;
    const char* status;
    const char* order_id;  // "null" when none
    double payout_difference;
    double amount_difference;
  } expected[] = {
      {"Z-1", "matched", "o1", -0.80, -0.80},  {"Z-2", "matched", "o2", -2.00, 0},
      {"Z-3", "mismatch", "o3", -23.50, 0},    {"Z-4", "missing_in_pos", "null", 0, 0},
      {"Z-5", "missing_in_pos", "null", 0, 0}, {"Z-6", "missing_in_pos", "null", 0, 0},
      {"Z-7", "missing_in_payout", "o7", 0, 0},
  };
  // With the sizes equal and each expected id found below, there is no room for an extra or
  // doubled result.
  ASSERT_EQ(results->as_array().size(), std::size(expected));
  for (const auto& e : expected) {
    const json::Value* found = nullptr;
    for (const auto& r : results->as_array()) {
      if (text(r, "platformOrderId") == e.platform_order_id) found = &r;
    }
    ASSERT_NE(found, nullptr) << e.platform_order_id;
    EXPECT_EQ(text(*found, "matchStatus"), e.status) << e.platform_order_id;
    EXPECT_EQ(text(*found, "orderId"), e.order_id) << e.platform_order_id;
    EXPECT_EQ(text(*found, "resolutionStatus"), "pending");
    EXPECT_NEAR(number(*found, "payoutDifference"), e.payout_difference, 1e-9) << e.platform_order_id;
    EXPECT_NEAR(number(*found, "amountDifference"), e.amount_difference, 1e-9) << e.platform_order_id;
  }
  // The commission difference of the mismatch, and what each side lacks.
  EXPECT_NEAR(number(results->as_array()[2], "commissionDifference"), 1.5, 1e-9);
  // These checks go by position, so they rely on results keeping the report's order with unpaid
  // orders last: index 3 is Z-4 and index 6 is Z-7. The side that is missing is null, not 0, which
  // keeps it apart from a real amount of zero.
  EXPECT_EQ(text(results->as_array()[3], "posOrderAmount"), "null");
  EXPECT_EQ(text(results->as_array()[6], "payoutRowId"), "null");
  EXPECT_EQ(text(results->as_array()[6], "csvOrderAmount"), "null");
}

TEST_F(Matching, ARerunMakesNewPendingResultsAndZeroesTheReviewCounts) {
  ok("run_reconciliation_matching", R"("reconciliationId":")" + id_ + "\"");
  // The id is kept to show later that the rerun replaced this result instead of updating it.
  const std::string first = with_conn([&](db::Connection& c) {
    return *c.query_one<std::string>("SELECT id FROM aggregator_recon_results WHERE platform_order_id = 'Z-3'");
  });
  ok("update_recon_result_status", R"("resultId":")" + first + R"(","input":{"resolutionStatus":"resolved"})");
  // The review count must be 1 first, or the zero after the rerun would prove nothing.
  EXPECT_EQ(count("SELECT resolved_count FROM aggregator_reconciliations"), 1);

  json::Value again = ok("run_reconciliation_matching", R"("reconciliationId":")" + id_ + "\"");
  EXPECT_EQ(number(again, "resolvedCount"), 0);
  EXPECT_EQ(number(again, "matchedCount"), 2);
  // Totals are computed afresh. Added to the first run's, they would come to 4101.60.
  EXPECT_NEAR(number(again, "totalPosAmount"), 2050.80, 1e-9);
  // Six lines and one unpaid order. It would be 14 if the first run's results had stayed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_recon_results"), 7);
  // Neither a reviewed status nor the old id may survive, so a review made before a rerun is lost
  // with its result.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_recon_results WHERE resolution_status != 'pending' OR id = '" +
                  first + "'"),
            0);

  // A session in 'matched' could be run again above, but 'in_review' closes it to matching.
  exec("UPDATE aggregator_reconciliations SET status = 'in_review'");
  EXPECT_EQ(refusal("run_reconciliation_matching", R"("reconciliationId":")" + id_ + "\""),
            "Cannot run matching on a session with status 'in_review'. Expected 'imported' or 'matched'.");
  EXPECT_EQ(refusal("run_reconciliation_matching", R"("reconciliationId":"nope")"), "Reconciliation session not found.");
}

// Two POS orders under one platform order id: the report's line is compared
// with one, and the other must still show as unpaid, not vanish.
TEST_F(Reconciliation, APosOrderSharingAnotherOnesPlatformIdIsReportedUnpaid) {
  pos_order("d1", "zomato", "Z-D", "2026-03-02", 300, 30);
  pos_order("d2", "zomato", "Z-D", "2026-03-03", 320, 32);
  const std::string id = create();
  import(id, {row("Z-D", 320, 32, 288)});
  json::Value s = ok("run_reconciliation_matching", R"("reconciliationId":")" + id + "\"");
  // The sum accepts either order as the partner of the line, so this test does not settle which
  // one is chosen. What it requires is that one is compared and the other reported.
  EXPECT_EQ(number(s, "matchedCount") + number(s, "mismatchCount"), 1);
  EXPECT_EQ(number(s, "missingInPayoutCount"), 1);
  // Both orders count, 300 + 320, whichever was compared, and likewise 30 + 32 for the commission.
  EXPECT_NEAR(number(s, "totalPosAmount"), 620, 1e-9);
  EXPECT_NEAR(number(s, "totalCommissionExpected"), 62, 1e-9);
  // DISTINCT makes sure the two results name different orders, not the same one twice.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT order_id) FROM aggregator_recon_results"), 2);
}

TEST_F(Matching, AReviewChecksItsInputFirstStampsTheTimeAndRecountsTheSession) {
  ok("run_reconciliation_matching", R"("reconciliationId":")" + id_ + "\"");
  const std::string result = with_conn([&](db::Connection& c) {
    return *c.query_one<std::string>("SELECT id FROM aggregator_recon_results WHERE platform_order_id = 'Z-3'");
  });
  // The plain Reply is returned, because refusals and successes are both checked through this
  // helper.
  auto review = [&](const std::string& result_id, const std::string& input) {
    return call("update_recon_result_status", R"("resultId":")" + result_id + R"(","input":)" + input);
  };

  // Statuses are compared with case, so "Resolved" is refused. A reason that is missing or null
  // gives the "required" answer, whereas an empty string counts as given and fails against the
  // list of reasons.
  struct Case {
    const char* input;
    const char* answer;
  } refused[] = {
      {R"({"resolutionStatus":"Resolved"})",
       "Invalid resolution_status 'Resolved'. Must be one of: pending, resolved, disputed."},
      {R"({"resolutionStatus":""})", "Invalid resolution_status ''. Must be one of: pending, resolved, disputed."},
      {R"({"resolutionStatus":"disputed"})", "dispute_reason is required when resolution_status is 'disputed'."},
      {R"({"resolutionStatus":"disputed","disputeReason":null})",
       "dispute_reason is required when resolution_status is 'disputed'."},
      {R"({"resolutionStatus":"disputed","disputeReason":""})",
       "Invalid dispute_reason ''. Must be one of: overcharged_commission, missing_order, incorrect_refund, "
       "wrong_tcs_tds, other."},
  };
  for (const auto& c : refused) {
    // The input is judged before the result is looked for.
    EXPECT_EQ(review("no-such-result", c.input).json, "\"" + std::string(c.answer) + "\"") << c.input;
  }
  // The same unknown id with valid input now reaches the lookup, which confirms the order of the
  // checks above.
  EXPECT_EQ(review("no-such-result", R"({"resolutionStatus":"resolved"})").json, R"("Recon result not found.")");

  Reply disputed = review(result, R"({"resolutionStatus":"disputed","disputeReason":"overcharged_commission",)"
                                  R"("resolutionNotes":"1.5 over"})");
  ASSERT_TRUE(disputed.ok) << disputed.json;
  json::Value d = *json::parse(disputed.json);
  // The standing clock has no fraction, and the stored time still shows its milliseconds.
  EXPECT_EQ(text(d, "resolvedAt"), "2026-03-14 19:05:07.000");
  EXPECT_EQ(text(d, "resolvedBy"), kOwnerId);
  EXPECT_EQ(text(d, "resolutionNotes"), "1.5 over");
  // Two counts in one number: tens for disputed, units for resolved. 10 means one disputed and
  // none resolved. The session has seven results, so the units cannot spill over.
  EXPECT_EQ(count("SELECT disputed_count * 10 + resolved_count FROM aggregator_reconciliations"), 10);
  // The note was sent with the review but is not among the audited details.
  EXPECT_EQ(audit_details("aggregator_recon_result_updated"),
            R"({"dispute_reason":"overcharged_commission","resolution_status":"disputed","result_id":")" + result +
                R"("})");

  // Back to pending by the manager: reason, note and time cleared, the reviewer named.
  const std::string manager = session_for(kManagerId);
  Reply reopened = call("update_recon_result_status",
                        R"("resultId":")" + result + R"(","input":{"resolutionStatus":"pending"})", manager);
  ASSERT_TRUE(reopened.ok) << reopened.json;
  json::Value p = *json::parse(reopened.json);
  // Three JSON nulls joined. A field missing from the reply would show as "(absent)" instead.
  EXPECT_EQ(text(p, "disputeReason") + text(p, "resolutionNotes") + text(p, "resolvedAt"), "nullnullnull");
  // Reopening also counts as a review, so resolvedBy names the manager although nothing is
  // resolved.
  EXPECT_EQ(text(p, "resolvedBy"), kManagerId);
  // The disputed count falls back to 0, so moving a result away from a status also takes it out of
  // that count.
  EXPECT_EQ(count("SELECT disputed_count * 10 + resolved_count FROM aggregator_reconciliations"), 0);

  // Resolved twice: counted once, a reason stored unchecked, the time refreshed.
  ASSERT_TRUE(review(result, R"({"resolutionStatus":"resolved","disputeReason":"whatever"})").ok);
  // 19:05:07.000 plus 1.25 seconds gives the 19:05:08.250 expected below, so keeping the first
  // review's time would fail.
  now_ += std::chrono::milliseconds(1250);
  Reply twice = review(result, R"({"resolutionStatus":"resolved"})");
  ASSERT_TRUE(twice.ok) << twice.json;
  EXPECT_EQ(text(*json::parse(twice.json), "resolvedAt"), "2026-03-14 19:05:08.250");
  // Still one after two reviews with the same status. A count raised by each call would give 2.
  EXPECT_EQ(count("SELECT disputed_count * 10 + resolved_count FROM aggregator_reconciliations"), 1);
  // The second review sent no reason, so its entry holds null and not the "whatever" of the first.
  EXPECT_EQ(audit_details("aggregator_recon_result_updated"),
            R"({"dispute_reason":null,"resolution_status":"resolved","result_id":")" + result + R"("})");
}

}  // namespace
}  // namespace tavolyn::aggregator
