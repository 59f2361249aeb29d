// The delivery platforms' webhooks over a real socket: what is logged, who
// is refused before the body is read for its meaning, and the status and
// rider news applied end to end, up to the windows' event stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <boost/beast/websocket.hpp>

#include "crypto/credential_store.hpp"
#include "keys/keys.hpp"
#include "crypto/secrets.hpp"
#include "json/json.hpp"
#include "orders/host_harness.hpp"
#include "sync/messages/kitchen_events.hpp"
#include "sync/messages/utc_time.hpp"
#include "testing/log_capture.hpp"
#include "testing/query_plans.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

// Drives the Zomato and UrbanPiper webhook routes with real HTTP requests and judges them by three
// traces: the answer, the rows left in the database, and the events the recording outbox caught.
// Every test starts from the same seed, one stored Zomato order tied to a local order with a
// kitchen ticket, and both platforms enabled with encrypted credentials. Requests are signed with
// the same secrets that the seed stores, so a test that wants a refusal changes either the stored
// row or the signature. The expectations also pin an order of checks: size and flood limits, the
// log row, the event header, the configuration, the signature, and then the meaning of the body.
constexpr const char* kZomatoSecret = "whsec-zomato";
constexpr const char* kUrbanPiperSecret = "whsec-urbanpiper";

// Fails every lookup, so the key custody built on it has to get its data key from the connection
// and directory handed to init_encryption_key. The tests therefore leave the machine's own
// credential store out of play.
class NoKeychain final : public crypto::CredentialStore {
 public:
  Result<std::unique_ptr<crypto::CredentialEntry>> open_entry(std::string_view, std::string_view) override {
    return err("no credential store here");
  }
};

// Writes the HMAC-SHA256 of the body as 64 lower-case hex digits, high half of each byte first:
// 0xAF becomes "af". The digest covers the exact bytes, so even one more space in the JSON gives a
// different signature.
std::string hex_digest(std::string_view secret, std::string_view body) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : crypto::hmac_sha256(secret, body)) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// The cast to unsigned char matters because std::toupper is undefined for negative values, which a
// plain char may hold.
std::string upper(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

using Headers = std::vector<std::pair<std::string, std::string>>;

class WebhookRoutes : public WebServerTest {
 protected:
  // The order of steps counts: the base SetUp has to come first because the database and state_
  // are used here, and the data key must exist before configure encrypts anything with it.
  void SetUp() override {
    WebServerTest::SetUp();
    with_conn([&](db::Connection& c) { keys_.init_encryption_key(c, test_db_->dir.path()); });
    // The routes get the very custody that sealed the credentials below; with another key they
    // could not open the stored columns.
    state_->services.keys = &keys_;
    configure("zomato", 1, "KEY-Z", kZomatoSecret);
    configure("urbanpiper", 1, "KEY-U", kUrbanPiperSecret);
    // The local order has one line and a kitchen ticket in preparation, and Z-77 is linked to it.
    // A cancellation from the platform can so be followed through the platform row, the order and
    // the ticket.
    insert_order("o-1", "delivery");
    insert_line("o-1", "l-1", 250, 5);
    insert_kot("o-1", "k-1", "preparing", {"l-1"});
    exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status, created_at, updated_at) "
         "VALUES ('ag-z', 'o-1', 'zomato', 'Z-77', 'accepted', '2025-03-14T09:00:00+00:00', "
         "'2025-03-14T09:00:00+00:00')");
    // Of the two items in kZomatoOrder just z-pn gets a mapping; z-new stays without one, which
    // the booking test relies on for its warning.
    exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, created_at, "
         "updated_at) VALUES ('map-pn', 'zomato', 'z-pn', 'm-paneer', 'x', 'x')");
  }

  // One platform's row; nullptr leaves a column NULL.
  void configure(const std::string& platform, int enabled, const char* api_key, const char* webhook_secret) {
    // The key is taken without a check, so this may be called only after init_encryption_key has
    // run.
    auto key = *keys_.current_data_key();
    auto sealed = [&](const char* v) -> std::optional<std::string> {
      // A null pointer and an empty string are kept apart: null gives a NULL column, while "" is
      // encrypted like any other text and gives a column that is filled but opens to nothing.
      if (v == nullptr) return std::nullopt;
      return *crypto::encrypt_secret(key, v);
    };
    // Removing the old row first lets a test call this again and again for one platform; the
    // platform name also serves as the row's id.
    exec("DELETE FROM aggregator_configs WHERE platform = '" + platform + "'");
    with_conn([&](db::Connection& c) {
      auto r = c.execute(
          "INSERT INTO aggregator_configs (id, platform, enabled, api_key, webhook_secret) VALUES (?1, ?1, ?2, ?3, ?4)",
          platform, enabled, sealed(api_key), sealed(webhook_secret));
      // An ASSERT inside a lambda leaves just the lambda, so a failed insert marks the test as
      // failed but does not stop it here.
      ASSERT_TRUE(r.ok()) << r.error().text();
    });
  }

  // Without a signature argument the body is signed with kZomatoSecret, whatever secret is
  // configured at the time. The header is sent in either case, so a request with no signature at
  // all has to go through request() instead.
  HttpAnswer zomato(const std::string& body, std::optional<std::string> signature = std::nullopt) {
    Headers headers{{"Content-Type", "application/json"}};
    headers.emplace_back("X-Zomato-Signature", signature.value_or(hex_digest(kZomatoSecret, body)));
    return request("POST", "/api/webhooks/zomato", body, headers);
  }
  // The event travels in a header while the signature covers just the body; the same signed body
  // could thus be sent under another event name and still carry a matching digest.
  HttpAnswer urbanpiper(const std::string& event, const std::string& body) {
    return request("POST", "/api/webhooks/urbanpiper", body,
                   {{"Content-Type", "application/json"},
                    {"X-UPR-Event-Type", event},
                    {"X-UPR-Signature", hex_digest(kUrbanPiperSecret, body)}});
  }

  // Counts the platform's log rows whatever became of the request, which is how the tests tell a
  // refusal before logging from one after it.
  std::int64_t logged(const std::string& platform) {
    return count("SELECT COUNT(*) FROM aggregator_webhooks WHERE platform = '" + platform + "'");
  }

  // Must stay declared before keys_, which is constructed with a reference to it: members are
  // built in declaration order and destroyed in reverse.
  NoKeychain store_;
  crypto::KeyCustody keys_{store_};
};

