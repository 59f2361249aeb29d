// The link's settings, the URL rule, the four requests to the warehouse
// system with every failure text, and the cursor and sync-log commands,
// through the command table against a stand-in warehouse on loopback.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <future>
#include <thread>

#include "bar_transfer_fixture.hpp"
#include "commands/bar_transfer/bar_transfer.hpp"
#include "commands/bar_transfer/warehouse_api.hpp"
#include "crypto/secrets.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"

namespace tavolyn::testing {
namespace {

namespace http = boost::beast::http;
using bar_transfer::WarehouseLink;

TEST(BarApiUrlRule, HttpsAnywhereAndHttpOnlyToThisMachine) {
  const std::string kHttps = "API URL must use HTTPS for security. HTTP is only allowed for localhost.";
  const std::string kStart = "API URL must start with https://";
  struct Case {
    std::string url;
    std::string refusal;  // empty: allowed
  } cases[] = {
      {"https://wh.example/api.php", ""},
      {"HTTPS://WH.EXAMPLE/api", ""},
      {"https://", ""},
      {"http://localhost", ""},
      {"http://localhost:8080/api/transfers.php?x=1", ""},
      {"HTTP://LocalHost:9/", ""},
      {"http://127.0.0.1:3000/", ""},
      {"http://localhost.example.com/api", kHttps},
      {"http://127.0.0.1.example.com/", kHttps},
      {"http://localhost@evil.example/", kHttps},
      {"http://localhost:80x/", kHttps},
      {"http://wh.example/api", kHttps},
      {" https://wh.example", kStart},
      {"ftp://wh.example", kStart},
      {"wh.example", kStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = bar_transfer::validate_bar_api_url(c.url);
    if (c.refusal.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      // A fatal assertion leaves the whole test and not just this round of the loop, so the cases
      // after a wrongly allowed URL do not run.
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
}

class BarTransferConfigTest : public BarTransferTest {};

// Follows one key through its life: the seeded row without a key, a save, the stored column,
// decryption, an update with no fields, and clearing. The steps build on each other, since later
// answers still expect the URL and the loc_x location saved at the start.
TEST_F(BarTransferConfigTest, TheKeyIsStoredEncryptedAndNeverAnswered) {
  auto seeded = ok("get_bar_transfer_config");
  EXPECT_NE(seeded.find(R"("id":"default","apiUrl":"","barLocationId":"loc_bar","lastSyncedTransferId":0,"lastSyncAt":null)"),
            std::string::npos)
      << seeded;
  EXPECT_NE(seeded.find(R"("hasApiKey":false,"apiKeyUnreadable":false})"), std::string::npos) << seeded;

  auto saved = ok("update_bar_transfer_config",
                  R"("input":{"apiUrl":"https://wh.example/api.php","apiKey":"sekrit-42","barLocationId":"loc_x"})");
  EXPECT_EQ(saved.find("sekrit"), std::string::npos) << saved;
  // The closing quote matters. The answer does contain apiKeyUnreadable, so a search for apiKey
  // alone would match that field; with the quote only a field named exactly apiKey is caught.
  // hasApiKey escapes because its A is upper case.
  EXPECT_EQ(saved.find("apiKey\""), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("apiUrl":"https://wh.example/api.php","barLocationId":"loc_x")"), std::string::npos);
  EXPECT_NE(saved.find(R"("updatedAt":"2025-03-14 20:00:00","hasApiKey":true,"apiKeyUnreadable":false})"), std::string::npos) << saved;

  // Reads the column itself, because the command's answer cannot show how the key is kept. Three
  // things are checked: the column differs from the typed key, holds no part of it in clear, and
  // decrypts back to it.
  const std::string stored = text("SELECT api_key FROM bar_transfer_config");
  EXPECT_NE(stored, "sekrit-42");
  EXPECT_EQ(stored.find("sekrit"), std::string::npos);
  EXPECT_EQ(bar_transfer::decrypt_bar_api_key(&keys_, stored), "sekrit-42");
  // A key that was never encrypted is handed on as it is.
  EXPECT_EQ(bar_transfer::decrypt_bar_api_key(&keys_, "plain-old-key"), "plain-old-key");
  // With no key custody at all the stored text comes back unchanged instead of an error, so a
  // caller gets the sealed form here and not the typed key.
  EXPECT_EQ(bar_transfer::decrypt_bar_api_key(nullptr, stored), stored);

  // Nothing given: only updated_at moves; '' clears the key without the URL rule.
  advance(std::chrono::seconds(5));
  auto touched = ok("update_bar_transfer_config", R"("input":{})");
  EXPECT_NE(touched.find(R"("apiUrl":"https://wh.example/api.php")"), std::string::npos);
  EXPECT_NE(touched.find(R"("updatedAt":"2025-03-14 20:00:05","hasApiKey":true,"apiKeyUnreadable":false})"), std::string::npos) << touched;
  auto cleared = ok("update_bar_transfer_config", R"("input":{"apiKey":"","apiUrl":""})");
  EXPECT_NE(cleared.find(R"("apiUrl":"","barLocationId":"loc_x")"), std::string::npos) << cleared;
  EXPECT_NE(cleared.find(R"("hasApiKey":false,"apiKeyUnreadable":false})"), std::string::npos);
}

// A key sealed on another machine (a restored backup) reads as set yet
// cannot be used here, and the panel says so; a plain key an older release
// kept is used as it is.
TEST_F(BarTransferConfigTest, AKeyThisMachineCannotReadIsSaidSo) {
  // A fixed key of equal bytes, unrelated to the data key the fixture set up, plays the other
  // machine.
  crypto::Key other{};
  other.fill(5);
  struct Case {
    const char* what;
    std::string stored;
    bool unreadable;
  } cases[] = {
      {"sealed on another machine", *crypto::encrypt_secret(other, "sekrit"), true},
      {"sealed here", *crypto::encrypt_secret(*keys_.current_data_key(), "sekrit"), false},
      {"plain, as an older release kept it", "plain-old-key", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written straight into the table, because the update command would seal the value with this
    // machine's key and the first and third cases could not arise.
    exec("UPDATE bar_transfer_config SET api_key = '" + c.stored + "'");
    auto read = ok("get_bar_transfer_config");
    // hasApiKey is true in all three cases, even when the key cannot be decrypted: it tells
    // whether something is stored, and only the second flag tells whether it can be used. The
    // search text spans both fields, so it also depends on their order in the answer.
    EXPECT_NE(read.find(std::string(R"("hasApiKey":true,"apiKeyUnreadable":)") + (c.unreadable ? "true" : "false")),
              std::string::npos)
        << read;
  }
}

// An update is refused as a whole. The first case sends a valid key beside a bad URL, and the key
// must not be stored either. Refusals come from three places: the URL rule, the permission check
// and the session check.
TEST_F(BarTransferConfigTest, RefusalsWriteNothing) {
  // The three columns are joined with a separator so that a value moving from one to the next
  // would still change the text. Including updated_at means that a write touching only the time
  // stamp is noticed too.
  const std::string before = text("SELECT api_url || '|' || api_key || '|' || updated_at FROM bar_transfer_config");
  struct Case {
    std::string args;
    std::optional<std::string> token;
    std::string error;
  } cases[] = {
      {R"("input":{"apiUrl":"http://localhost.example.com/x","apiKey":"k"})", std::nullopt,
       "API URL must use HTTPS for security. HTTP is only allowed for localhost."},
      {R"("input":{"apiUrl":" https://wh.example"})", std::nullopt, "API URL must start with https://"},
      {R"("input":{"apiKey":"k"})", session_for(kWaiterId), "Permission denied: inventory:adjust permission required"},
      {R"("input":{"apiKey":"k"})", "no-such-session", "Invalid or expired session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = call("update_bar_transfer_config", c.args, c.token);
    EXPECT_FALSE(r.ok);
    // The error comes back as a JSON string, hence the quotes put around the expected text.
    EXPECT_EQ(r.json, "\"" + c.error + "\"");
  }
  EXPECT_EQ(text("SELECT api_url || '|' || api_key || '|' || updated_at FROM bar_transfer_config"), before);

  // Without a data key a key cannot be stored.
  ctx_.services.keys = nullptr;
  // Clearing the pointer in ctx_ alone would change nothing for a runtime that already exists, and
  // the update would still find the keys.
  runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
  auto r = call("update_bar_transfer_config", R"("input":{"apiKey":"k"})");
  EXPECT_EQ(r.json, R"("Encryption not initialized")");
  EXPECT_EQ(text("SELECT api_url || '|' || api_key || '|' || updated_at FROM bar_transfer_config"), before);
}

// ---- the requests -----------------------------------------------------------

std::string closed_port_url() {
  // A port without a listener makes the connection fail at once, which the probe reports
  // differently from a server that stays silent until the time limit.
  return "http://127.0.0.1:" + std::to_string(tavolyn::testing::unused_port()) + "/api";
}

TEST(WarehouseApi, RequestsCarryTheirQueryTheKeyAndTheirTimeOut) {
  StandInWarehouse wh;
  // Once an answer function is set it takes every request and the stored pages are no longer
  // looked at. The probe and the transfer list both fall through to the last answer, as neither
  // carries an action.
  wh.answer_with([](const StandInWarehouse::Request& req) {
    const std::string target(req.target());
    if (target.find("action=summary") != std::string::npos) {
      // The two dates are left out and an unknown field is added: the missing dates decode as
      // empty optionals, and the extra field is ignored.
      return LoopbackHttpServer::answer(200, R"({"success":true,"total_transfers":12,"max_id":140,"extra":[1]})");
    }
    if (target.find("cursor_for_date") != std::string::npos) {
      // An array in place of an object is accepted too, its values taken in field order: true
      // becomes success and 77 becomes cursor_id.
      return LoopbackHttpServer::answer(200, R"([true, 77])");
    }
    return LoopbackHttpServer::answer(200, R"({"success":true,"transfers":[],"has_more":true,"last_id":0})");
  });
  // The trailing slash is deliberate input. The query is appended to the URL as configured, so the
  // slash stays in the path in front of the question mark.
  const WarehouseLink link{wh.url() + "/", "key-9"};
  const auto& client = net::system_http_client();
  ASSERT_TRUE(bar_transfer::probe_warehouse(client, link).ok());
  auto summary = bar_transfer::fetch_transfer_summary(client, link);
  ASSERT_TRUE(summary.ok()) << summary.error();
  EXPECT_EQ(summary->total_transfers, 12);
  EXPECT_FALSE(summary->oldest_date.has_value());
  EXPECT_EQ(summary->max_id, 140);
  // The blank, ampersand and equals sign must arrive percent-encoded. Left raw, the ampersand
  // would end the date early and b=c would become a parameter of its own.
  auto cursor = bar_transfer::fetch_cursor_for_date(client, link, "2024-03-05 a&b=c");
  ASSERT_TRUE(cursor.ok()) << cursor.error();
  EXPECT_EQ(cursor->cursor_id, 77);
  auto page = bar_transfer::fetch_transfer_page(client, link, 130);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_TRUE(page->has_more);

  const std::vector<std::string> expected = {
      "/api/bar_transfers.php/?limit=1", "/api/bar_transfers.php/?action=summary",
      "/api/bar_transfers.php/?action=cursor_for_date&date=2024-03-05%20a%26b%3Dc",
      "/api/bar_transfers.php/?since_id=130&limit=50"};
  EXPECT_EQ(wh.targets(), expected);
  for (const auto& req : wh.requests()) {
    EXPECT_EQ(req.method(), http::verb::get);
    EXPECT_EQ(req["X-API-Key"], "key-9");
  }

  // The time limit is set on the client and never reaches a server, so an in-process client that
  // keeps the request objects is needed to see it: 30 seconds for a page of transfers, 10 for the
  // probe.
  net::LoopbackHttpClient recorder([](const net::HttpRequest&) -> Result<net::HttpResponse> {
    return net::HttpResponse{200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})", {}};
  });
  const WarehouseLink queried{"https://wh.example/api?outlet=3", "k"};
  (void)bar_transfer::fetch_transfer_page(recorder, queried, 0);
  (void)bar_transfer::probe_warehouse(recorder, queried);
  ASSERT_EQ(recorder.requests().size(), 2u);
  EXPECT_EQ(recorder.requests()[0].url, "https://wh.example/api?outlet=3?since_id=0&limit=50");
  EXPECT_EQ(recorder.requests()[0].timeout, std::chrono::seconds(30));
  EXPECT_EQ(recorder.requests()[1].timeout, std::chrono::seconds(10));
}

TEST(WarehouseApi, EveryFailureHasItsTextForTheProbeAndForTheOthers) {
  StandInWarehouse wh;
  // The probe and the transfer list word some failures differently, so each case holds both texts.
  // The 401 case has a perfectly good body, which shows that the status is judged first. The JSON
  // cases cover a body that is no JSON, text after the closing brace, a repeated field and a
  // missing last_id.
  struct Case {
    unsigned status;
    std::string body;
    std::string probe_error, other_error;  // other: the transfer list's
  } cases[] = {
      {401, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})",
       "Server returned HTTP 401 Unauthorized. Check your API key and URL.", "API returned HTTP 401 Unauthorized"},
      {799, "", "Server returned HTTP 799 <unknown status code>. Check your API key and URL.",
       "API returned HTTP 799 <unknown status code>"},
      {200, R"({"success":false,"transfers":[],"has_more":false,"last_id":0})",
       "API returned success=false. Check credentials.", "API returned success=false"},
      {200, "<html>oops</html>", "Invalid JSON response: ", "Invalid JSON response: "},
      {200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0} x)", "Invalid JSON response: ",
       "Invalid JSON response: "},
      {200, R"({"success":true,"success":true,"transfers":[],"has_more":false,"last_id":0})",
       "Invalid JSON response: ", "Invalid JSON response: "},
      {200, R"({"success":true,"transfers":[],"has_more":false})", "Invalid JSON response: ", "Invalid JSON response: "},
  };
  // Malformed lines fail the whole answer, the probe's included.
  const std::string bad_lines[] = {
      R"({"item_id":1,"item_name":null,"item_size":750,"item_mrp":1,"item_qty":1,"item_value":1})",
      R"({"item_id":1,"item_name":"Rum","item_size":750,"item_mrp":1,"item_qty":2.0,"item_value":1})",
      R"({"item_id":1,"item_name":"Rum","item_size":750,"item_mrp":1,"item_qty":"2","item_value":1})",
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& line : bad_lines) {
    // The broken line sits inside an otherwise valid page, so the line alone causes the failure: a
    // null name, a quantity written 2.0, and a quantity sent as a string. Quantities must be
    // whole-number tokens.
    all.push_back({200, transfer_page({transfer(1, {line})}, false, 1), "Invalid JSON response: ",
                   "Invalid JSON response: "});
  }
  const WarehouseLink link{wh.url(), "k"};
  for (const auto& c : all) {
    SCOPED_TRACE(c.body);
    // The lambda refers to the loop's case by reference. That holds because both requests finish
    // within the round and the answer is replaced before the next request goes out.
    wh.answer_with([&](const StandInWarehouse::Request&) { return LoopbackHttpServer::answer(c.status, c.body); });
    auto probe = bar_transfer::probe_warehouse(net::system_http_client(), link);
    ASSERT_FALSE(probe.ok());
    // A search backwards from position 0 can match only at the start, so this is a prefix test. It
    // lets the decoder's own detail follow "Invalid JSON response: " without fixing its wording
    // here.
    EXPECT_EQ(probe.error().rfind(c.probe_error, 0), 0u) << probe.error();
    auto page = bar_transfer::fetch_transfer_page(net::system_http_client(), link, 0);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.error().rfind(c.other_error, 0), 0u) << page.error();
  }

  // An item without barcode and brand, and a price sent as a whole number, decode.
  wh.answer_with([](const StandInWarehouse::Request&) {
    return LoopbackHttpServer::answer(
        200, transfer_page({transfer(4, {R"({"item_id":9,"item_name":"Gin","item_size":750,"item_mrp":450,"item_qty":2,"item_value":900})"})},
                           false, 4));
  });
  auto page = bar_transfer::fetch_transfer_page(net::system_http_client(), link, 0);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_DOUBLE_EQ(page->transfers[0].items[0].item_mrp, 450.0);
  EXPECT_FALSE(page->transfers[0].items[0].brand_name.has_value());

  // Nobody listening, or a time-out, before any answer.
  const WarehouseLink closed{closed_port_url(), "k"};
  auto refused = bar_transfer::probe_warehouse(net::system_http_client(), closed);
  ASSERT_FALSE(refused.ok());
  // For a refused connection the probe puts its own advice first and the transport's message in
  // brackets after it, which is why the last character is checked below. The transfer list gives
  // the same message behind a general prefix.
  EXPECT_EQ(refused.error().rfind("Connection refused. Is the server running? (Couldn't connect", 0), 0u)
      << refused.error();
  EXPECT_EQ(refused.error().back(), ')');
  auto refused_page = bar_transfer::fetch_transfer_page(net::system_http_client(), closed, 0);
  EXPECT_EQ(refused_page.error().rfind("HTTP request failed: Couldn't connect", 0), 0u) << refused_page.error();
  // This client fails without any network, using the time limit it was handed: 10 seconds shows as
  // 10000 ms. The probe replaces that text with its own, while the summary passes it on behind the
  // general prefix.
  net::LoopbackHttpClient silent([](const net::HttpRequest& r) -> Result<net::HttpResponse> {
    return err("Request timed out after " + std::to_string(r.timeout.count()) + " ms");
  });
  EXPECT_EQ(bar_transfer::probe_warehouse(silent, link).error(), "Connection timed out (10s). Check the API URL.");
  EXPECT_EQ(bar_transfer::fetch_transfer_summary(silent, link).error(),
            "HTTP request failed: Request timed out after 10000 ms");
  // Only a time-out before the status counts as no answer; one in the body is an unreadable answer.
  net::LoopbackHttpClient cut_short([](const net::HttpRequest& r) -> Result<net::HttpResponse> {
    // This error differs from the previous client's only in its tail, so telling the two apart
    // rests on that wording. Changing the message in the HTTP client would change which text the
    // user sees.
    return err("Request timed out after " + std::to_string(r.timeout.count()) + " ms while reading the answer");
  });
  EXPECT_EQ(bar_transfer::probe_warehouse(cut_short, link).error(),
            "Invalid JSON response: Request timed out after 10000 ms while reading the answer");
  EXPECT_EQ(bar_transfer::fetch_transfer_page(cut_short, link, 0).error(),
            "Invalid JSON response: Request timed out after 30000 ms while reading the answer");
  // This address satisfies the URL rule but has no host, so it fails in the transport. It is
  // neither a refusal nor a time-out, and the probe falls back to the general prefix.
  auto bare = bar_transfer::probe_warehouse(net::system_http_client(), {"https://", "k"});
  EXPECT_EQ(bare.error().rfind("HTTP request failed: ", 0), 0u) << bare.error();
}

class BarTransferRequestsTest : public BarTransferTest {};

// Each step repairs one setting and uncovers the next check: missing URL, then missing key, then
// the URL rule. The http address is already in place when the missing key is reported, so the rule
// comes last. The waiter gets the permission text while the settings are still bad, so permission
// is checked ahead of the rule.
TEST_F(BarTransferRequestsTest, TheThreeRequestCommandsCheckTheSettingsFirst) {
  const char* commands[] = {"test_bar_transfer_connection", "get_bar_transfer_summary",
                            "get_bar_transfer_cursor_for_date"};
  auto args = [](std::string_view name) {
    return name == "get_bar_transfer_cursor_for_date" ? std::string(R"("date":"2024-03-05")") : std::string();
  };
  for (const char* name : commands) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(name, args(name)).json, R"("API URL is not configured")");
    exec("UPDATE bar_transfer_config SET api_url = 'http://wh.example/api', api_key = ''");
    EXPECT_EQ(call(name, args(name)).json, R"("API key is not configured")");
    exec("UPDATE bar_transfer_config SET api_key = 'k'");
    EXPECT_EQ(call(name, args(name)).json,
              R"("API URL must use HTTPS for security. HTTP is only allowed for localhost.")");
    EXPECT_EQ(call(name, args(name), session_for(kWaiterId)).json,
              R"("Permission denied: inventory:adjust permission required")");
    // Puts the row back to blank, since the next command in the loop expects to begin with the
    // missing URL.
    exec("UPDATE bar_transfer_config SET api_url = '', api_key = ''");
  }
  EXPECT_TRUE(warehouse_.requests().empty());
}

TEST_F(BarTransferRequestsTest, AnswersComeBackThroughTheCommandsWithTheDecryptedKey) {
  // Saved through the command, so the column holds the sealed key. The header check further down
  // therefore proves that the key was decrypted before it was sent.
  ok("update_bar_transfer_config", R"("input":{"apiUrl":")" + warehouse_.url() + R"(","apiKey":"real-key"})");
  warehouse_.answer_with([](const StandInWarehouse::Request& req) {
    const std::string target(req.target());
    if (target.find("action=summary") != std::string::npos) {
      return LoopbackHttpServer::answer(
          200, R"({"success":true,"total_transfers":3,"oldest_date":"2024-01-02","newest_date":"2024-03-09","max_id":41})");
    }
    if (target.find("cursor_for_date") != std::string::npos) {
      return LoopbackHttpServer::answer(200, R"({"success":true,"cursor_id":17})");
    }
    return LoopbackHttpServer::answer(200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})");
  });
  // Compared again after the three requests: asking the warehouse must neither touch the time
  // stamp nor rewrite the stored key.
  const std::string before = text("SELECT updated_at || api_key FROM bar_transfer_config");
  EXPECT_EQ(ok("test_bar_transfer_connection"), R"("Connection successful")");
  EXPECT_EQ(ok("get_bar_transfer_summary"),
            R"({"totalTransfers":3,"oldestDate":"2024-01-02","newestDate":"2024-03-09","maxId":41})");
  EXPECT_EQ(ok("get_bar_transfer_cursor_for_date", R"("date":"2024-03-05")"), "17");
  for (const auto& req : warehouse_.requests()) EXPECT_EQ(req["X-API-Key"], "real-key");
  EXPECT_EQ(text("SELECT updated_at || api_key FROM bar_transfer_config"), before);

  warehouse_.answer_with([](const StandInWarehouse::Request&) {
    // The body has the fields of both the summary and the transfer list, so either decoder accepts
    // it and the success flag alone causes the failure.
    return LoopbackHttpServer::answer(200, R"({"success":false,"total_transfers":0,"max_id":0,"transfers":[],"has_more":false,"last_id":0})");
  });
  EXPECT_EQ(call("test_bar_transfer_connection").json, R"("API returned success=false. Check credentials.")");
  EXPECT_EQ(call("get_bar_transfer_summary").json, R"("API returned success=false")");
}

TEST_F(BarTransferRequestsTest, NoLockIsHeldWhileTheWarehouseIsAsked) {
  link_to_warehouse();
  std::promise<void> release;
  // A shared future can be copied, which the std::function holding the answer requires; a plain
  // future could only be moved.
  std::shared_future<void> released = release.get_future().share();
  warehouse_.answer_with([released](const StandInWarehouse::Request&) {
    // The wait is bounded so that a failed assertion below cannot hang the test: leaving early
    // destroys the async future first, and that blocks until this answer has been given.
    released.wait_for(tavolyn::testing::kPatience);
    return LoopbackHttpServer::answer(200, R"({"success":true,"transfers":[],"has_more":false,"last_id":0})");
  });
  // The async policy is required. A deferred call would not start until get(), and no request
  // would ever go out.
  auto asking = std::async(std::launch::async, [&] { return call("test_bar_transfer_connection"); });
  // Wait until the request is out, then write while it is.
  tavolyn::testing::eventually([&] { return !warehouse_.requests().empty(); });
  ASSERT_EQ(warehouse_.requests().size(), 1u);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(call("set_bar_transfer_cursor", R"("input":{"cursorId":5})").json, "null");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // A wait of zero only looks at the state: the first command is still unfinished, so the write
  // really happened during the request and not after it.
  EXPECT_EQ(asking.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(asking.get().json, R"("Connection successful")");
}

// ---- cursor and logs ----------------------------------------------------------

class BarTransferCursorTest : public BarTransferTest {
 protected:
  // The row id is built from the transfer number, so two calls with the same number give the same
  // id.
  void log(std::int64_t transfer, const std::string& status, const std::string& synced_at, int items = 1) {
    exec("INSERT INTO bar_transfer_sync_log (id, php_transfer_id, transfer_date, items_processed, items_skipped, "
         "status, synced_at) VALUES ('log-" + std::to_string(transfer) + "', " + std::to_string(transfer) +
         ", '2025-03-01', " + std::to_string(items) + ", 0, '" + status + "', '" + synced_at + "')");
  }
};

// The failed transfers are 120 and 135. The oldest decides, and 120 - 1 = 119 makes 120 the next
// one due, replacing the 900 set by hand. Both failed rows are deleted and the completed 125
// stays, so a second reset finds nothing to retry.
TEST_F(BarTransferCursorTest, ResetGoesBackBeforeTheOldestFailedTransfer) {
  log(120, "failed", "2025-03-10 10:00:00");
  log(135, "failed", "2025-03-11 10:00:00");
  log(125, "completed", "2025-03-10 11:00:00");
  EXPECT_EQ(ok("set_bar_transfer_cursor", R"("input":{"cursorId":900})"), "null");
  EXPECT_EQ(count("SELECT last_synced_transfer_id FROM bar_transfer_config"), 900);
  EXPECT_EQ(ok("reset_bar_transfer_sync_cursor"), "119");
  EXPECT_EQ(count("SELECT last_synced_transfer_id FROM bar_transfer_config"), 119);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_sync_log WHERE status = 'failed'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM bar_transfer_sync_log"), 1);
  EXPECT_EQ(call("reset_bar_transfer_sync_cursor").json, R"("No failed transfers to retry")");
  EXPECT_EQ(call("set_bar_transfer_cursor", R"("input":{"cursorId":1.5})").ok, false);
  EXPECT_EQ(call("set_bar_transfer_cursor", R"("input":{"cursorId":5})", session_for(kWaiterId)).json,
            R"("Permission denied: inventory:adjust permission required")");
  // Setting the cursor leaves the sync's rate limit alone.
  EXPECT_TRUE(text("SELECT COALESCE(last_sync_at, 'none') FROM bar_transfer_config") == "none");
}

TEST_F(BarTransferCursorTest, LogsNewestFirstWithTheirLimit) {
  // 55 rows are more than the default limit of 50, so a default that was not applied would show.
  // Every tenth is a failed one, and the list returns both kinds.
  for (int i = 1; i <= 55; ++i) {
    log(i, i % 10 == 0 ? "failed" : "completed", "2025-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i % 28 + 1) +
                                                     " 10:" + (i < 10 ? "0" : "") + std::to_string(i) + ":00");
  }
  auto parsed_logs = [&](const std::string& args) {
    return parsed<std::vector<models::BarTransferSyncLog>>(ok("get_bar_transfer_sync_logs", args));
  };
  auto all_default = parsed_logs("");
  EXPECT_EQ(all_default.size(), 50u);
  for (std::size_t i = 1; i < all_default.size(); ++i) EXPECT_GE(all_default[i - 1].synced_at, all_default[i].synced_at);
  EXPECT_EQ(parsed_logs(R"("limit":5)").size(), 5u);
  EXPECT_TRUE(parsed_logs(R"("limit":0)").empty());
  // A negative limit means no limit, giving all 55 rows, while 0 really means none.
  EXPECT_EQ(parsed_logs(R"("limit":-1)").size(), 55u);
  // Reading the log is open to the waiter, who is refused when setting the cursor.
  EXPECT_EQ(call("get_bar_transfer_sync_logs", "", session_for(kWaiterId)).ok, true);
}

TEST_F(BarTransferCursorTest, TheItemsOfATransferCarryTheirValue) {
  liquor("stk-rum", "Rum", "750", 0);
  liquor("stk-gin", "Gin", "1000", 0);
  map_item(501, "stk-rum");
  // Transfer 77 is found by the reference PHP-T77 together with the type bar_transfer. The third
  // movement has the same reference but is a purchase, so it must stay out of the answer.
  exec("INSERT INTO stock_movements (id, stock_item_id, movement_type, quantity, unit_cost, reference_type, "
       "reference_id, location_id, notes, created_at) VALUES ('mv-1', 'stk-rum', 'stock_in', 12, 850, 'bar_transfer', "
       "'PHP-T77', 'loc_bar', 'Rum (Transfer #77)', '2025-03-14 10:00:00'), ('mv-2', 'stk-gin', 'stock_in', 2, NULL, "
       "'bar_transfer', 'PHP-T77', 'loc_bar', NULL, '2025-03-14 10:00:00'), ('mv-3', 'stk-gin', 'stock_in', 5, 1, "
       "'purchase', 'PHP-T77', 'loc_bar', NULL, '2025-03-14 10:00:00')");
  // The value is quantity times unit cost, 12 x 850 = 10200, and a missing cost counts as 0. Rum
  // has a mapping and so shows the warehouse's name for it; Gin has none and shows null. One piece
  // of the expected text uses the j delimiter because its note ends in a bracket and a quote,
  // which would close an ordinary raw string.
  EXPECT_EQ(ok("get_bar_transfer_sync_log_items", R"("phpTransferId":77)"),
            R"([{"id":"mv-2","stockItemId":"stk-gin","stockItemName":"Gin","phpItemName":null,"itemSizeMl":1000,)"
            R"("quantity":2.0,"unit":"bottle","unitCost":0.0,"totalValue":0.0,"notes":null,"createdAt":"2025-03-14 10:00:00"},)"
            R"({"id":"mv-1","stockItemId":"stk-rum","stockItemName":"Rum","phpItemName":"Item 501","itemSizeMl":750,)"
            R"j("quantity":12.0,"unit":"bottle","unitCost":850.0,"totalValue":10200.0,"notes":"Rum (Transfer #77)",)j"
            R"("createdAt":"2025-03-14 10:00:00"}])");
  // A transfer without movements gives an empty list, not an error.
  EXPECT_EQ(ok("get_bar_transfer_sync_log_items", R"("phpTransferId":78)"), "[]");
}

}  // namespace
}  // namespace tavolyn::testing
