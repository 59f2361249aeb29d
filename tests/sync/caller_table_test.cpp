// What each built command tells the other terminals, called by name through
// the command table as a window calls it: the sync messages of its row, in
// order, with their fields filled from the change it stored; nothing for a
// refused call, a read, or a change the other terminals are not told of.
//
// Each case is a table of steps. A step's arguments and expected fragments may
// name values kept from earlier replies as {name}.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "crypto/credentials.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "orders/orders_fixture.hpp"

namespace tavolyn::testing {
namespace {

// One expected message: its type and a piece of its payload's JSON text.
struct Sent {
  std::string type;
  std::string fields = {};
};

struct Step {
  std::string command;
  std::string args;  // the arguments object's inside, after the token
  std::vector<Sent> sent;
  std::vector<std::pair<std::string, std::string>> keep = {};  // name, path into the reply ("0.items.0.id")
  bool refused = false;
};

const json::Value* at(const json::Value& root, const std::string& path) {
  const json::Value* v = &root;
  std::size_t from = 0;
  while (v != nullptr && from <= path.size()) {
    std::size_t dot = path.find('.', from);
    std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (v->is_array()) {
      std::size_t i = std::stoul(part);
      v = i < v->as_array().size() ? &v->as_array()[i] : nullptr;
    } else if (v->is_object()) {
      v = v->find(part);
    } else {
      v = nullptr;
    }
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return v;
}

class CallerTableTest : public OrdersTest {
 protected:
  void SetUp() override {
    OrdersTest::SetUp();
    auto hash = crypto::hash_pin("1234");
    ASSERT_TRUE(hash.ok());
    {
      auto c = db().lock();
      ASSERT_TRUE(c.ok());
      ASSERT_TRUE((*c)->execute("UPDATE settings SET manager_pin = ?1 WHERE id = 1", *hash).ok());
    }
    vars_["owner"] = kOwnerId;
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    sync_sent();
  }
  void TearDown() override { runtime_.reset(); }

  std::string fill(std::string text) const {
    for (const auto& [name, value] : vars_) {
      const std::string mark = "{" + name + "}";
      for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark, p + value.size())) {
        text.replace(p, mark.size(), value);
      }
    }
    return text;
  }

  commands::testing::Reply call(const std::string& name, const std::string& args) {
    std::string body = R"({"token":")" + owner_ + "\"" + (args.empty() ? "" : "," + args) + "}";
    auto reply = std::make_shared<std::promise<commands::testing::Reply>>();
    auto done = reply->get_future();
    runtime_->deliver(commands::Invocation{name, commands::testing::body_from_text(body),
                                           commands::ReplyChannel([reply](bool ok, std::string json) {
                                             reply->set_value({ok, std::move(json)});
                                           })});
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {false, "<no reply>"};
    return done.get();
  }

  void run(const std::vector<Step>& steps) {
    for (std::size_t n = 0; n < steps.size(); ++n) {
      const Step& step = steps[n];
      SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + step.command);
      auto reply = call(step.command, fill(step.args));
      ASSERT_EQ(reply.ok, !step.refused) << reply.json;
      if (!step.keep.empty()) {
        auto parsed = json::parse(reply.json);
        ASSERT_TRUE(parsed.ok()) << reply.json;
        for (const auto& [name, path] : step.keep) {
          const json::Value* v = at(*parsed, path);
          ASSERT_NE(v, nullptr) << path << " in " << reply.json;
          vars_[name] = v->is_string() ? v->as_string() : json::to_string(*v);
        }
      }
      auto sent = sync_sent();
      std::vector<std::string> types;
      for (const auto& payload : sent) {
        auto parsed = json::parse(payload);
        const json::Value* type = parsed.ok() ? parsed->find("type") : nullptr;
        types.push_back(type != nullptr && type->is_string() ? type->as_string() : payload);
      }
      std::vector<std::string> expected;
      for (const auto& s : step.sent) expected.push_back(s.type);
      ASSERT_EQ(types, expected) << ::testing::PrintToString(sent);
      for (std::size_t i = 0; i < sent.size(); ++i) {
        std::string fields = fill(step.sent[i].fields);
        EXPECT_NE(sent[i].find(fields), std::string::npos) << "message " << i + 1 << ": " << sent[i]
                                                           << "\nlacks: " << fields;
      }
    }
  }

  std::map<std::string, std::string> vars_;
  boost::asio::io_context io_;
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