// Names Z-77, the order the seed stores, so that the rider's details have a row to land in.
constexpr const char* kRiderAssigned =
    R"({"event_type":"rider_assigned","timestamp":"t","restaurant_id":"R-1","order_id":"Z-77","rider_name":"Ravi",)"
    R"("rider_phone":"9811111111","estimated_arrival":"10 mins"})";

// A new order whose sums agree: 2 x 200 + 1 x 60 = 460. One of its items is mapped to a local item
// and the other is not.
constexpr const char* kZomatoOrder = R"({"event_type":"order_relay","timestamp":"2025-03-14T14:44:00+05:30",)"
    R"("restaurant_id":"R-1","order_id":"ZO-9","display_order_id":"9009","payment_mode":"ONLINE",)"
    R"("total_amount":460,"items":[)"
    R"({"id":"z-pn","name":"Paneer Tikka","quantity":2,"unit_price":200,"total_price":400},)"
    R"({"id":"z-new","name":"Mystery Dish","quantity":1,"unit_price":60,"total_price":60}],)"
    R"("customer":{"name":"Asha","phone":"9845000000"},"placed_at":"2025-03-14T14:44:00+05:30"})";

// Builds the exact text of an answer that carries no order, with keys in the order the server
// writes them. The message goes in unescaped, so it must not contain quotes or backslashes.
std::string reply(bool success, const std::string& message) {
  return std::string(R"({"success":)") + (success ? "true" : "false") + R"(,"message":")" + message + R"("})";
}

// Six different gaps in the configuration must give one and the same answer, so the sender cannot
// tell which of them it met. The disabled case carries a matching signature, which shows that a
// good digest does not make up for a platform that is switched off.
TEST_F(WebhookRoutes, APlatformThatCannotProveItsRequestsIsNotConfigured) {
  struct Case {
    const char* what;
    int enabled;
    const char* api_key;
    const char* secret;
    // Defaults to true so that only the first case, which wants no configuration row at all, has
    // to mention it.
    bool row = true;
  } cases[] = {
      {"no row", 1, "KEY", "S", false},
      {"disabled, even with a valid signature", 0, "KEY", kZomatoSecret},
      {"enabled 2 is not on", 2, "KEY", kZomatoSecret},
      {"no API key", 1, nullptr, kZomatoSecret},
      {"no webhook secret", 1, "KEY", nullptr},
      {"an empty webhook secret", 1, "KEY", ""},
  };
  std::int64_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Either branch replaces what the previous case left, so the cases do not depend on each
    // other's configuration.
    if (c.row) configure("zomato", c.enabled, c.api_key, c.secret);
    else exec("DELETE FROM aggregator_configs WHERE platform = 'zomato'");
    auto answer = zomato(kRiderAssigned);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, reply(false, "Platform not configured"));
    EXPECT_EQ(answer.header("content-type"), "application/json");
    // The expected count rises with each case, from 1 to 6, so a request that went unlogged would
    // show up at its own case and not just at the end.
    EXPECT_EQ(logged("zomato"), ++rows);  // logged before anything was checked
  }
  // The rider's name is still NULL after six attempts: none of the refused requests got as far as
  // the stored order.
  EXPECT_EQ(text("SELECT COALESCE(rider_name, '-') FROM aggregator_orders WHERE id = 'ag-z'"), "-");
}

