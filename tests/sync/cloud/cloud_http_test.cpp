// The three requests to the cloud service, against a stand-in on loopback.
#include "sync/cloud/cloud_http.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "json/json.hpp"
#include "sync/cloud/cloud_fixture.hpp"
#include "testing/ports.hpp"

namespace tavolyn::sync::cloud {
namespace {

using testing::CloudTest;
using testing::Server;
using testing::StandInCloud;
namespace http = boost::beast::http;

// Nothing listens on the port, so a connection attempt is refused instead of answered.
std::string closed_port_origin() {
  return "http://127.0.0.1:" + std::to_string(tavolyn::testing::unused_port());
}

// 200 and 204 count as healthy, while 201 is an error although it is a success code. 401 and 403
// have fixed words and drop the body; the other codes are quoted with the body after the dash,
// which may be empty. The 302 is reported as it came.
TEST(CloudHealth, TheStatusDecidesAndTheKeyGoesAsBearer) {
  StandInCloud cloud;
  struct Case {
    unsigned status;
    std::string body;
    std::optional<std::string> error;
  } cases[] = {
      {200, "ignored", std::nullopt},
      {204, "", std::nullopt},
      {401, "no", "Authentication failed \u2014 invalid API key"},
      {403, "no", "Access denied \u2014 check API key permissions"},
      {201, "created", "Server returned 201 \u2014 created"},
      {302, "", "Server returned 302 \u2014 "},
      {500, "", "Server returned 500 \u2014 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    cloud.answer_with([&](const Server::Request&) { return Server::answer(c.status, c.body, "text/plain"); });
    // Trailing slashes go but the path stays: "/prefix//" must lead to "/prefix/health".
    auto r = check_cloud_health(net::system_http_client(), {cloud.origin() + "/prefix//", "key-9"});
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r.ok()) << r.error();
    }
  }
  for (const auto& req : cloud.requests()) {
    EXPECT_EQ(req.method(), http::verb::get);
    EXPECT_EQ(req.target(), "/prefix/health");
    EXPECT_EQ(req[http::field::authorization], "Bearer key-9");
  }
}

// The first check uses the system client on a closed port, which ties the expected words to an
// error that client really produces. The table then feeds error texts directly, so the timeout
// needs no waiting.
TEST(CloudHealth, SendFailuresHaveTheirOwnWords) {
  auto closed = check_cloud_health(net::system_http_client(), {closed_port_origin(), "k"});
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "Could not connect to server");

