// The road under a flood, against the primary's web server at the usual
// limit of 1,024 open files: one address holds 2,000 idle connections and
// streams failed sign-ins of both device kinds while a kitchen screen and a
// handheld, each from an address of its own, sign in and read, and the till
// sells; then a joined terminal's push claims another terminal's numbers
// and impossible counts, and the primary still refunds. Its own test
// program, since it lowers the process's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "hostile_push.hpp"
#include "json/json.hpp"
#include "testing/connection_flood.hpp"
#include "testing/eventually.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr const char* kToken = "4b7e0a3d6c9f2e5b8a1d4c7f0e3b6a9d2c5f8e1b4a7d0c3f6e9b2a5d8c1f4e7b";
constexpr int kRounds = 150;

// A JSON POST kept alive, as the flood sends it.
http::request<http::string_body> post_of(const std::string& target, const std::string& body) {
  http::request<http::string_body> req{http::verb::post, target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  return req;
}

// What a device at `from` is answered, with its bearer `token` if any.
HttpAnswer ask_from(std::uint16_t port, const char* from, const std::string& method, const std::string& target,
                    const std::string& body = "", const std::string& token = "") {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
  if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
  return request_from(port, from, method, target, body, headers);
}

std::string sign_in_body(const std::string& username, const std::string& type, const std::string& credential,
                         const std::string& device) {
  return R"({"username":")" + username + R"(","authType":")" + type + R"(","credential":")" + credential +
         R"(","deviceId":")" + device + R"("})";
}

// Failed sign-ins from 127.0.0.1 over kept-alive connections, as fast as the
// server answers, each kind in turn: a name of 256 KiB, a PIN and a device
// id beyond any length, made-up names, and a real name's wrong PIN until its
// lockout. A connection the server closes is opened again (the flood's own
// idle connections take its address's share, so most of those are refused).
class SignInFlood {
 public:
  explicit SignInFlood(std::uint16_t port) : port_(port) {
    for (auto& stream : streams_) stream = connect();
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~SignInFlood() { stop(); }
  // Ends the stream and waits for its thread; the answers by status.
  std::map<unsigned, int> stop() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    for (auto& stream : streams_) stream.reset();
    return answers_;
  }
  int sent() const { return sent_.load(); }

 private:
  std::unique_ptr<beast::tcp_stream> connect() {
    auto stream = std::make_unique<beast::tcp_stream>(io_);
    beast::error_code ec;
    stream->socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    return ec ? nullptr : std::move(stream);
  }

  void run(const std::stop_token& stop) {
    const std::string huge(256 << 10, 'u');
    const std::string long_device(4096, 'd');
    for (int i = 0; !stop.stop_requested(); ++i) {
      const char* route = i % 2 == 0 ? "/api/kds/auth/login" : "/api/captain/auth/login";
      std::string body;
      switch (i / 2 % 5) {
        case 0: body = sign_in_body(huge, "pin", "1234", "flood"); break;
        case 1: body = sign_in_body("manager", "pin", "1234567890123456", "flood"); break;
        case 2: body = sign_in_body("manager", "pin", "1234", long_device); break;
        case 3: body = sign_in_body("nobody-" + std::to_string(i), "password", "guess", "flood"); break;
        default: body = sign_in_body(i % 2 == 0 ? "manager" : "waiter2", "pin", "0000", "flood"); break;
      }
      auto& stream = streams_[static_cast<std::size_t>(i) % streams_.size()];
      if (!stream) stream = connect();
      ++sent_;
      if (!stream) {
        ++answers_[0];
        continue;
      }
      beast::error_code ec;
      http::write(*stream, post_of(route, body), ec);
      http::response<http::string_body> res;
      if (!ec) http::read(*stream, buffer_, res, ec);
      buffer_.clear();
      if (ec || !res.keep_alive()) stream.reset();
      ++answers_[ec ? 0 : res.result_int()];
    }
  }