// The accepted form is exactly 64 hex digits over the body as received. The cases go wrong by
// length (63, 62, 66), by a foreign character (a prefix, a blank) or by content (another body,
// another secret), and just the last two, which differ in letter case alone, pass.
TEST_F(WebhookRoutes, OnlyTheDigestOfTheRawBytesInEitherCasePasses) {
  const std::string body = kRiderAssigned;
  const std::string good = hex_digest(kZomatoSecret, body);
  struct Case {
    const char* what;
    std::optional<std::string> signature;  // none: no header at all
    int status;
    std::string message;
  } cases[] = {
      {"no header", std::nullopt, 401, "Missing signature"},
      {"odd length", good.substr(1), 401, "Invalid signature"},
      {"62 digits", good.substr(2), 401, "Invalid signature"},
      {"66 digits", good + "ab", 401, "Invalid signature"},
      {"a prefix", "sha256=" + good, 401, "Invalid signature"},
      {"a blank inside", good.substr(0, 10) + " " + good.substr(10), 401, "Invalid signature"},
      {"another body's digest", hex_digest(kZomatoSecret, R"({"event_type": "rider_assigned"})"), 401,
       "Invalid signature"},
      {"another secret's", hex_digest(kUrbanPiperSecret, body), 401, "Invalid signature"},
      {"upper case", upper(good), 200, "Status update received"},
      {"lower case", good, 200, "Status update received"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Headers headers{{"Content-Type", "application/json"}};
    // Adding the header only when the case has one is what separates "Missing signature" from
    // "Invalid signature".
    if (c.signature) headers.emplace_back("X-Zomato-Signature", *c.signature);
    auto answer = request("POST", "/api/webhooks/zomato", body, headers);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, reply(c.status == 200, c.message));
  }
  // All ten requests are logged, the eight refused ones too. The next check adds that their rows
  // carry the event name and full body although the signature failed, and that the two accepted
  // ones still have processed = 0.
  EXPECT_EQ(logged("zomato"), std::size(cases));
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_webhooks WHERE processed = 0 AND event_type = 'rider_assigned' "
                  "AND request_body = '" + body + "'"),
            std::size(cases));
}

TEST_F(WebhookRoutes, UrbanPipersEventHeaderIsCheckedBeforeItsConfiguration) {
  // With no configuration row, any request that got past the header check would be answered
  // "Platform not configured". The 400 answers in the loop therefore prove that the event header
  // is looked at first.
  exec("DELETE FROM aggregator_configs WHERE platform = 'urbanpiper'");
  const std::string body = R"({"order_id":"U-1","new_status":"ready"})";
  // Covers an absent header, an empty one and three with the wrong letter case: event names are
  // compared exactly, unlike the hex digits of a signature.
  for (std::optional<std::string> header : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("ORDER.PLACED"),
                                            std::optional<std::string>("order.Status_change"),
                                            std::optional<std::string>("Order.Placed")}) {
    SCOPED_TRACE(header.value_or("<none>"));
    Headers headers{{"X-UPR-Signature", hex_digest(kUrbanPiperSecret, body)}};
    if (header) headers.emplace_back("X-UPR-Event-Type", *header);
    auto answer = request("POST", "/api/webhooks/urbanpiper", body, headers);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, reply(false, "Missing or invalid event type header"));
  }
  // The counterpart of the loop: a correctly written event name gets through to the configuration
  // check and fails there. It is also the sixth logged request, after the loop's five.
  EXPECT_EQ(urbanpiper("order.status_change", body).body, reply(false, "Platform not configured"));
  // UrbanPiper names its event in the header only: the log row has none.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_webhooks WHERE platform = 'urbanpiper' AND event_type IS NULL"), 6);
}

TEST_F(WebhookRoutes, ABodyAboveTwoMebibytesIsRefusedBeforeItIsLogged) {
  // 2 x 1024 x 1024 = 2,097,152 bytes, one per space. The request needs no signature, since being
  // refused for the missing one already shows that the size was accepted.
  const std::string largest(2'097'152, ' ');
  auto at_limit = request("POST", "/api/webhooks/zomato", largest);
  EXPECT_EQ(at_limit.status, 401);
  EXPECT_EQ(at_limit.body, reply(false, "Missing signature"));
  EXPECT_EQ(logged("zomato"), 1);

  // One byte over the limit changes the answer from 401 to 413, and the log count stays at 1.
  auto above = request("POST", "/api/webhooks/zomato", largest + " ");
  EXPECT_EQ(above.status, 413);
  EXPECT_EQ(logged("zomato"), 1);
  // What is kept of it is its beginning and a mark of what was left out.
  EXPECT_EQ(text("SELECT substr(request_body, 16385) FROM aggregator_webhooks"),
            "\n[truncated: kept 16384 of 2097152 bytes]");
  // The mark is 41 characters long including its line break, so the stored text is 16,425
  // characters for a body of two mebibytes.
  EXPECT_EQ(count("SELECT length(request_body) FROM aggregator_webhooks"), 16384 + 41);
}

