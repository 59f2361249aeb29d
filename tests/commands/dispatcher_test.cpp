#include "commands/dispatch/dispatcher.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "command_runtime_fixture.hpp"
#include "commands/aggregator/aggregator_args.hpp"
#include "commands/kit/handlers.hpp"
#include "commands/kit/outbox.hpp"
#include "json/record.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::commands {
namespace {

using testing::body_from_text;

struct Echo {
  std::string text;
  std::int32_t times = 0;
};
constexpr auto json_record(std::type_identity<Echo>) {
  using namespace tavolyn::json;
  return record<Echo>("Echo", field("text", &Echo::text), field("times", &Echo::times));
}

struct EchoArgs {
  std::string token;
  Echo input;
  static constexpr auto kParams = std::tuple{param("token", &EchoArgs::token), param("input", &EchoArgs::input)};
};

Result<Echo> echo_body(CommandContext& ctx, EchoArgs args) {
  if (args.token != "good") return err("Invalid or expired session");
  ctx.services.emit("echo:done", json::Value(args.input.text));
  args.input.times += 1;
  return args.input;
}

Status nothing_body(CommandContext&, NoArgs) { return {}; }

Result<json::Value> tree_body(CommandContext&, NoArgs) {
  return json::Value(json::Array{json::Value(1), json::Value("a")});
}

class DispatcherTest : public testing::RuntimeFixture {
 protected:
  DispatcherTest() : RuntimeFixture(CommandContext{nullptr, services(), {}}) {}
  static inline EventBus bus_;
  static inline LiveOutbox outbox_{&bus_};
  static Services services() {
    Services s;
    s.outbox = &outbox_;
    return s;
  }

  // Runs one row's handler the way the dispatcher does for a synchronous command.
  testing::Reply run_row(const CommandRow& row, std::string_view body) {
    testing::Reply out;
    row.handler(runtime_, Invocation{std::string(row.name), body_from_text(body), ReplyChannel([&](bool ok, std::string json) {
                                       out = {ok, std::move(json)};
                                     })});
    return out;
  }
};

TEST_F(DispatcherTest, BuiltCommandsReadRunAndReply) {
  std::vector<std::string> events;
  auto sub = bus_.subscribe([&](const EventBus::Message& m) { events.push_back(*m); });

  auto echo = command<EchoArgs, &echo_body, State::none>("echo", 1, Mode::sync);
  auto ok = run_row(echo, R"({"token":"good","input":{"text":"hi","times":1}})");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.json, R"({"text":"hi","times":2})");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find(R"("event":"echo:done")"), std::string::npos);

  auto body_error = run_row(echo, R"({"token":"bad","input":["x",1]})");
  EXPECT_FALSE(body_error.ok);
  EXPECT_EQ(body_error.json, R"("Invalid or expired session")");

  // The body never runs when an argument is refused.
  auto refused = run_row(echo, R"({"input":["x",1]})");
  EXPECT_EQ(refused.json, R"("invalid args `token` for command `echo`: command echo missing required key token")");
  EXPECT_EQ(events.size(), 1u);

  EXPECT_EQ(run_row(command<NoArgs, &nothing_body, State::none>("n", 1, Mode::sync), "{}").json, "null");
  EXPECT_EQ(run_row(command<NoArgs, &tree_body, State::none>("t", 1, Mode::sync), "{}").json, R"([1,"a"])");
}

TEST_F(DispatcherTest, MissingStateIsRefusedBeforeAnyArgument) {
  auto reply = call("create_category", "{}");
  EXPECT_EQ(reply.json, R"("state not managed for field `db` on command `create_category`")");
  auto row = command<NoArgs, &nothing_body, State::db>("needs_db", 1, Mode::sync);
  EXPECT_EQ(run_row(row, "{}").json, R"("state not managed for field `db` on command `needs_db`")");
}

TEST_F(DispatcherTest, ReturnsWhetherTheNameIsACommand) {
  std::atomic<int> replies{0};
  auto sink = [&](bool, std::string) { ++replies; };
  EXPECT_FALSE(dispatch_command(runtime_, Invocation{"no_such_command", json::Value(json::Object{}), ReplyChannel(sink)}));
  EXPECT_FALSE(dispatch_command(runtime_, Invocation{"plugin:store|set", json::Value(json::Object{}), ReplyChannel(sink)}));
  EXPECT_EQ(replies.load(), 0);  // the framework answers unknown names, not the dispatcher

  // A synchronous command has replied when dispatch_command returns.
  EXPECT_TRUE(dispatch_command(runtime_, Invocation{"get_current_business_date", json::Value(json::Object{}), ReplyChannel(sink)}));
  EXPECT_EQ(replies.load(), 1);
  // A task replies later, from the runtime, refusals included (here: no database in this context).
  auto done = std::make_shared<std::promise<std::string>>();
  EXPECT_TRUE(dispatch_command(runtime_, Invocation{"split_table", json::Value(json::Object{}),
                                                    ReplyChannel([done](bool, std::string j) { done->set_value(j); })}));
  EXPECT_EQ(done->get_future().get(),
            R"("state not managed for field `db` on command `split_table`")");
}