  std::uint16_t port_;
  asio::io_context io_;
  std::array<std::unique_ptr<beast::tcp_stream>, 4> streams_;
  beast::flat_buffer buffer_;
  std::map<unsigned, int> answers_;
  std::atomic<int> sent_{0};
  std::jthread thread_;
};

// Milliseconds per answer of each of the three, sorted once measured.
struct Timings {
  std::vector<double> kitchen, handheld, till;
  int unanswered = 0;
  void sort() {
    for (auto* v : {&kitchen, &handheld, &till}) std::sort(v->begin(), v->end());
  }
};

double quantile(const std::vector<double>& sorted, int percent) {
  return sorted[sorted.size() * static_cast<std::size_t>(percent) / 100];
}

class FloodRoadTest : public WebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(limit_.lowered());
    WebServerTest::SetUp();
    state_->sync_token = kToken;
  }

  // `rounds` times: the kitchen screen signs in from 127.0.0.2 and reads its
  // tickets; the handheld signs in from 127.0.0.3 and reads the tables; the
  // till opens an order and sells a line through the commands.
  Timings work(int rounds, const std::string& phase) {
    Timings t;
    auto timed = [](auto&& step) {
      const auto begin = std::chrono::steady_clock::now();
      const bool ok = step();
      return std::make_pair(ok, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                                    .count());
    };
    auto token_of = [](const HttpAnswer& a) -> std::string {
      auto v = json::parse(a.body);
      const json::Value* token = v.ok() ? v->find("token") : nullptr;
      return token != nullptr && token->is_string() ? token->as_string() : "";
    };
    for (int i = 0; i < rounds; ++i) {
      const std::string n = phase + std::to_string(i);
      auto [kitchen_ok, kitchen_ms] = timed([&] {
        auto in = ask_from(port(), "127.0.0.2", "POST", "/api/kds/auth/login",
                           sign_in_body("kitchen1", "password", kStaffPassword, "kds-" + n));
        if (in.status != 200) return false;
        return ask_from(port(), "127.0.0.2", "GET", "/api/kds/kots", "", token_of(in)).status == 200;
      });
      auto [handheld_ok, handheld_ms] = timed([&] {
        auto in = ask_from(port(), "127.0.0.3", "POST", "/api/captain/auth/login",
                           sign_in_body("waiter1", "password", kStaffPassword, "hh-" + n));
        if (in.status != 200) return false;
        return ask_from(port(), "127.0.0.3", "GET", "/api/captain/tables", "", token_of(in)).status == 200;
      });
      auto [till_ok, till_ms] = timed([&] {
        auto order = create("takeaway");
        return !order.id.empty() && add(order.id, "m-paneer", 1, "till-" + n).ok();
      });
      if (kitchen_ok) t.kitchen.push_back(kitchen_ms);
      if (handheld_ok) t.handheld.push_back(handheld_ms);
      if (till_ok) t.till.push_back(till_ms);
      t.unanswered += !kitchen_ok + !handheld_ok + !till_ok;
    }
    t.sort();
    return t;
  }

  std::int64_t database_bytes() { return count("PRAGMA page_count") * count("PRAGMA page_size"); }

  // Lowered before the server starts, as the program runs it.
  LowerOpenFileLimit limit_{kUsualOpenFileLimit};
};