// The log keeps its bounds whatever is sent: a body is cut on a whole
// character, the newest 10,000 requests of all platforms stay, and a sender
// that floods the route is refused before anything of it is kept.
TEST_F(WebhookRoutes, TheLogIsBoundedPerRequestAndInAllAndAFloodIsRefused) {
  // A three-byte character across the cut moves it back to the character's start.
  const std::string body = std::string(16383, 'x') + "\u20ac" + std::string(100, 'y');
  // The body is 16383 + 3 + 100 = 16486 bytes. A cut at 16384 would keep one byte of the
  // three-byte character, so the cut falls back to 16383 and the mark reports that number.
  EXPECT_EQ(request("POST", "/api/webhooks/zomato", body).status, 401);
  EXPECT_EQ(text("SELECT request_body FROM aggregator_webhooks"),
            std::string(16383, 'x') + "\n[truncated: kept 16383 of 16486 bytes]");

  // The 10,000 rows carry the present time so that the limit on age leaves them alone and just the
  // limit on their number is tested. They share one timestamp, so the expected loss of 'old 1'
  // rests on the order of insertion.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
       "INSERT INTO aggregator_webhooks (platform, request_body, received_at, processed) "
       "SELECT 'urbanpiper', 'old ' || i, '" + sync::format_utc_time_offset(sync::UtcTime::from(now_)) + "', 0 FROM n");
  // Before this request the table holds 10,001 rows and this one makes 10,002, so exactly two have
  // to go.
  EXPECT_EQ(zomato(kRiderAssigned).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_webhooks"), 10000);
  // The oldest went, of whichever platform: the cut body and the first old row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_webhooks WHERE request_body IN ('old 1') OR "
                  "request_body LIKE 'xxx%'"),
            0);
  // The cut body was Zomato's first row and has been trimmed away, which leaves the rider update
  // alone.
  EXPECT_EQ(logged("zomato"), 1);

  // 120 requests a minute from one sender (two of them above); the next is
  // refused, unlogged.
  for (int i = 3; i <= 120; ++i) ASSERT_EQ(request("POST", "/api/webhooks/zomato", "{}").status, 401) << i;
  // The loop sent 118 requests, which with the two before makes 120. They were answered 401, so
  // refused requests use up the sender's allowance as accepted ones do.
  const std::int64_t before = logged("zomato");
  auto flooded = request("POST", "/api/webhooks/zomato", "{}");
  EXPECT_EQ(flooded.status, 429);
  const std::string wait = flooded.header("retry-after");
  // Stops the test here when the header is missing, because std::stoi throws on an empty string.
  ASSERT_FALSE(wait.empty());
  EXPECT_LE(std::stoi(wait), 60);
  // The waiting time must be the same in the header and in the message, so the expected text is
  // built from the header's value.
  EXPECT_EQ(flooded.body, reply(false, "Rate limit exceeded. Try again in " + wait + " seconds."));
  EXPECT_EQ(logged("zomato"), before);
  // Another platform's route counts on its own.
  EXPECT_EQ(urbanpiper("rider.status_update", R"({"order_id":"Z-77","rider_status":"assigned"})").status, 400);
}

TEST_F(WebhookRoutes, TheLogKeepsThirtyDaysOfEachPlatformAndItsBodiesAsText) {
  // Writes a time that many hours before the test's clock in the format the log uses, so that
  // seeded rows and real ones compare alike.
  const auto stamp = [&](std::chrono::hours ago) {
    return sync::format_utc_time_offset(sync::UtcTime::from(now_ - ago));
  };
  // The rows lie one day on either side of the thirty-day limit, and UrbanPiper's old row shows
  // whether a Zomato request clears more than its own platform.
  exec("INSERT INTO aggregator_webhooks (platform, request_body, received_at) VALUES "
       "('zomato', 'old', '" + stamp(std::chrono::hours(24 * 31)) + "'), "
       "('zomato', 'recent', '" + stamp(std::chrono::hours(24 * 29)) + "'), "
       "('urbanpiper', 'old', '" + stamp(std::chrono::hours(24 * 31)) + "')");
  // The signature is made over the raw bytes, 0xFF and 0xFE included. The 400 below, in place of a
  // 401, shows that the digest is checked against what was received and not against the repaired
  // text that the log keeps.
  const std::string broken = std::string(R"({"event_type":"order_cancelled","x":")") + "\xff\xfe" + "\"}";
  auto answer = zomato(broken);
  EXPECT_EQ(answer.status, 400);
  // Of the two seeded Zomato rows the one of 31 days is gone and the one of 29 days remains; the
  // purge runs as part of handling a request.
  EXPECT_EQ(text("SELECT group_concat(request_body, ',') FROM aggregator_webhooks WHERE platform = 'zomato' "
                 "AND request_body IN ('old', 'recent')"),
            "recent");
  EXPECT_EQ(logged("urbanpiper"), 1);  // another platform's rows wait for its own requests
  // Bytes that are not UTF-8 are kept as replacement characters; such a
  // body is no JSON, so its row names no event.
  EXPECT_EQ(text("SELECT request_body || '|' || COALESCE(event_type, '-') || '|' || received_at "
                 "FROM aggregator_webhooks WHERE request_body LIKE '%order_cancelled%'"),
            std::string(R"({"event_type":"order_cancelled","x":")") + "\xEF\xBF\xBD\xEF\xBF\xBD" + "\"}|-|" +
                stamp(std::chrono::hours(0)));
}

