/*
 * Runs AggregatorHttpClient through send_request against scripted answers, a clock moved by hand
 * and pauses that return at once, so retries of a minute and a breaker's open time pass without
 * waiting. A test scripts the answers, sends, and then compares three records: the requests that
 * reached the transport, the pauses asked for and the client's breaker. The breaker's count lives
 * in the client, so tests and table rows build a new client unless they mean to carry failures
 * over. One test uses the real transport on loopback ports instead, and the last one checks the
 * error-code mappings without a client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "commands/aggregator/aggregator_http.hpp"
#include "testing/log_capture.hpp"
#include "testing/ports.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using models::Platform;
using namespace std::chrono_literals;

// The smallest reply type send_request can be asked for. It needs the json_record below to be
// read, and a 200 whose body does not fit it counts as a failure of its own.
struct Ack {
  bool success = false;
};
constexpr auto json_record(std::type_identity<Ack>) {
  using namespace tavolyn::json;
  return record<Ack>("Ack", field("success", &Ack::success));
}

// Time stands still here until a test calls advance, so the breaker's 60 s can be checked to the
// millisecond. The starting instant is arbitrary, as the tests use differences alone.
class SetClock final : public commands::Clock {
 public:
  SystemTime now() const override { return now_; }
  void advance(std::chrono::milliseconds by) { now_ += by; }

 private:
  SystemTime now_ = SystemTime(std::chrono::seconds(1'800'000'000));
};

// Keeps each pause asked for and lets it pass at once; one that is to be cut
// short, or that has stopped, says so.
class NotedPauses final : public RetryPause {
 public:
  // Notes the delay before it gives its verdict, so a pause that is cut short still appears in
  // asked(). True means the client may try again, false that it must give up. The method is const,
  // hence the mutable list and mutex.
  bool pause(std::chrono::milliseconds delay) const override {
    std::lock_guard lock(mutex_);
    asked_.push_back(delay.count());
    return !cut_short_ && !stopped_;
  }
  bool stopped() const override { return stopped_; }
  std::vector<long> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // Tests set these two directly: cut_short_ refuses a pause when it is asked for, while stopped_
  // also answers through stopped(), which an attempt already under way can see.
  bool cut_short_ = false;
  bool stopped_ = false;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<long> asked_;
};

// One scripted answer per request: a status and body, or a transport error.
struct Answer {
  unsigned status = 0;  // 0: `text` is the transport's error
  std::string text;
};

class ScriptedPlatform {
 public:
  explicit ScriptedPlatform(std::vector<Answer> answers) : answers_(answers.begin(), answers.end()) {}
  // The handler captures `this` and uses mutex_ and answers_, which are declared after it and so
  // are built later. That holds because it runs on a request, never during construction.
  net::LoopbackHttpClient http{[this](const net::HttpRequest&) -> Result<net::HttpResponse> {
    std::lock_guard lock(mutex_);
    // A script that has run out answers with success, so an attempt too many does not fail by
    // itself. The checks on requests().size() are what reveal it.
    Answer next = answers_.empty() ? Answer{200, R"({"success":true})"} : answers_.front();
    if (!answers_.empty()) answers_.pop_front();
    if (next.status == 0) return err(next.text);
    return net::HttpResponse{next.status, next.text, {}};
  }};

 private:
  std::mutex mutex_;
  std::deque<Answer> answers_;
};

// The 5 s given here is not what goes out: the client puts its configured time-out in its place.
net::HttpRequest confirm_request() {
  return net::post_json_request("https://platform.test/order/confirm", R"({"order_id":"ZO-601"})", 5s);
}

const Answer k503{503, "down"};
const Answer kOk{200, R"({"success":true})"};
// The transport's text has a space before "ms" and the expected error has none, so the error is
// worded by the client once it has recognised a time-out, not passed on.
const Answer kTimedOut{0, "Request timed out after 30000 ms"};

// Retried are 5xx, 429 and transport failures; other 4xx and an unreadable 2xx end the request at
// once. Pauses double from 2000 ms, while a 429 asks for 60000. The next delay builds on the one
// before: after a 429 the two 503s wait 30000 each, not the 4000 and 8000 their attempt number
// would give.
TEST(AggregatorHttp, AttemptsPausesAndTheErrorFollowTheFailure) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    // Counts the attempts after the first: 3 allows four requests in all, 0 allows one.
    std::uint32_t max_retries;
    std::size_t requests;
    std::vector<long> pauses;
    // Compared as a prefix, since the parse failure goes on with the parser's own words.
    const char* error;  // nullptr: the reply was read
  };
  const std::vector<Case> cases = {
      {"a 503, then a reply", {k503, kOk}, 3, 2, {2000}, nullptr},
      {"5xx every time", {k503, k503, k503, k503}, 3, 4, {2000, 4000, 8000}, "API error: status 503, message: down"},
      {"timed out every time", {kTimedOut, kTimedOut, kTimedOut, kTimedOut}, 3, 4, {2000, 4000, 8000},
       "Request timed out after 30000ms"},
      {"no connection, then a reply", {{0, "Couldn't connect to server: refused"}, kOk}, 3, 2, {2000}, nullptr},
      {"rate limited every time", {{429, "slow"}, {429, ""}, {429, ""}, {429, ""}}, 3, 4, {60000, 60000, 60000},
       "Rate limited, retry after 60 seconds"},
      {"rate limited, then 5xx", {{429, ""}, k503, k503, k503}, 3, 4, {60000, 30000, 30000},
       "API error: status 503, message: down"},
      {"404", {{404, "gone"}}, 3, 1, {}, "Order not found: gone"},
      {"401", {{401, "bad token"}}, 3, 1, {}, "Authentication failed: bad token"},
      {"400", {{400, "bad request"}}, 3, 1, {}, "API error: status 400, message: bad request"},
      {"a 2xx that does not read", {{200, "<html>"}}, 3, 1, {}, "Internal error: Failed to parse response: "},
      {"no retries left to give", {k503}, 0, 1, {}, "API error: status 503, message: down"},
      {"another transport failure", {{0, "Failure when receiving data from the peer"}, kOk}, 3, 2, {2000}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform(c.answers);
    NotedPauses pauses;
    SetClock clock;
    AggregatorHttpConfig config;
    config.max_retries = c.max_retries;
    // A new client for each row starts its breaker at 0 failures. Shared, the rows would add up to
    // five and the later ones would be refused unsent.
    AggregatorHttpClient client(Platform::Zomato, config, platform.http, clock, pauses);
    auto reply = send_request<Ack>(client, confirm_request());
    EXPECT_EQ(platform.http.requests().size(), c.requests);
    // Order and length count as well as the values. There is one pause fewer than there are
    // requests, because the last failure is not followed by a wait.
    EXPECT_EQ(pauses.asked(), c.pauses);
    if (c.error == nullptr) {
      ASSERT_TRUE(reply.ok()) << error_text(reply.error());
      EXPECT_TRUE(reply->success);
      // One success clears the count, also when a failed attempt came before it in the same
      // request.
      EXPECT_EQ(client.breaker().failure_count(), 0u);
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_TRUE(error_text(reply.error()).starts_with(c.error)) << error_text(reply.error());
      // The breaker counts attempts, not requests: four 503s in one request make 4. A 404 or a
      // reply that does not parse counts too.
      EXPECT_EQ(client.breaker().failure_count(), c.requests);
    }
  }
}

// A platform's refusal reads as its words wherever it is shown (the
// notice's failure on the screen, the log): the message a JSON body
// carries, never the body's markup.
TEST(AggregatorHttp, ARefusalIsToldInThePlatformsWordsNotItsMarkup) {
  // Longer than the 200 characters a message may keep, so the row that uses it expects the first
  // 200 and an ellipsis.
  const std::string long_text(260, 'x');
  struct Case {
    const char* name;
    Answer answer;
    std::string error;
  };
  // The words may sit under "message", "detail", a text "error" or the "message" inside an "error"
  // object. JSON without them, a web page and a body of blanks all become "no reason given", while
  // plain text is kept up to its limit.
  const std::vector<Case> cases = {
      {"a JSON message", {503, R"({"success":false,"message":"Store is offline for maintenance"})"},
       "API error: status 503, message: Store is offline for maintenance"},
      {"an error object's message", {400, R"({"status":"error","error":{"code":"E12","message":"Unknown order id"}})"},
       "API error: status 400, message: Unknown order id"},
      {"an error text", {422, R"({"error":"order already accepted"})"}, "API error: status 422, message: order already accepted"},
      {"JSON with no words", {503, R"({"success":false})"}, "API error: status 503, message: no reason given"},
      {"a web page", {502, "<html><body><h1>502 Bad Gateway</h1></body></html>"},
       "API error: status 502, message: no reason given"},
      {"nothing at all", {503, "  \r\n"}, "API error: status 503, message: no reason given"},
      {"a text cut to a sentence", {400, long_text}, "API error: status 400, message: " + long_text.substr(0, 200) + "\u2026"},
      {"a 401's JSON", {401, R"({"message":"token expired"})"}, "Authentication failed: token expired"},
      {"a 404's JSON", {404, R"({"detail":"no such order"})"}, "Order not found: no such order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPlatform platform({c.answer});
    NotedPauses pauses;
    SetClock clock;
    AggregatorHttpConfig config;
    // The script holds a single answer. With a retry, the 502 and 503 rows would go on to the
    // default success and there would be no error to read.
    config.max_retries = 0;
    AggregatorHttpClient client(Platform::Zomato, config, platform.http, clock, pauses);
    auto reply = send_request<Ack>(client, confirm_request());
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(error_text(reply.error()), c.error);
  }
}

TEST(AggregatorHttp, EachAttemptIsTheRequestAsBuiltWithTheConfiguredTimeOut) {
  ScriptedPlatform platform({k503, kOk});
  NotedPauses pauses;
  SetClock clock;
  AggregatorHttpConfig config;
  // Differs from the 5 s in the request, so the check below can tell which of the two was sent.
  config.request_timeout_ms = 1234;
  AggregatorHttpClient client(Platform::Zomato, config, platform.http, clock, pauses);
  net::HttpRequest request = confirm_request();
  // Added after the request was built, as a caller would add its credentials. It has to be on the
  // retry as well as on the first attempt.
  request.headers.emplace_back("Authorization", "Bearer k");
  ASSERT_TRUE(send_request<Ack>(client, request).ok());
  const auto sent = platform.http.requests();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& r : sent) {
    EXPECT_EQ(r.url, request.url);
    EXPECT_EQ(r.body, request.body);
    EXPECT_EQ(r.headers, request.headers);
    EXPECT_EQ(r.timeout, 1234ms);
  }
}

// The real client's own words for a silent peer and a refused connection.
TEST(AggregatorHttp, TheRealTransportsTimeOutAndRefusalAreToldApart) {
  boost::asio::io_context io;
  // Port 0 lets the system pick a free one. The system completes the connection for a listening
  // socket even though nobody accepts it, so the client connects, sends and then hears nothing.
  boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});  // never accepts
  const auto silent_port = silent.local_endpoint().port();
  AggregatorHttpConfig config;
  config.request_timeout_ms = 300;
  // This client is given no clock or pauses of the test's own, so a retry could wait for real.
  config.max_retries = 0;
  AggregatorHttpClient client(Platform::Zomato, config, net::system_http_client());

  auto timed_out = send_request<Ack>(
      client, net::post_json_request("http://127.0.0.1:" + std::to_string(silent_port) + "/order/confirm", "{}", 5s));
  ASSERT_FALSE(timed_out.ok());
  // The configured 300 ms ran out, not the 5 s in the request, and the error names that figure.
  EXPECT_EQ(error_text(timed_out.error()), "Request timed out after 300ms");

  // Nothing listens on this port, so the connection fails at once. It must read as a network error
  // and not as a time-out.
  auto refused = send_request<Ack>(
      client, net::post_json_request("http://127.0.0.1:" + std::to_string(tavolyn::testing::unused_port()) + "/x",
                                     "{}", 5s));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(error_text(refused.error()).starts_with("Network error: Connection failed: Couldn't connect"))
      << error_text(refused.error());
}

// The caller gets the 503 that led to the pause, not an error about the pause itself. The success
// still waiting in the script is never fetched, which the single request confirms.
TEST(AggregatorHttp, APauseCutShortEndsTheRequestWithTheFailureBeforeIt) {
  ScriptedPlatform platform({k503, kOk});
  NotedPauses pauses;
  pauses.cut_short_ = true;
  SetClock clock;
  AggregatorHttpClient client(Platform::Swiggy, {}, platform.http, clock, pauses);
  auto reply = send_request<Ack>(client, confirm_request());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(error_text(reply.error()), "API error: status 503, message: down");
  EXPECT_EQ(platform.http.requests().size(), 1u);
}

// The attempt in flight asks the pause whether to go on: once it has
// stopped, the transport ends the attempt and nothing is tried again.
TEST(AggregatorHttp, AStoppedPauseCutsTheAttemptInFlightShort) {
  NotedPauses pauses;
  std::vector<bool> asked;
  // A handler of its own instead of ScriptedPlatform, because the stop has to come in the middle
  // of an attempt. The same callback is asked twice: false on arrival, true once stopped_ is set.
  net::LoopbackHttpClient http([&](const net::HttpRequest& request) -> Result<net::HttpResponse> {
    asked.push_back(request.cancelled && request.cancelled());
    pauses.stopped_ = true;  // the stop arrives while the platform is silent
    if (request.cancelled && request.cancelled()) return err("Request cancelled");
    return net::HttpResponse{200, R"({"success":true})", {}};
  });
  SetClock clock;
  AggregatorHttpClient client(Platform::Zomato, {}, http, clock, pauses);
  auto reply = send_request<Ack>(client, confirm_request());
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(error_text(reply.error()), "Network error: Request cancelled");
  // One entry means one attempt, although a transport failure would otherwise be retried. Its
  // value false shows that the attempt began before the stop.
  EXPECT_EQ(asked, std::vector<bool>{false});
}

TEST(AggregatorHttp, FiveFailuresOpenTheBreakerWhichRefusesUnsentUntilItsTimeThenOneAttemptDecides) {
  testing::LogCapture log("tavolyn_lib::aggregator::http");
  // A 400 is not retried, so each request makes one attempt and one failure. Five open the
  // breaker, the success is for the trial after the wait, and the last 400 shows that counting
  // starts afresh.
  ScriptedPlatform platform({{400, "a"}, {400, "b"}, {400, "c"}, {400, "d"}, {400, "e"}, kOk, {400, "f"}});
  NotedPauses pauses;
  SetClock clock;
  AggregatorHttpClient client(Platform::UrbanPiper, {}, platform.http, clock, pauses);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(client.breaker().state(), CircuitState::Open);
  EXPECT_TRUE(log.contains("warning Circuit breaker opened after 5 failures"));

  // One millisecond short of the 60 s. The next step adds it, so the trial is allowed at exactly
  // 60,000 ms.
  clock.advance(59'999ms);
  auto refused = send_request<Ack>(client, confirm_request());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(error_text(refused.error()), "Circuit breaker open for platform: urbanpiper");
  EXPECT_EQ(platform.http.requests().size(), 5u);  // nothing went out
  EXPECT_EQ(client.breaker().failure_count(), 5u);  // nor was it counted

  clock.advance(1ms);
  // This request is the half-open trial. Its success closes the breaker and sets the count back to
  // 0.
  ASSERT_TRUE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(client.breaker().state(), CircuitState::Closed);
  EXPECT_TRUE(log.contains("info Circuit breaker moved to half-open state"));
  EXPECT_TRUE(log.contains("info Circuit breaker closed after successful request"));

  // Closed again with a count of 0: one more failure does not open it.
  EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(client.breaker().state(), CircuitState::Closed);
  EXPECT_EQ(client.breaker().failure_count(), 1u);
}

TEST(AggregatorHttp, AFailedHalfOpenAttemptOpensTheBreakerAgain) {
  testing::LogCapture log("tavolyn_lib::aggregator::http");
  ScriptedPlatform platform({{400, ""}, {400, ""}, {400, ""}, {400, ""}, {400, ""}, {400, ""}});
  NotedPauses pauses;
  SetClock clock;
  AggregatorHttpClient client(Platform::Zomato, {}, platform.http, clock, pauses);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  clock.advance(60'000ms);
  // The trial after the full 60 s. A single failure is enough to open the breaker again, where a
  // closed one takes five.
  EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(client.breaker().state(), CircuitState::Open);
  EXPECT_TRUE(log.contains("warning Circuit breaker re-opened after failed half-open test"));
  // The minute counts from that last failure.
  clock.advance(59'000ms);
  // By now 119 s have passed since the first opening but 59 s since the failed trial. A refusal
  // therefore proves that the wait was started again.
  EXPECT_EQ(error_text(send_request<Ack>(client, confirm_request()).error()),
            "Circuit breaker open for platform: zomato");
}

// The first request fails four times and leaves the breaker closed at 4. The second is let in, its
// first attempt is the fifth failure and opens the breaker, and its three retries still go out,
// which makes 8 of each.
TEST(AggregatorHttp, TheBreakerIsAskedOncePerRequestSoAnOpeningMidRequestLetsItsRetriesRun) {
  ScriptedPlatform platform(std::vector<Answer>(8, k503));
  NotedPauses pauses;
  SetClock clock;
  AggregatorHttpClient client(Platform::Zomato, {}, platform.http, clock, pauses);
  EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(client.breaker().failure_count(), 4u);
  EXPECT_EQ(client.breaker().state(), CircuitState::Closed);
  EXPECT_FALSE(send_request<Ack>(client, confirm_request()).ok());
  EXPECT_EQ(platform.http.requests().size(), 8u);
  EXPECT_EQ(client.breaker().state(), CircuitState::Open);
  EXPECT_EQ(client.breaker().failure_count(), 8u);
}

// Codes match by exact case and per platform: "rate_limit_exceeded" is known for UrbanPiper, its
// capital form for Swiggy. A code the platform's mapping does not know becomes an API error with
// status 400 that keeps the code before the message, so an empty code leaves ": msg".
TEST(AggregatorHttp, APlatformsErrorCodeBecomesItsError) {
  struct Case {
    bool urbanpiper;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {true, "unauthorized", "Authentication failed: msg"},
      {true, "authentication_failed", "Authentication failed: msg"},
      {false, "INVALID_TOKEN", "Authentication failed: msg"},
      {true, "internal_error", "API error: status 500, message: msg"},
      {false, "ORDER_NOT_FOUND", "Order not found: msg"},
      {true, "invalid_request", "Invalid request: msg"},
      {true, "location_not_found", "Platform not configured: msg"},
      {false, "location_not_found", "API error: status 400, message: location_not_found: msg"},
      {true, "rate_limit_exceeded", "Rate limited, retry after 60 seconds"},
      {false, "RATE_LIMIT_EXCEEDED", "Rate limited, retry after 60 seconds"},
      {false, "rate_limit_exceeded", "API error: status 400, message: rate_limit_exceeded: msg"},
      {true, "RATE_LIMIT_EXCEEDED", "API error: status 400, message: RATE_LIMIT_EXCEEDED: msg"},
      {true, "", "API error: status 400, message: : msg"},
      {false, "", "API error: status 400, message: : msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const AggregatorError e = c.urbanpiper ? map_urbanpiper_error_code(c.code, "msg") : map_swiggy_error_code(c.code, "msg");
    EXPECT_EQ(error_text(e), c.text);
  }
}

}  // namespace
}  // namespace tavolyn::aggregator