TEST_F(DispatcherTest, SynchronousCommandsReplyInDeliveryOrder) {
  // Shared with the replies: the last one may still be unwinding on the
  // runtime's thread when the test body has already returned.
  struct Seen {
    std::mutex m;
    std::vector<int> order;
    std::promise<void> all;
  };
  auto seen = std::make_shared<Seen>();
  constexpr int kCalls = 200;
  for (int i = 0; i < kCalls; ++i) {
    runtime_.deliver(Invocation{"get_current_business_date", json::Value(json::Object{}), ReplyChannel([seen, i](bool, std::string) {
                                  bool last = false;
                                  {
                                    std::lock_guard lock(seen->m);
                                    seen->order.push_back(i);
                                    last = seen->order.size() == kCalls;
                                  }
                                  if (last) seen->all.set_value();
                                })});
  }
  seen->all.get_future().wait();
  std::lock_guard lock(seen->m);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen->order[i], i);
}

// A read of a caller whose calls come one at a time is answered on the
// delivering thread before deliver returns; everything else takes its lane
// on the pool: another caller's reads, this caller's writes and task reads.
// (No database here: every one of them answers the missing state.)
TEST_F(DispatcherTest, OnlyOneAtATimeCallersSynchronousReadsSkipTheLane) {
  struct Case {
    const char* command;
    Calls calls;
    bool here;
  };
  const Case cases[] = {
      {"get_settings", Calls::one_at_a_time, true},
      {"get_menu_items", Calls::one_at_a_time, true},
      {"get_settings", Calls::overlapping, false},
      {"create_category", Calls::one_at_a_time, false},
      {"get_open_order_count", Calls::one_at_a_time, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.calls == Calls::one_at_a_time ? " one at a time" : " overlapping"));
    auto answered = std::make_shared<std::promise<std::thread::id>>();
    auto reply = answered->get_future();
    runtime_.deliver(Invocation{c.command, json::Value(json::Object{}),
                                ReplyChannel([answered](bool, std::string) {
                                  answered->set_value(std::this_thread::get_id());
                                })},
                     7, c.calls);
    if (c.here) {
      ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "not answered before return";
      EXPECT_EQ(reply.get(), std::this_thread::get_id());
    } else {
      ASSERT_EQ(reply.wait_for(tavolyn::testing::kPatience), std::future_status::ready);
      EXPECT_NE(reply.get(), std::this_thread::get_id());
    }
  }
}