TEST_F(WebhookRoutes, StatusAndRiderNewsReachTheStoredOrders) {
  auto assigned = zomato(kRiderAssigned);
  EXPECT_EQ(assigned.status, 200);
  EXPECT_EQ(assigned.body, reply(true, "Status update received"));
  EXPECT_EQ(text("SELECT rider_name || '|' || rider_phone || '|' || rider_status FROM aggregator_orders "
                 "WHERE id = 'ag-z'"),
            "Ravi|9811111111|assigned");

  // One message has to change three tables: the platform's order, the local order with the reason,
  // and the kitchen ticket.
  auto cancelled = zomato(
      R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"R-1","order_id":"Z-77",)"
      R"("reason":"Rider unavailable","reason_code":"R7","cancelled_at":"t"})");
  EXPECT_EQ(cancelled.status, 200);
  EXPECT_EQ(cancelled.body, reply(true, "Cancellation received"));
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'ag-z'"), "cancelled");
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM orders WHERE id = 'o-1'"), "cancelled|Rider unavailable");
  // The kitchen stops cooking it, and its display hears so through the kitchen feed.
  EXPECT_EQ(text("SELECT status FROM kots WHERE id = 'k-1'"), "cancelled");
  // The payloads hold different message types; get_if gives null for the others, so the search
  // passes over them without failing.
  EXPECT_TRUE(std::any_of(sender_.payloads.begin(), sender_.payloads.end(), [](const sync::SyncPayload& p) {
    auto* kot = std::get_if<sync::KotStatusChangedEvent>(&p);
    return kot != nullptr && kot->kot_id == "k-1" && kot->new_status == "cancelled";
  }));

  // An event the envelope carries is a rider update, read by its envelope's
  // type; a delivery replayed after the cancellation changes nothing.
  auto delivered = zomato(R"({"event_type":"order_delivered","timestamp":"t","restaurant_id":"R-1","order_id":"Z-77"})");
  // The platform hears success although nothing was changed: a late delivery report is
  // acknowledged, not refused, while the checks below show that both orders stay cancelled.
  EXPECT_EQ(delivered.body, reply(true, "Status update received"));
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'ag-z'"), "cancelled");
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "cancelled");

  // The cancellation gives two events, the ticket's change before the platform's update, so the
  // rider update sits at index 0 and the cancellation at index 2. The last entry is the late
  // delivery, which is announced even though it was not applied.
  std::vector<std::string> told;
  for (const auto& [event, payload] : sender_.events) told.push_back(event);
  EXPECT_EQ(told, (std::vector<std::string>{"aggregator-status-update", "kot:status_changed",
                                            "aggregator-status-update", "aggregator-status-update"}));
  // The whole JSON text is compared, which fixes the order of the keys and the rule that fields
  // without a value are sent as null and not left out.
  EXPECT_EQ(json::to_string(sender_.events[0].second),
            R"({"platform":"zomato","platformOrderId":"Z-77","updateType":"rider_assigned","riderName":"Ravi",)"
            R"("riderPhone":"9811111111","estimatedTime":"10 mins","cancelReason":null,"data":null})");
  // The reason code R7 arrives as "data", beside the readable reason.
  EXPECT_EQ(json::to_string(sender_.events[2].second),
            R"({"platform":"zomato","platformOrderId":"Z-77","updateType":"order_cancelled","riderName":null,)"
            R"("riderPhone":null,"estimatedTime":null,"cancelReason":"Rider unavailable","data":"R7"})");
}

TEST_F(WebhookRoutes, UrbanPiperNewsThisTerminalDoesNotApplyIsStillAnsweredAndTold) {
  // This UrbanPiper row points to the same local order as the seeded Zomato row, so the
  // cancellation at the end of the list has an order to cancel.
  exec("INSERT INTO aggregator_orders (id, order_id, platform, platform_order_id, status) "
       "VALUES ('ag-u', 'o-1', 'urbanpiper', 'U-5', 'accepted')");
  // The cases run in sequence on one stored row, so the order of the list matters: the last two
  // leave the state that is checked after the loop.
  struct Case {
    const char* event;
    std::string body;
    std::string reply;
    const char* update_type;
  } cases[] = {
      {"order.status_change", R"({"order_id":"U-5","new_status":"Placed"})", reply(true, "Status change received"),
       "status_changed"},
      {"rider.status_update", R"({"order_id":"U-5","rider_status":"en_route","rider_name":"Asha"})",
       reply(true, "Rider update received"), "rider_update"},
      {"rider.status_update", R"({"order_id":"U-5","rider_status":"AT_STORE"})", reply(true, "Rider update received"),
       "rider_arrived"},
      {"order.cancelled", R"({"order_id":"U-5","reason":"Out of stock"})", reply(true, "Cancellation received"),
       "order_cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Without clearing, the last event could be left over from the previous case and hide that
    // this request announced nothing.
    sender_.events.clear();
    auto answer = urbanpiper(c.event, c.body);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, c.reply);
    // Has to stop the test when the list is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(sender_.events.empty());
    EXPECT_EQ(sender_.events.back().first, "aggregator-status-update");
    EXPECT_EQ(sender_.events.back().second.find("updateType")->as_string(), c.update_type);
  }
  // "AT_STORE" from the third case is stored as "arrived", and the cancellation after it leaves
  // the rider's status as it was.
  EXPECT_EQ(text("SELECT status || '|' || rider_status FROM aggregator_orders WHERE id = 'ag-u'"),
            "cancelled|arrived");
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM orders WHERE id = 'o-1'"), "cancelled|Out of stock");
}