// A dine-in order on its way through the kitchen, the floor and the till.
TEST_F(CallerTableTest, DineInOrderKitchenFloorAndTill) {
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T1","customerName":"Asha"})",
       {{"order_created", R"("orderType":"dine_in","status":"active","tableNumber":"T1","customerName":"Asha",)"
                          R"("tableLockId":null,"grandTotal":0.0,"createdAt":"{created}"})"}},
       {{"order", "id"}, {"number", "orderNumber"}, {"created", "createdAt"}}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"k1"})",
       {{"order_updated", R"({"type":"order_updated","orderId":"{order}","changedFields":["items","totals"],)"
                          R"("status":null,"grandTotal":null,"tableNumber":null})"},
        {"order_item_added", R"("orderId":"{order}","itemId":"m-paneer","itemName":"Paneer Tikka","quantity":2,)"
                             R"("unitPrice":200.0})"}},
       {{"line", "id"}}},
      // The same idempotency key again: the stored line comes back, nothing leaves.
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"k1"})",
       {}},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"nope","quantity":1,"idempotencyKey":"k9"})", {},
       {}, true},
      {"add_order_item", R"("orderId":"{order}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"k2"})",
       {{"order_updated", R"("changedFields":["items","totals"])"},
        {"order_item_added", R"("itemId":"m-dal","itemName":"Dal Makhani","quantity":1,"unitPrice":250.0})"}},
       {{"line2", "id"}}},
      {"create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{line}"]})",
       {{"kot_created", R"("orderId":"{order}","tableNumber":"T1"})"},
        {"table_status_changed",
         R"({"type":"table_status_changed","tableId":"tbl-1","tableNumber":"T1","oldStatus":"available",)"
         R"("newStatus":"occupied","orderId":"{order}"})"}},
       {{"kot", "0.id"}, {"kotNumber", "0.kotNumber"}, {"kotItem", "0.items.0.id"}}},
      // The table is occupied now: a second KOT announces itself only.
      {"create_kot", R"("input":{"orderId":"{order}","orderItemIds":["{line2}"]})",
       {{"kot_created", R"("orderId":"{order}","tableNumber":"T1"})"}},
       {{"kot2", "0.id"}}},
      {"update_kot_priority", R"("id":"{kot}","input":{"priority":"rush"})",
       {{"kot_priority_changed", R"("kotId":"{kot}","orderId":"{order}","oldPriority":"normal",)"
                                 R"("newPriority":"rush","station":"kitchen"})"}}},
      {"mark_kot_printed", R"("id":"{kot}")", {{"kot_printed", R"("kotId":"{kot}","orderId":"{order}","printedAt":")"}}},
      {"mark_kot_printed", R"("id":"{kot}")", {}},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"cancelled"})", {}, {}, true},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"preparing"})",
       {{"kot_status_changed", R"({"type":"kot_status_changed","kotId":"{kot}","orderId":"{order}",)"
                               R"("kotNumber":"{kotNumber}","oldStatus":"pending","newStatus":"preparing",)"
                               R"("station":"kitchen","tableNumber":"T1"})"}}},
      {"update_kot_status", R"("id":"{kot}","input":{"status":"pending"})", {}, {}, true},
      {"update_kot_item_status", R"("kotId":"{kot}","itemId":"{kotItem}","input":{"status":"completed"})",
       {{"kot_item_status_changed", R"("kotId":"{kot}","kotItemId":"{kotItem}","orderId":"{order}",)"
                                    R"("oldStatus":"pending","newStatus":"completed","station":"kitchen"})"},
        {"kot_status_changed", R"("kotId":"{kot}","orderId":"{order}","kotNumber":"{kotNumber}",)"
                               R"("oldStatus":"preparing","newStatus":"ready","station":"kitchen","tableNumber":"T1"})"}}},
      {"pickup_kot_from_terminal", R"("kotId":"{kot}")",
       {{"kot_status_changed", R"("kotId":"{kot}","orderId":"{order}","kotNumber":"{kotNumber}",)"
                               R"("oldStatus":"ready","newStatus":"completed","station":"kitchen","tableNumber":"T1"})"}}},
      {"pickup_kot_from_terminal", R"("kotId":"{kot}")", {}, {}, true},
      {"cancel_kot", R"("id":"{kot2}","input":{"reason":"Guest changed mind","managerPin":"1234"})",
       {{"kot_status_changed", R"("kotId":"{kot2}","orderId":"{order}","kotNumber":")"},
        }},
      {"update_covers", R"("id":"tbl-1","covers":3)",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"occupied","orderId":null})"}}},
      {"update_covers", R"("id":"tbl-1","covers":99)", {}, {}, true},
      {"update_table_notes", R"("id":"tbl-1","notes":"window")",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"occupied","orderId":null})"}}},
      {"update_table_notes", R"("id":"tbl-3","notes":"window")", {}, {}, true},
      {"update_table_status", R"("id":"tbl-1","input":{"status":"occupied","currentOrderId":"{order}"})", {}},
      {"transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-2")",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"available","orderId":null})"},
        {"table_status_changed", R"("tableId":"tbl-2","tableNumber":"T2","oldStatus":"available",)"
                                 R"("newStatus":"occupied","orderId":"{order}"})"}}},
      {"transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-3")", {}, {}, true},
      // Reads tell nobody anything.
      {"get_order", R"("id":"{order}")", {}, {{"total", "grandTotal"}}},
      {"get_kots", R"("orderId":"{order}")", {}},
      {"get_tables", "", {}},
      {"list_orders", "", {}},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":100,"paymentMethod":"cash","idempotencyKey":"p1"})",
       {{"payment_created", R"("orderId":"{order}","amount":100.0,"paymentMethod":"cash","orderCompleted":false})"}},
       {{"payment1", "id"}}},
      // A partial payment leaves the order active: its cancellation changes no order status.
      {"cancel_payment", R"("id":"{payment1}","reason":"Wrong amount")",
       {{"payment_cancelled", R"("paymentId":"{payment1}","orderId":"{order}","reason":"Wrong amount"})"}}},
      {"cancel_payment", R"("id":"{payment1}","reason":"Again")", {}, {}, true},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":{total},"paymentMethod":"card","idempotencyKey":"p2"})",
       {{"payment_created", R"("orderId":"{order}","amount":{total},"paymentMethod":"card","orderCompleted":true})"},
        {"table_status_changed", R"("tableId":"tbl-2","tableNumber":"T2","oldStatus":"occupied",)"
                                 R"("newStatus":"available","orderId":null})"}},
       {{"payment2", "id"}}},
      // A replay of the same payment sends nothing again.
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":{total},"paymentMethod":"card","idempotencyKey":"p2"})", {}},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":5,"paymentMethod":"cash","idempotencyKey":"p3"})", {}, {}, true},
      {"get_order", R"("id":"{order}")", {}, {{"paidStatus", "status"}}},
      // Cancelling the only payment of a settled order reopens it.
      {"cancel_payment", R"("id":"{payment2}")",
       {{"payment_cancelled", R"("paymentId":"{payment2}","orderId":"{order}","reason":null})"},
        {"order_status_changed", R"("orderId":"{order}","oldStatus":"{paidStatus}","newStatus":"active",)"
                                 R"("reason":"payment_cancelled"})"}}},
  });
}

}  // namespace
}  // namespace tavolyn::testing