  struct Case {
    std::string client_error, expected;
  } cases[] = {
      {"Request timed out after 10000 ms", "Connection timed out"},
      {"Couldn't connect to server: refused", "Could not connect to server"},
      {"Answer larger than 5 bytes", "Connection failed: Answer larger than 5 bytes"},
  };
  // A new client per case keeps the count of requests at one.
  for (const auto& c : cases) {
    net::LoopbackHttpClient client([&](const net::HttpRequest&) -> Result<net::HttpResponse> { return err(c.client_error); });
    auto r = check_cloud_health(client, {"https://cloud.example/", "k"});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
    ASSERT_EQ(client.requests().size(), 1u);
    EXPECT_EQ(client.requests()[0].url, "https://cloud.example/health");
    EXPECT_EQ(client.requests()[0].timeout, std::chrono::milliseconds(10'000));
  }
}

// Unknown fields are skipped at the top level and inside stats, and the order of the keys is free.
// A negative count, a fraction, missing stats and a repeated key each make the whole reply
// unreadable.
TEST(CloudRecords, RepliesAreReadByTheirDeclaredRules) {
  auto extra = json::from_json<CloudPushResponse>(
      R"({"note":[1,{"x":2}],"stats":{"orders":1,"orderItems":2,"kots":3,"kotItems":4,"payments":5,"creditNotes":6,"more":true},"success":true})");
  ASSERT_TRUE(extra.ok()) << extra.error();
  EXPECT_EQ(extra->stats.credit_notes, 6u);
  for (const char* bad : {
           R"({"success":true,"stats":{"orders":-1,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})",
           R"({"success":true,"stats":{"orders":1.5,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})",
           R"({"success":true})",
           R"({"success":true,"success":true,"stats":{"orders":0,"orderItems":0,"kots":0,"kotItems":0,"payments":0,"creditNotes":0}})",
       }) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(json::from_json<CloudPushResponse>(bad).ok());
  }
  // Absent names are written as null and not left out, so a reader finds the same four keys after
  // success and failure.
  EXPECT_EQ(json::to_json(CloudLinkResult::failure("no")),
            R"({"success":false,"message":"no","organizationName":null,"outletName":null})");
  EXPECT_EQ(json::to_json(CloudSyncResult{true, "ok", 3}), R"({"success":true,"message":"ok","ordersSynced":3})");
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  // A code without a known reason still gives a full text, so messages built from it have no gap.
  EXPECT_EQ(status_with_reason(799), "799 <unknown status code>");
}

// The database starts without a cloud configuration, so a test that expects a stored one has to
// save it or link first.
class CloudLinkTest : public CloudTest {
 protected:
  CloudLinkResult link(std::string_view code, std::string_view url) {
    return link_terminal_to_cloud(db(), &keys_, net::system_http_client(), code, url);
  }
  StandInCloud cloud_;
};

// The field "extra" is there to show that a reply with more than the expected fields still links.
constexpr const char* kRegistered =
    R"({"outletId":"out-1","apiKey":"issued-key","organizationName":"Spice Group","outletName":"MG Road","extra":1})";

// The terminal starts with another service's configuration and a finished backfill. Linking
// replaces URL and key but leaves the backfill flag as it was. A 201 is accepted here, unlike in
// the health check.
TEST_F(CloudLinkTest, ARegistrationLinksTheTerminalAndStoresTheTypedURL) {
  ASSERT_TRUE(save_cloud_config(db(), &keys_, "https://old.example", "old").ok());
  mark_cloud_full_sync_done(db());
  cloud_.answer_with([](const Server::Request&) { return Server::answer(201, kRegistered); });
  const std::string typed = "  " + cloud_.origin() + "/ ";
  auto r = link(" ORG-42 ", typed);
  EXPECT_EQ(json::to_json(r), "{\"success\":true,\"message\":\"Linked to Spice Group \u2014 MG Road\","
                              R"("organizationName":"Spice Group","outletName":"MG Road"})");
  ASSERT_EQ(cloud_.requests().size(), 1u);
  const auto req = cloud_.requests()[0];
  EXPECT_EQ(req.target(), "/api/terminals/register");
  EXPECT_EQ(req.body(), R"({"orgLinkCode":"ORG-42"})");
  EXPECT_EQ(req[http::field::content_type], "application/json");
  // Registration is how the terminal gets its key, so no bearer header goes out, not even with the
  // old key that is still stored.
  EXPECT_EQ(req.count(http::field::authorization), 0u);
  auto config = load_cloud_config(db(), &keys_);
  ASSERT_TRUE(config.ok() && config->has_value());
  // The stored URL loses the surrounding spaces but keeps its closing slash. The slash is dropped
  // when a request is built, as the target above shows.
  EXPECT_EQ((*config)->api_url, cloud_.origin() + "/");
  EXPECT_EQ((*config)->api_key, "issued-key");
  EXPECT_TRUE(read_cloud_status(db())->backfill_done);
}

// Covers replies that cannot be used, refused input and a failed connection. In each case of the
// table the URL column must still be NULL, so a half-read reply leaves no partial configuration.
TEST_F(CloudLinkTest, EveryFailureIsAResultAndStoresNothing) {
  struct Case {
    unsigned status;
    std::string body;
    std::string message;
  } cases[] = {
      {200, R"({"outletId":"o","organizationName":"a","outletName":"b"})",
       "Failed to parse response: missing field `apiKey`"},
      {200, R"({"apiKey":7,"outletId":"o","organizationName":"a","outletName":"b"})", "Failed to parse response: "},
      {401, "whatever", "Invalid org link code"},
      {429, "slow down", "Too many attempts. Please try again later."},
      {500, "", "Server returned 500 \u2014 "},
      {404, "gone", "Server returned 404 \u2014 gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    cloud_.answer_with([&](const Server::Request&) { return Server::answer(c.status, c.body); });
    auto r = link("ORG", cloud_.origin());
    EXPECT_FALSE(r.success);
    // The missing field is named in full, while for the key of the wrong type the parser's wording
    // is left open.
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    EXPECT_EQ(r.organization_name, std::nullopt);
    EXPECT_EQ(r.outlet_name, std::nullopt);
    EXPECT_EQ(setting("cloud_api_url"), std::nullopt);
  }
  // Taken after the table so that the three refused inputs below can be shown to send nothing.
  // Code and URL are trimmed before the check, so blanks count as missing.
  const std::size_t sent = cloud_.requests().size();
  EXPECT_EQ(link("   ", cloud_.origin()).message, "Org link code and API URL are required");
  EXPECT_EQ(link("ORG", " ").message, "Org link code and API URL are required");
  // A host that merely begins with "localhost" is not a localhost URL and falls under the HTTPS
  // rule.
  EXPECT_EQ(link("ORG", "http://localhost.attacker.example").message,
            "Cloud API URL must use HTTPS for security. Only localhost URLs may use HTTP.");
  EXPECT_EQ(cloud_.requests().size(), sent);
  // Comes after the count check because its input is valid: it passes the URL rule and fails at
  // the connection.
  EXPECT_EQ(link("ORG", closed_port_origin()).message, "Could not connect to server");
}

// The client returns its error at once; the 15 seconds are read from the request, so the test
// itself does not wait.
TEST_F(CloudLinkTest, TheRegistrationWaitsFifteenSeconds) {
  net::LoopbackHttpClient client(
      [](const net::HttpRequest&) -> Result<net::HttpResponse> { return err("Request timed out after 15000 ms"); });
  auto r = link_terminal_to_cloud(db(), &keys_, client, "ORG", "https://cloud.example//");
  EXPECT_EQ(r.message, "Connection timed out");
  ASSERT_EQ(client.requests().size(), 1u);
  EXPECT_EQ(client.requests()[0].url, "https://cloud.example/api/terminals/register");
  EXPECT_EQ(client.requests()[0].timeout, std::chrono::milliseconds(15'000));
}

}  // namespace
}  // namespace tavolyn::sync::cloud