// Tells two kinds of failure apart by status: 400 for a request that cannot succeed as sent, and
// 500 for a valid one that this side failed to store. The bodies carry matching signatures, so the
// signature check is not what refuses them.
TEST_F(WebhookRoutes, BodiesThatSayNothingUsableAndFailuresOfOursAreToldApart) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string message_start;
  } cases[] = {
      {"not JSON", "order please", 400, "Invalid payload: "},
      {"an event that is not Zomato's", R"({"event_type":"order_accepted"})", 400, "Invalid payload: "},
      {"the event in capitals", R"({"event_type":"ORDER_RELAY"})", 400, "Invalid payload: "},
      {"an envelope alone", R"({"event_type":"order_cancelled"})", 400, "Invalid cancellation payload: "},
      {"an order never stored", R"({"event_type":"rider_arrived","timestamp":"t","restaurant_id":"R","order_id":"Z-4"})",
       400, "Failed to process status update: Order not found: zomato:Z-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = zomato(c.body);
    EXPECT_EQ(answer.status, c.status);
    auto read = json::parse(answer.body);
    ASSERT_TRUE(read.ok()) << answer.body;
    EXPECT_FALSE(read->find("success")->as_bool());
    // Just the beginning is compared, because the text after the colon can come from the parser.
    EXPECT_TRUE(read->find("message")->as_string().starts_with(c.message_start)) << answer.body;
    EXPECT_EQ(read->find("orderId"), nullptr);
  }
  // None of the refused bodies may be announced to the windows, the well-formed update for an
  // unknown order included.
  EXPECT_TRUE(sender_.events.empty());

  // A cancellation this terminal fails to store is ours to fix: the platform sends it again.
  exec("CREATE TRIGGER refuse_order_cancel BEFORE UPDATE OF status ON orders "
       "BEGIN SELECT RAISE(ABORT, 'orders are read-only here'); END");
  const std::string cancellation =
      R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"R-1","order_id":"Z-77","reason":"r",)"
      R"("cancelled_at":"t"})";
  auto failed = zomato(cancellation);
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, reply(false, "Failed to process cancellation: Internal error: orders are read-only here"));
  // The trigger blocks just the update of the local order, yet the platform's row is unchanged as
  // well: both are written or neither. A half-done cancellation could otherwise look finished when
  // the message is sent again.
  EXPECT_EQ(text("SELECT status FROM aggregator_orders WHERE id = 'ag-z'"), "accepted");
  exec("DROP TRIGGER refuse_order_cancel");
  // The same bytes are accepted once the obstacle is gone, so the failed attempt left nothing that
  // stands in the way of a repeat.
  EXPECT_EQ(zomato(cancellation).status, 200);
  EXPECT_EQ(text("SELECT status FROM orders WHERE id = 'o-1'"), "cancelled");
}

// The log and the platform orders grow with every delivery: no statement of
// the routes may read either whole.
TEST_F(WebhookRoutes, NoStatementOfTheRoutesReadsAGrowingTableWhole) {
  // Declared outside the lambda so that it goes on recording while the requests below run.
  std::unique_ptr<StatementRecorder> recorder;
  with_conn([&](db::Connection& c) { recorder = std::make_unique<StatementRecorder>(c); });
  EXPECT_EQ(zomato(kZomatoOrder).status, 200);
  EXPECT_EQ(zomato(kRiderAssigned).status, 200);
  EXPECT_EQ(zomato(R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"R-1","order_id":"Z-77",)"
                   R"("reason":"r","cancelled_at":"t"})")
                .status,
            200);
  // Looks up an order that does not exist; the search that finds nothing has to use an index too.
  EXPECT_EQ(urbanpiper("rider.status_update", R"({"order_id":"U-404","rider_status":"assigned"})").status, 400);
  auto ran = recorder->take();
  // Recording ends before the plans are asked for, so that those queries do not mix with the
  // statements under test.
  recorder.reset();
  // Guards against an empty success: if the recorder had caught nothing, the loop below would pass
  // without checking a thing. The log's own clean-up must be among the recorded statements.
  EXPECT_NE(std::find_if(ran.begin(), ran.end(),
                         [](const std::string& sql) { return sql.find("DELETE FROM aggregator_webhooks") == 0; }),
            ran.end());
  with_conn([&](db::Connection& c) {
    for (const auto& sql : ran) {
      auto reads = whole_table_reads(c, sql);
      EXPECT_TRUE(reads.empty()) << ::testing::PrintToString(reads) << "\nin: " << short_sql(sql) << "\nplan:\n"
                                 << plan_text(c, sql);
    }
  });
}