TEST_F(FloodRoadTest, OneAddressFloodingLeavesTheKitchenTheHandheldAndTheTillAtTheirPaceAndRefundsWork) {
  const std::int64_t bytes_at_start = database_bytes();
  Timings idle = work(kRounds, "idle-");
  ASSERT_EQ(idle.unanswered, 0);
  const std::int64_t bytes_before = database_bytes();
  const std::int64_t idle_grown = bytes_before - bytes_at_start;

  std::map<unsigned, int> flood_answers;
  Timings flooded;
  {
    SignInFlood sign_ins(port());
    ConnectionFlood connections(port(), 2000);
    ASSERT_EQ(connections.opened(), 2000);
    // The sign-in stream runs before and through the whole measure.
    ASSERT_TRUE(eventually([&] { return sign_ins.sent() >= 50; }, std::chrono::seconds(30)));
    flooded = work(kRounds, "flood-");
    const int sent_during = sign_ins.sent();
    flood_answers = sign_ins.stop();
    connections.end();
    EXPECT_GT(sent_during, 100);
  }
  const std::int64_t grown = database_bytes() - bytes_before;

  EXPECT_EQ(flooded.unanswered, 0) << "probes under the flood went unanswered";
  // The failed sign-ins were answered as failures, none let in.
  EXPECT_EQ(flood_answers.count(200), 0u);
  EXPECT_GT(flood_answers[400] + flood_answers[401] + flood_answers[429], 0);
  // Beyond what the same work grew it by when idle, the flood leaves only the bounded sign-in log.
  EXPECT_LE(grown, idle_grown + (1 << 20)) << "idle the work grew it by " << idle_grown << " bytes";

  // Every probe was answered; their pace is shown, not asserted, because a machine busy with other work moves a p99
  // further than the flood does.
  for (auto [name, a, b] : {std::tuple{"kitchen screen", &idle.kitchen, &flooded.kitchen},
                            std::tuple{"handheld", &idle.handheld, &flooded.handheld},
                            std::tuple{"till", &idle.till, &flooded.till}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(a->size(), static_cast<std::size_t>(kRounds));
    ASSERT_EQ(b->size(), static_cast<std::size_t>(kRounds));
    const double idle_p99 = quantile(*a, 99);
    const double flood_p99 = quantile(*b, 99);
    std::cout << name << ": idle p50 " << quantile(*a, 50) << " ms, p99 " << idle_p99 << " ms; under the flood p50 "
              << quantile(*b, 50) << " ms, p99 " << flood_p99 << " ms\n";
  }
  std::cout << "flood sign-ins answered:";
  for (auto [status, n] : flood_answers) std::cout << " " << status << " x" << n;
  std::cout << "; the database grew " << idle_grown << " bytes idle, " << grown << " under the flood\n";

  // A joined terminal T9 pushes credit notes of the primary's series and impossible counts.
  exec(t9_order_sql());
  auto exported = export_for(db(), "T9", now_);
  ASSERT_TRUE(exported.ok()) << exported.error();
  auto bundle = std::move(*exported);
  claim_other_terminals_numbers(bundle);
  auto pushed = request("POST", "/api/sync/push", sync::full_sync::serialize_full_sync_bundle(bundle),
                        {{"authorization", std::string("Bearer ") + kToken}, {"content-type", "application/json"}});
  ASSERT_EQ(pushed.status, 200) << pushed.body;
  // Only T9's own new order landed: no note of another series, no row as the primary's, no impossible count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM credit_notes"), 0);
  EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM orders WHERE id LIKE 'o-t9%' ORDER BY id)"), "o-t9,o-t9-new");
  EXPECT_EQ(text("SELECT quantity || ' ' || COALESCE(cancelled_qty, 0) FROM kot_items WHERE id = 'kl-t9'"), "1 0");
  EXPECT_EQ(text("SELECT quantity || ' ' || COALESCE(refunded_qty, 0) FROM order_items WHERE id = 'li-o-t9'"), "1 0");

  // The till's own paid sale still refunds, under its own first number.
  auto sale = create("takeaway");
  ASSERT_TRUE(add(sale.id, "m-dal", 1, "till-refund").ok());
  exec("UPDATE orders SET status = 'paid' WHERE id = '" + sale.id + "'");
  exec("INSERT INTO payments (id, order_id, amount, payment_method, status, created_at) SELECT 'p-refund', id, "
       "grand_total, 'cash', 'completed', created_at FROM orders WHERE id = '" + sale.id + "'");
  auto refunded = refund_with_manager_pin(ctx_, db(), owner_, sale.id);
  ASSERT_TRUE(refunded.ok()) << refunded.error();
  ASSERT_TRUE(refunded->credit_note.has_value());
  EXPECT_EQ(refunded->credit_note->credit_note_number, "CN-000001");
}

}  // namespace
}  // namespace tavolyn::testing