// A read waits for the unfinished writes that its own caller sent before it,
// and for no others: not another session's, not a later write of its own.
// A read without a session cannot be told apart by page and waits for every
// write before it; a write without one holds no session's read.
TEST(CallerWritesTest, AReadWaitsForItsCallersEarlierWritesOnly) {
  CallerWrites writes;
  std::vector<std::string> ran;
  auto read = [](const char* name) { return Invocation{name, json::Value(json::Object{}), ReplyChannel()}; };
  auto finish = [&](CallerWrites::Ticket t) {
    for (auto& held : writes.finish(t)) ran.push_back(held.invocation.command);
  };
  const std::optional<std::string> a = "token-a", b = "token-b", none;

  const auto a1 = writes.begin(a);
  const auto anonymous = writes.begin(none);
  auto r = read("other session");
  EXPECT_FALSE(writes.hold(b, nullptr, r));
  r = read("a after a1");
  ASSERT_TRUE(writes.hold(a, nullptr, r));
  EXPECT_TRUE(r.command.empty()) << "kept reads are moved from";
  r = read("no session");
  ASSERT_TRUE(writes.hold(none, nullptr, r));
  const auto a2 = writes.begin(a);  // after both reads: holds neither
  r = read("a after a2");
  ASSERT_TRUE(writes.hold(a, nullptr, r));

  finish(anonymous);
  EXPECT_TRUE(ran.empty()) << ran.front();
  finish(a1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a after a1", "no session"}));
  ran.clear();
  finish(a2);
  EXPECT_EQ(ran, std::vector<std::string>{"a after a2"});
  EXPECT_EQ(writes.unfinished(), 0u);
  ran.clear();

  // With nothing unfinished nobody waits; a write without a session holds
  // only the reads without one.
  r = read("free");
  EXPECT_FALSE(writes.hold(a, nullptr, r));
  EXPECT_FALSE(writes.hold(none, nullptr, r));
  const auto only_anonymous = writes.begin(none);
  EXPECT_FALSE(writes.hold(a, nullptr, r));
  ASSERT_TRUE(writes.hold(none, nullptr, r));
  finish(only_anonymous);
  EXPECT_EQ(ran, std::vector<std::string>{"free"});
}

// The session of a call is its "token"; an empty one, a body of raw bytes or
// one without the key names none.
TEST(CallerWritesTest, TheSessionIsTheCallsToken) {
  auto of = [](InvocationBody body) { return CallerWrites::session_of(Invocation{"x", std::move(body), ReplyChannel()}); };
  EXPECT_EQ(of(body_from_text(R"({"token":"abc","input":{}})")), std::optional<std::string>("abc"));
  EXPECT_EQ(of(body_from_text(R"({"token":""})")), std::nullopt);
  EXPECT_EQ(of(body_from_text(R"({"input":{"token":"abc"}})")), std::nullopt);
  EXPECT_EQ(of(RawBytes("token")), std::nullopt);
}

Result<std::string> platform_order_id_body(CommandContext&, MockReceiveAggregatorOrderArgs args) {
  return args.order.platform_order_id;
}

TEST_F(DispatcherTest, TasksOfTheSameCommandReplyIndependently) {
  auto row = command<MockReceiveAggregatorOrderArgs, &platform_order_id_body, State::none>("receive", 43, Mode::task);
  auto start = [&](std::string_view body) {
    auto promise = std::make_shared<std::promise<testing::Reply>>();
    auto reply = promise->get_future();
    run_handler(row.handler, runtime_,
                Invocation{"receive", body_from_text(body), ReplyChannel([promise](bool ok, std::string json) {
                             promise->set_value({ok, std::move(json)});
                           })});
    return reply;
  };
  auto a = start(R"({"token":"t","order":{"platformOrderId":"p1","platform":"zomato","paymentMode":"prepaid",)"
                 R"("totalAmount":1,"items":[],"placedAt":"2026-03-01T10:00:00Z"}})");
  auto b = start(R"({"token":"t","order":{"platformOrderId":"p1","platform":"zomato","paymentMode":"prepaid",)"
                 R"("totalAmount":1,"items":[]}})");
  ASSERT_EQ(a.wait_for(tavolyn::testing::kPatience), std::future_status::ready);
  ASSERT_EQ(b.wait_for(tavolyn::testing::kPatience), std::future_status::ready);
  EXPECT_EQ(a.get().json, R"("p1")");
  EXPECT_EQ(b.get().json, R"("invalid args `order` for command `receive`: missing field `placedAt`")");
}

Result<json::Value> throwing_body(CommandContext&, NoArgs) { throw std::runtime_error("boom"); }

TEST_F(DispatcherTest, AFaultInsideABodyEndsOnlyItsCall) {
  auto row = command<NoArgs, &throwing_body, State::none>("faulty", 1, Mode::sync);
  bool replied = false;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  run_handler(row.handler, runtime_,
              Invocation{"faulty", json::Value(json::Object{}),
                         ReplyChannel([&replied, alive = std::move(alive)](bool, std::string) { replied = true; })});
  EXPECT_FALSE(replied);
  EXPECT_TRUE(watch.expired());  // the reply channel was released, so its host can answer
  // The event loop still serves the next call.
  EXPECT_EQ(call("get_current_business_date", "{}").json,
            R"("state not managed for field `db` on command `get_current_business_date`")");
}

TEST(ReplyChannel, RepliesOnceAndSparesShareTheCall) {
  std::vector<std::string> sent;
  ReplyChannel channel([&](bool ok, std::string json) { sent.push_back((ok ? "ok " : "err ") + json); });
  ReplyChannel spare = channel.spare();
  EXPECT_FALSE(spare.replied());
  channel.reject("first");
  spare.resolve_json("1");
  channel.resolve_json("2");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"(err "first")");
  EXPECT_TRUE(spare.replied());
}

}  // namespace
}  // namespace tavolyn::commands