TEST_F(WebhookRoutes, AZomatoOrderIsBookedOnceAndTheReplyNamesThePosOrder) {
  LogCapture log("tavolyn_lib::web_server::webhook_routes");
  auto booked = zomato(kZomatoOrder);
  // Stops here on failure, because the lookups that follow need the booked order's row.
  ASSERT_EQ(booked.status, 200) << booked.body;
  const std::string order_id = text("SELECT order_id FROM aggregator_orders WHERE platform_order_id = 'ZO-9'");
  const std::string number = text("SELECT order_number FROM orders WHERE id = '" + order_id + "'");
  EXPECT_EQ(booked.body, R"({"success":true,"message":"Order received successfully","orderId":")" + order_id +
                             R"(","orderNumber":")" + number + R"("})");
  EXPECT_EQ(text("SELECT order_type || '|' || source FROM orders WHERE id = '" + order_id + "'"), "delivery|zomato");
  // Both lines are booked, the one without a mapping as well; a missing mapping leads to a warning
  // and not to a refusal.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id + "'"), 2);
  ASSERT_FALSE(sender_.events.empty());
  EXPECT_EQ(sender_.events.back().first, "aggregator-order-received");
  EXPECT_EQ(sender_.events.back().second.find("posOrderId")->as_string(), order_id);
  EXPECT_TRUE(log.has("info [Zomato Webhook] Processing order: ZO-9 (9009)")) << log.text();
  EXPECT_TRUE(log.has("warning [Zomato Webhook] Order " + number + " has 1 unmapped items: [\"Mystery Dish\"]"))
      << log.text();

  // A redelivery books nothing twice, and is final for the platform.
  auto again = zomato(kZomatoOrder);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.body, reply(false, "Failed to process order: Invalid request: Order ZO-9 already exists for "
                                     "platform zomato"));
  // The refused repeat must leave one row on the platform's side and one order on the local side.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders WHERE platform_order_id = 'ZO-9'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE source = 'zomato'"), 1);
}

// A signed order whose values no till could take is the platform's fault,
// final (400), and leaves nothing behind.
TEST_F(WebhookRoutes, AnOrderWithValuesNoTillCouldTakeIsRefusedAndStoresNothing) {
  // Quantity and price are passed as text and placed in the JSON without quotes, so that a case
  // can write a number such as 1e308 exactly as it should arrive.
  auto body = [](const std::string& id, const std::string& quantity, const std::string& price,
                 const std::string& name = "Asha") {
    return R"({"event_type":"order_relay","timestamp":"t","restaurant_id":"R-1","order_id":")" + id +
           R"(","payment_mode":"ONLINE","total_amount":1,"items":[{"id":"z-new","name":"Mystery","quantity":)" +
           quantity + R"(,"unit_price":)" + price + R"(,"total_price":1}],"customer":{"name":")" + name +
           R"(","phone":"98"},"placed_at":"2025-03-14T14:44:00+05:30"})";
  };
  struct Case {
    std::string body;
    std::string why;
  } cases[] = {
      {body("ZB-1", "2", "1e308"), "Item 1 has invalid price: unitPrice is beyond 10000000.00 either way"},
      {body("ZB-2", "-5", "100"), "Item 1 has invalid quantity: must be > 0"},
      {body("ZB-3", "1", "-100"), "Item 1 has invalid price: must be >= 0"},
      // Texts are bounded as a pushed record's are.
      {body("ZB-4", "1", "100", std::string(900'000, 'A')), "customer.name is longer than 1000 characters"},
      {body(std::string(60'000, 'Z'), "1", "100"), "platformOrderId is longer than 1000 characters"},
  };
  // The two long texts, 900,000 and 60,000 characters, stay well below the two-mebibyte limit of
  // the route. They are therefore refused by the checks on the order itself, with 400 and not 413.
  for (const auto& c : cases) {
    auto answer = zomato(c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, reply(false, "Failed to process order: Invalid request: " + c.why));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM orders WHERE source = 'zomato'"), 0);
  // The one row that remains is the seeded Z-77.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders"), 1);
}

TEST_F(WebhookRoutes, AnUrbanPiperOrderIsBookedWithItsOptionsAndAnOrderWithoutLinesIsRefused) {
  exec("INSERT INTO aggregator_item_mappings (id, platform, platform_item_id, local_item_id, created_at, updated_at) "
       "VALUES ('map-dal', 'urbanpiper', 'u-dal', 'm-dal', 'x', 'x')");
  // The items are placed between the brackets as given, so an empty text makes an empty list while
  // the rest of the order stays complete.
  auto body = [](const std::string& id, const std::string& items) {
    return R"({"order":{"id":")" + id + R"(","display_id":"D-)" + id + R"(","order_total":540,"items":[)" + items +
           R"(],"created_at":"2025-03-14T09:00:00+00:00"},"store":{"ref_id":"S-1"},)"
           R"("customer":{"name":"Ravi","phone":"9811111111"},"payment":{"payment_type":"prepaid"}})";
  };
  auto booked = urbanpiper("order.placed", body("UP-1", R"({"ref_id":"u-dal","title":"Dal","quantity":2,"price":250,)"
                                                         R"("options":[{"ref_id":"o1","title":"Cheese","quantity":2}]})"));
  ASSERT_EQ(booked.status, 200) << booked.body;
  const std::string order_id = text("SELECT order_id FROM aggregator_orders WHERE platform_order_id = 'UP-1'");
  EXPECT_NE(booked.body.find(R"("orderId":")" + order_id + "\""), std::string::npos) << booked.body;
  EXPECT_EQ(text("SELECT platform_order_number FROM aggregator_orders WHERE platform_order_id = 'UP-1'"), "D-UP-1");
  // The mapping turns u-dal into the local m-dal. Exactly one such line is expected: neither the
  // quantity of 2 nor the chosen option makes a second one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM order_items WHERE order_id = '" + order_id + "' AND item_id = 'm-dal'"), 1);

  auto empty = urbanpiper("order.placed", body("UP-2", ""));
  EXPECT_EQ(empty.status, 400);
  EXPECT_TRUE(empty.body.starts_with(R"({"success":false,"message":"Failed to process order: Invalid request: )"))
      << empty.body;
  // UP-1 is the one stored order; the order without lines left no row of its own.
  EXPECT_EQ(count("SELECT COUNT(*) FROM aggregator_orders WHERE platform = 'urbanpiper'"), 1);
}

TEST_F(WebhookRoutes, OtherMethodsOnTheRoutesAreNotAllowed) {
  auto answer = request("GET", "/api/webhooks/zomato");
  EXPECT_EQ(answer.status, 405);
  EXPECT_EQ(answer.header("allow"), "POST");
  // A request with the wrong method is turned away before the log is written, unlike a POST that
  // fails a later check.
  EXPECT_EQ(logged("zomato"), 0);
}

// The program's own road: the route's announcements go through the run's
// live outbox to the page's event socket of the browser host.
TEST_F(WebhookRoutes, TheStatusUpdateReachesTheHostsEventStream) {
  namespace websocket = boost::beast::websocket;
  HostHarness host(test_db_->db, test_db_->dir.path());
  commands::LiveOutbox live(&host.bus());
  // From here the routes announce to the host's bus and not to the recording outbox, so sender_ is
  // of no use for checking this test's events.
  state_->services.outbox = &live;

  boost::asio::io_context io;
  websocket::stream<boost::beast::tcp_stream> events(io);
  events.next_layer().connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::loopback(), host.port()));
  // The decorator must be set before the handshake, because it adds the host key to the upgrade
  // request that the handshake sends.
  events.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
    req.set(boost::beast::http::field::authorization, std::string("Bearer ") + HostHarness::kHostKey);
  }));
  events.handshake(host.host_header(), "/__host/events");
  // The handshake can return before the server side has subscribed to the bus, and an event sent
  // in that gap could be missed. The loop waits up to 500 x 10 ms, about five seconds.
  for (int i = 0; i < 500 && host.bus().subscriber_count() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(host.bus().subscriber_count(), 1u);

  // The next message named `event`, skipping any other the work announced.
  auto next = [&](const std::string& event) -> std::optional<json::Value> {
    for (int i = 0; i < 20; ++i) {
      // A new buffer for each message, since a read appends to what the buffer already holds and
      // two texts run together would not parse.
      boost::beast::flat_buffer buffer;
      boost::beast::get_lowest_layer(events).expires_after(std::chrono::seconds(20));
      boost::beast::error_code ec;
      events.read(buffer, ec);
      if (ec) return std::nullopt;
      auto message = json::parse(boost::beast::buffers_to_string(buffer.data()));
      if (message.ok() && message->find("event")->as_string() == event) return *message->find("payload");
    }
    return std::nullopt;
  };
  // Booking an order may announce other things as well; next() reads past up to 19 of them before
  // the event it was asked for.
  EXPECT_EQ(zomato(kZomatoOrder).status, 200);
  auto received = next("aggregator-order-received");
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->find("platformOrderId")->as_string(), "ZO-9");
  EXPECT_EQ(zomato(kRiderAssigned).status, 200);
  auto update = next("aggregator-status-update");
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->find("riderName")->as_string(), "Ravi");
  events.next_layer().close();
  // live is a local of this test, so the state gets the fixture's outbox back before live is
  // destroyed and the fixture is torn down.
  state_->services.outbox = outbox_.get();
}

}  // namespace
}  // namespace tavolyn::testing
