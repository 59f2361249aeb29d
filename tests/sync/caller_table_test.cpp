// What each built command tells the other terminals, called by name through
// the command table as a window calls it: the sync messages of its row, in
// order, with their fields filled from the change it stored, then the
// entries of the tables whose state its commit changed (which travel in the
// change log); nothing for a refused call, a read, or a change the other
// terminals are not told of.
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

#include "command_steps.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "sync/change_capture.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"
#include "cancellations/cancellations_fixture.hpp"
#include "printing/print_testing.hpp"

namespace tavolyn::testing {
namespace {

// One expected message: its type and pieces of its payload's JSON text,
// separated by "…", found in that order.
struct Sent {
  // Compared for equality with the "type" of the message at the same place in the list, so a
  // missing, extra or reordered message fails the step.
  std::string type;
  // Left empty, it matches whatever the message holds and the step checks the type alone, as
  // {"order_created"} does where an earlier step has already looked at the fields.
  std::string fields = {};
};

// Filled by position: in a refused step the two empty braces before true are the messages and the
// kept names. A member put in the middle would shift the rows that give later ones.
struct Step {
  std::string command;
  // Written without the outer braces, because the token goes in front of it. It is empty for a
  // command that takes nothing more, such as get_tables.
  std::string args;  // the arguments object's inside, after the token
  // Empty is a claim too: the step then fails if anything is sent, whether the call was refused or
  // succeeded.
  std::vector<Sent> sent;
  // Stored before the messages are compared, so a step's expected fields may name values from its
  // own reply, as {created} in the first create_order. Its arguments may use names from earlier
  // steps alone.
  std::vector<std::pair<std::string, std::string>> keep = {};  // name, path into the reply ("0.items.0.id")
  // The reply must then be a failure. A refusal where none is expected fails the step in the same
  // way.
  bool refused = false;
  // May name values kept earlier, as the sweep's UPDATE does with {k}. It runs before the call, so
  // names this same step keeps aren't known to it yet.
  std::string sql = {};  // run before the call, for a state no command makes
};

// More than one byte long in UTF-8, which is why the matching below steps over it by its size and
// not by one character.
constexpr std::string_view kGap = "\u2026";

// The orders fixture with the manager PIN "1234".
class CallerTableTest : public CancellationsTest {
 protected:
  // The base fixture comes first, since the context and database used below are its own. Change
  // capture is put on before a test runs a command, so that no step's commit goes unseen.
  void SetUp() override {
    CancellationsTest::SetUp();
    // Lets steps write {owner} for the id of the user the calls are made as, for example in
    // "createdBy":"{owner}".
    vars_["owner"] = kOwnerId;
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx_, 2);
    // Listens on the same database the commands write to. The messages arrive sealed in a batch,
    // and a table's change of state reaches the steps by this way rather than through the sender.
    auto captured = sync::capture_changes(db(), std::make_shared<sync::SyncLog>(test_db_->db),
                                          [this](std::vector<sync::SyncMessage> sealed) {
                                            for (auto& m : sealed) {
                                              // Entries of other kinds are passed over, so a step
                                              // doesn't list the logged rows of orders, lines or
                                              // payments. A step that expected one of those here
                                              // would fail.
                                              if (std::holds_alternative<sync::TableStatusChangedEvent>(m.payload)) {
                                                tables_logged_.push_back(sync::serialize_sync_payload(m.payload));
                                              }
                                            }
                                          });
    ASSERT_TRUE(captured.ok()) << captured.error();
    // The result is dropped on purpose: whatever was sent during set-up is taken out here, so that
    // step 1 finds its own messages alone.
    sync_sent();
  }
  // The runtime goes first, while io_ and the context it was built over still exist. Where a test
  // has already ended it, this does nothing.
  void TearDown() override { runtime_.reset(); }

  // Works on its own copy and leaves vars_ alone. The texts it gets are full of JSON's own braces,
  // which have to come through: in "balanceAfter":{total}} the name is replaced and the last brace
  // stays.
  std::string fill(std::string text) const { return commands::testing::fill_names(std::move(text), vars_); }
  // Goes through runtime_ as it is at that moment, so a test that puts another runtime there has
  // its calls run on that one. They're made with the owner's token.
  commands::testing::Reply call(const std::string& name, const std::string& args) {
    return commands::testing::call_with_token(*runtime_, owner_, name, args);
  }

  // Plays the steps in order against one database: optional SQL, the call, the kept values, then
  // the messages. A failed ASSERT leaves this function, so later steps, which build on the state
  // and names of earlier ones, aren't run on a broken base. The calling test itself goes on after
  // it.
  void run(const std::vector<Step>& steps) {
    for (std::size_t n = 0; n < steps.size(); ++n) {
      const Step& step = steps[n];
      // Counted from 1 and added to failures inside the loop, since the same command often occurs
      // several times in one table.
      SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + step.command);
      if (!step.sql.empty()) exec(fill(step.sql));
      auto reply = call(step.command, fill(step.args));
      // Checked before the messages, so that a wrong outcome shows the reply's JSON and not a
      // puzzling list of types.
      ASSERT_EQ(reply.ok, !step.refused) << reply.json;
      // Has to stay ahead of the fill() below: update_order keeps {aTotal} from its reply and
      // expects the same figure in its own message.
      ASSERT_TRUE(commands::testing::keep_values(reply.json, step.keep, vars_));
      // Takes what the sender got since the last call, so one step's messages aren't counted again
      // in the next.
      auto sent = sync_sent();
      // Table states are put after the sent messages, whatever moment they came at. The steps'
      // lists follow this: create_kot expects kot_created and then table_status_changed. The
      // exchange leaves an empty list behind for the next step.
      for (auto& table : std::exchange(tables_logged_, {})) sent.push_back(std::move(table));
      std::vector<std::string> types;
      for (const auto& payload : sent) {
        auto parsed = json::parse(payload);
        const json::Value* type = parsed.ok() ? parsed->find("type") : nullptr;
        // A payload that doesn't parse, or has no text under "type", stands in whole for its type.
        // The comparison then fails and prints it, where an empty name would hide it.
        types.push_back(type != nullptr && type->is_string() ? type->as_string() : payload);
      }
      std::vector<std::string> expected;
      for (const auto& s : step.sent) expected.push_back(s.type);
      // Equal lists have equal lengths, so the loop below may use one index for sent and
      // step.sent. That needs an ASSERT here: after an EXPECT the loop could run past the end of
      // step.sent.
      ASSERT_EQ(types, expected) << ::testing::PrintToString(sent);
      for (std::size_t i = 0; i < sent.size(); ++i) {
        // Kept in a variable of its own because rest is a view into it, and must not outlive the
        // text.
        std::string fields = fill(step.sent[i].fields);
        std::string_view rest = fields;
        // Looks for the pieces from left to right. With the message {"a":1,"b":2,"c":3} and the
        // fields "a":1…"c":3, the first piece is found at 1 and the search moves on to 6. The
        // second is then found at 13. Pieces in the opposite order would fail.
        for (std::size_t from = 0;;) {
          // Without a gap left, cut is npos and substr takes the whole rest as the last piece.
          std::size_t cut = rest.find(kGap);
          std::string piece(rest.substr(0, cut));
          from = sent[i].find(piece, from);
          EXPECT_NE(from, std::string::npos) << "message " << i + 1 << ": " << sent[i] << "\nlacks: " << piece;
          // Ends after the last piece, and also after a missing one: from is npos then, and adding
          // to it would wrap round to a place near the start.
          if (from == std::string::npos || cut == std::string_view::npos) break;
          // Moves past the piece just found, so that two equal pieces need two places in the
          // message.
          from += piece.size();
          rest = rest.substr(cut + kGap.size());
        }
      }
    }
  }

  // Written by keep_values and read by fill(). It lasts for the whole test, so the orders of one
  // test need names of their own, such as a, b, c and d below.
  std::map<std::string, std::string> vars_;
  // Filled by the capture callback when a commit is sealed and emptied by run() after each call.
  std::vector<std::string> tables_logged_;
  // Declared ahead of runtime_, which is built over it. Members are destroyed in reverse order, so
  // it outlasts the runtime.
  boost::asio::io_context io_;
  // Held by pointer because it can be made only once the base fixture has its context, and because
  // the outbox test swaps in a runtime of its own.
  std::unique_ptr<commands::CommandRuntime> runtime_;
};

// A dine-in order on its way through the kitchen, the floor and the till.
TEST_F(CallerTableTest, DineInOrderKitchenFloorAndTill) {
  // The table's state is what to follow here. T1 stays available when the order is created and
  // becomes occupied with the first KOT, then the transfer hands order, covers and notes to T2.
  // {total} is read after the second KOT took its line away, and the payment of 100 is cancelled
  // before the full one, so {total} is exactly what is due. Paying it frees T2, and cancelling
  // that payment occupies it again. A change of covers or notes is told with the old and new
  // status both "occupied".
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
         R"("newStatus":"occupied","orderId":"{order}","occupiedAt":")"}},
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
      // Pressed again on a screen that still showed it: the handover stands, nothing more is told.
      {"pickup_kot_from_terminal", R"("kotId":"{kot}")", {}},
      // The lines the KOT took with it are named first, for the other terminals to delete.
      {"cancel_kot", R"("id":"{kot2}","input":{"reason":"Guest changed mind","managerPin":"1234"})",
       {{"order_records", R"("orderId":"{order}",…"removedItemIds":["{line2}"]})"},
        {"kot_status_changed", R"("kotId":"{kot2}","orderId":"{order}",…"oldStatus":"pending",)"
                               R"("newStatus":"cancelled","station":"kitchen","tableNumber":"T1"})"}}},
      {"update_covers", R"("id":"tbl-1","covers":3)",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"occupied","orderId":"{order}","covers":3,)"}}},
      {"update_covers", R"("id":"tbl-1","covers":99)", {}, {}, true},
      {"update_table_notes", R"("id":"tbl-1","notes":"window")",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"occupied","orderId":"{order}","covers":3,"notes":"window",)"}}},
      {"update_table_notes", R"("id":"tbl-3","notes":"window")", {}, {}, true},
      // Occupied again by the order it runs, at the same moment: nothing of its state changes.
      {"update_table_status", R"("id":"tbl-1","input":{"status":"occupied","currentOrderId":"{order}"})", {}},
      // The guests' covers and notes go with them.
      {"transfer_table", R"("fromTableId":"tbl-1","toTableId":"tbl-2")",
       {{"table_status_changed", R"("tableId":"tbl-1","tableNumber":"T1","oldStatus":"occupied",)"
                                 R"("newStatus":"available","orderId":null,"updatedAt":")"},
        {"table_status_changed", R"("tableId":"tbl-2","tableNumber":"T2","oldStatus":"available",)"
                                 R"("newStatus":"occupied","orderId":"{order}","covers":3,"notes":"window",)"}}},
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
                                 R"("newStatus":"available","orderId":null,"updatedAt":")"}},
       {{"payment2", "id"}}},
      // A replay of the same payment sends nothing again.
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":{total},"paymentMethod":"card","idempotencyKey":"p2"})", {}},
      {"create_payment",
       R"("input":{"orderId":"{order}","amount":5,"paymentMethod":"cash","idempotencyKey":"p3"})", {}, {}, true},
      {"get_order", R"("id":"{order}")", {}, {{"paidStatus", "status"}}},
      // Cancelling the only payment of a settled order reopens it, back at its table.
      {"cancel_payment", R"("id":"{payment2}")",
       {{"payment_cancelled", R"("paymentId":"{payment2}","orderId":"{order}","reason":null})"},
        {"order_status_changed", R"("orderId":"{order}","oldStatus":"{paidStatus}","newStatus":"active",)"
                                 R"("reason":"payment_cancelled"})"},
        {"table_status_changed", R"("tableId":"tbl-2","tableNumber":"T2","oldStatus":"available",)"
                                 R"("newStatus":"occupied","orderId":"{order}",)"}}},
  });
}

// Edits and undoing: order updates, holds, cancellations, refunds, charges, pick-up.
TEST_F(CallerTableTest, EditsCancellationsRefundsChargesAndPickup) {
  // The end of an order_updated that says which fields changed and gives no values. It includes
  // the closing brace, so together with the piece before it, it pins everything from changedFields
  // to the end of the message.
  const std::string nulls = R"("status":null,"grandTotal":null,"tableNumber":null})";
  // Four orders share one database, and their idempotency keys differ so that none is taken for a
  // replay of another. Totals are read just before they are paid: {dTotal} comes after the
  // packaging charge was changed and reset. D has a quantity of 2, of which 1 is refunded, and a
  // request for 5 more is refused. Its KOT is made ready before the pick-up, hence the "ready" to
  // "completed" there. Refused calls are mixed in to show that they send nothing.
  run({
      // A: edited, a line cancelled, then the whole order cancelled with its open KOT.
      {"create_order", R"("input":{"orderType":"takeaway"})",
       {{"order_created", R"("orderType":"takeaway","status":"active","tableNumber":null,"customerName":null,)"}},
       {{"a", "id"}}},
      {"add_order_item", R"("orderId":"{a}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"a1"})",
       {{"order_updated"}, {"order_item_added"}}, {{"a1", "id"}}},
      {"add_order_item", R"("orderId":"{a}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"a2"})",
       {{"order_updated"}, {"order_item_added"}}, {{"a2", "id"}}},
      {"create_kot", R"("input":{"orderId":"{a}","orderItemIds":["{a1}"]})",
       {{"kot_created", R"("orderId":"{a}","tableNumber":null})"}}, {{"ka", "0.id"}, {"kaNumber", "0.kotNumber"}}},
      {"update_order", R"("id":"{a}","input":{"discountAmount":10})",
       {{"order_updated", R"({"type":"order_updated","orderId":"{a}","changedFields":["updated","discount"],)"
                          R"("status":"active","grandTotal":{aTotal},"tableNumber":null})"}},
       {{"aTotal", "grandTotal"}}},
      {"update_order", R"("id":"{a}","input":{"notes":"no chilli","customerName":"Ravi"})",
       {{"order_updated", R"("changedFields":["updated"],"status":"active",)"}}},
      {"update_order", R"("id":"{a}","input":{"status":"refunded"})", {}, {}, true},
      {"update_order", R"("id":"{a}","input":{"discountAmount":-1})", {}, {}, true},
      {"cancel_order_item", R"("orderId":"{a}","orderItemId":"{a2}","input":{"reason":"Out of stock"})",
       {{"order_records", R"("orderId":"{a}",…"removedItemIds":["{a2}"]})"},
        {"order_updated", R"("orderId":"{a}","changedFields":["items","totals"],)" + nulls}}},
      {"cancel_order_item", R"("orderId":"{a}","orderItemId":"{a2}","input":{"reason":"Again"})", {}, {}, true},
      {"cancel_order", R"("id":"{a}","input":{"reason":"Customer left","managerPin":"1234"})",
       {{"order_status_changed", R"({"type":"order_status_changed","orderId":"{a}","oldStatus":"active",)"
                                 R"("newStatus":"cancelled","reason":"Customer left"})"},
        {"kot_status_changed", R"("kotId":"{ka}","orderId":"{a}","kotNumber":"{kaNumber}","oldStatus":"pending",)"
                               R"("newStatus":"cancelled","station":"kitchen"})"}}},
      {"cancel_order", R"("id":"{a}","input":{"reason":"Again","managerPin":"1234"})", {}, {}, true},

      // B: put on hold, which withdraws its pending KOT, and taken back.
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"order_created"}}, {{"b", "id"}}},
      {"add_order_item", R"("orderId":"{b}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"b1"})",
       {{"order_updated"}, {"order_item_added"}}},
      {"create_kot", R"("input":{"orderId":"{b}"})", {{"kot_created"}}, {{"kb", "0.id"}}},
      {"update_order", R"("id":"{b}","input":{"status":"held"})",
       {{"order_updated", R"("changedFields":["updated","status"],"status":"held",)"},
        {"kot_status_changed", R"("kotId":"{kb}","orderId":"{b}",…"oldStatus":"pending","newStatus":"cancelled")"}}},
      {"update_order", R"("id":"{b}","input":{"status":"active"})",
       {{"order_updated", R"("changedFields":["updated","status"],"status":"active",)"}}},

      // C: paid in full, then refunded as a whole.
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"order_created"}}, {{"c", "id"}}},
      {"add_order_item", R"("orderId":"{c}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"c1"})",
       {{"order_updated"}, {"order_item_added"}}},
      {"create_kot", R"("input":{"orderId":"{c}"})", {{"kot_created"}}, {{"kc", "0.id"}}},
      {"get_order", R"("id":"{c}")", {}, {{"cTotal", "grandTotal"}}},
      {"create_payment", R"("input":{"orderId":"{c}","amount":{cTotal},"paymentMethod":"cash","idempotencyKey":"pc"})",
       {{"payment_created", R"("orderId":"{c}","amount":{cTotal},"paymentMethod":"cash","orderCompleted":true})"}}},
      {"get_order", R"("id":"{c}")", {}, {{"cStatus", "status"}}},
      {"refund_order", R"("id":"{c}","input":{"reason":"Cold food","managerPin":"0000"})", {}, {}, true},
      {"refund_order", R"("id":"{c}","input":{"reason":"Cold food","managerPin":"1234"})",
       {{"order_status_changed", R"("orderId":"{c}","oldStatus":"{cStatus}","newStatus":"cancelled",)"
                                 R"("reason":"Full refund"})"},
        {"kot_status_changed", R"("kotId":"{kc}","orderId":"{c}",…"oldStatus":"pending","newStatus":"cancelled")"}}},

      // D: charges changed and reset, paid, partly refunded, picked up.
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"order_created"}}, {{"d", "id"}}},
      {"add_order_item", R"("orderId":"{d}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"d1"})",
       {{"order_updated"}, {"order_item_added"}}, {{"d1", "id"}}},
      {"override_order_charge",
       R"("orderId":"{d}","input":{"chargeType":"packaging","overrideAmount":20,"reason":"Big box","managerPin":"1234"})",
       {{"order_updated", R"("orderId":"{d}","changedFields":["charges"],)" + nulls}}},
      {"override_order_charge", R"("orderId":"{d}","input":{"chargeType":"tip","overrideAmount":20})", {}, {}, true},
      {"reset_order_charge", R"("orderId":"{d}","chargeType":"packaging")",
       {{"order_updated", R"("orderId":"{d}","changedFields":["charges"],)" + nulls}}},
      {"create_kot", R"("input":{"orderId":"{d}"})", {{"kot_created"}}, {{"kd", "0.id"}, {"kdNumber", "0.kotNumber"}}},
      {"get_order", R"("id":"{d}")", {}, {{"dTotal", "grandTotal"}}},
      // Paid while the kitchen still works on it: the order is "paid" and its KOT stays open.
      {"create_payment", R"("input":{"orderId":"{d}","amount":{dTotal},"paymentMethod":"upi","idempotencyKey":"pd"})",
       {{"payment_created", R"("orderId":"{d}","amount":{dTotal},"paymentMethod":"upi","orderCompleted":true})"}}},
      {"update_kot_status", R"("id":"{kd}","input":{"status":"ready"})",
       {{"kot_status_changed", R"("kotId":"{kd}",…"oldStatus":"pending","newStatus":"ready")"}}},
      {"partial_refund_order",
       R"("id":"{d}","input":{"reason":"One was cold","managerPin":"1234","items":[{"orderItemId":"{d1}","quantity":1}]})",
       {{"order_updated", R"("orderId":"{d}","changedFields":["partial_refund","totals"],)" + nulls}}},
      {"partial_refund_order",
       R"("id":"{d}","input":{"reason":"Too many","managerPin":"1234","items":[{"orderItemId":"{d1}","quantity":5}]})",
       {}, {}, true},
      {"mark_order_picked_up", R"("orderId":"{d}")",
       {{"kot_status_changed", R"({"type":"kot_status_changed","kotId":"{kd}","orderId":"{d}",)"
                               R"("kotNumber":"{kdNumber}","oldStatus":"ready","newStatus":"completed",)"
                               R"("station":"kitchen"})"},
        {"order_updated", R"("orderId":"{d}","changedFields":["picked_up"],"status":"{dStatus}",)"
                          R"("grandTotal":null,"tableNumber":null})"}},
       {{"dStatus", "status"}}},
  });
}

// The floor and the kitchen's sweep: a split onto a free table, a merge, and
// stale KOTs completed by the sweep.
TEST_F(CallerTableTest, SplitMergeAndStaleKotSweep) {
  // The order's three lines are used up in turn: o2 is split off to T4 and o3 to an order without
  // a table. That leaves o1 alone on T3, and splitting it off is refused. T4 must be occupied by
  // the split before the merge can free it. The sweep runs twice: just after the KOT became ready
  // it finds nothing, and once the SQL has moved ready_at back to 2000 it completes the KOT.
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T3"})", {{"order_created"}}, {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-paneer","quantity":1,"idempotencyKey":"o1"})",
       {{"order_updated"}, {"order_item_added"}}, {{"o1", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-dal","quantity":1,"idempotencyKey":"o2"})",
       {{"order_updated"}, {"order_item_added"}}, {{"o2", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-dal","quantity":3,"idempotencyKey":"o3"})",
       {{"order_updated"}, {"order_item_added"}}, {{"o3", "id"}}},
      {"create_kot", R"("input":{"orderId":"{o}"})",
       {{"kot_created", R"("orderId":"{o}","tableNumber":"T3"})"},
        {"table_status_changed", R"("tableId":"tbl-3","tableNumber":"T3","oldStatus":"available",)"
                                 R"("newStatus":"occupied","orderId":"{o}",)"}},
       {{"k", "0.id"}, {"kNumber", "0.kotNumber"}}},
      {"split_table", R"("input":{"tableId":"tbl-3","orderItemIds":["{o2}"],"targetTableId":"tbl-3"})", {}, {}, true},
      {"split_table", R"("input":{"tableId":"tbl-3","orderItemIds":["{o2}"],"targetTableId":"tbl-4"})",
       {{"table_status_changed", R"({"type":"table_status_changed","tableId":"tbl-4","tableNumber":"T4",)"
                                 R"("oldStatus":"available","newStatus":"occupied","orderId":"{split}",)"}},
       {{"split", "newOrder.id"}}},
      // Without a target table the split-off order has no table: nothing to tell.
      {"split_table", R"("input":{"tableId":"tbl-3","orderItemIds":["{o3}"]})", {}},
      {"split_table", R"("input":{"tableId":"tbl-3","orderItemIds":["{o1}"]})", {}, {}, true},
      // The merged-away table is free on every floor.
      {"merge_tables", R"("input":{"sourceTableIds":["tbl-4"],"targetTableId":"tbl-3"})",
       {{"table_status_changed", R"("tableId":"tbl-4","tableNumber":"T4","oldStatus":"occupied",)"
                                 R"("newStatus":"available","orderId":null,"updatedAt":")"}}},
      {"update_table_status", R"("id":"tbl-2","input":{"status":"reserved"})",
       {{"table_status_changed", R"("tableId":"tbl-2","tableNumber":"T2","oldStatus":"available",)"
                                 R"("newStatus":"reserved","orderId":null,"updatedAt":")"}}},
      {"update_table_status", R"("id":"tbl-2","input":{"status":"dirty"})", {}, {}, true},
      {"update_kot_status", R"("id":"{k}","input":{"status":"ready"})", {{"kot_status_changed"}}},
      {"auto_complete_stale_kots", "", {}},
      {"auto_complete_stale_kots", "",
       {{"kot_status_changed", R"({"type":"kot_status_changed","kotId":"{k}","orderId":"{o}",)"
                               R"("kotNumber":"{kNumber}","oldStatus":"ready","newStatus":"completed",)"
                               R"("station":"kitchen",…"tableNumber":"T3"})"}},
       {}, false, "UPDATE kots SET ready_at = '2000-01-01 00:00:00' WHERE id = '{k}'"},
  });
}

// Customer credit, the special-instruction chips and the user commands.
TEST_F(CallerTableTest, CreditChipsAndUsers) {
  // Set before the steps run, since one of them pays by credit.
  exec("UPDATE settings SET credit_enabled = 1");
  // Given a fixed id, so the steps can write cu-1 without keeping it from a reply. The customer
  // starts with no charge against it, which is why the first credit_charged has a balanceAfter
  // equal to the order's total.
  exec("INSERT INTO customers (id, phone, name, credit_limit) VALUES ('cu-1', '9876543210', 'Asha', 5000)");
  // The credit part runs on one balance: the charge brings it to {total}, a payment of 100 lowers
  // it to {balance}, and 99999 is refused. The chips' changedAt isn't known to the test, so a gap
  // stands for the date and time and only the +00:00 is checked. A user command tells twice, first
  // user_changed and then the note that rows of users changed. A PIN set after the deactivation is
  // still told, with isActive false.
  run({
      {"create_order", R"("input":{"orderType":"dine_in","tableNumber":"T4","customerId":"cu-1"})",
       {{"order_created"}}, {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-dal","quantity":2,"idempotencyKey":"o1"})",
       {{"order_updated"}, {"order_item_added"}}},
      {"create_kot", R"("input":{"orderId":"{o}"})", {{"kot_created"}, {"table_status_changed"}}, {{"k", "0.id"}}},
      {"update_kot_status", R"("id":"{k}","input":{"status":"ready"})", {{"kot_status_changed"}}},
      {"get_order", R"("id":"{o}")", {}, {{"total", "grandTotal"}}},
      // The payment completes the ready KOT and the order, and frees the table.
      {"create_payment",
       R"("input":{"orderId":"{o}","amount":{total},"paymentMethod":"credit","idempotencyKey":"pc","skipKotCheck":true})",
       {{"payment_created", R"("orderId":"{o}","amount":{total},"paymentMethod":"credit","orderCompleted":true})"},
        {"kot_status_changed", R"("kotId":"{k}","orderId":"{o}",…"oldStatus":"ready","newStatus":"completed",)"
                               R"("station":"kitchen",…"tableNumber":"T4"})"},
        {"credit_charged", R"({"type":"credit_charged","customerId":"cu-1","orderId":"{o}","amount":{total},)"
                           R"("balanceAfter":{total}})"},
        {"table_status_changed", R"("tableId":"tbl-4","tableNumber":"T4","oldStatus":"occupied",)"
                                 R"("newStatus":"available","orderId":null,"updatedAt":")"}}},
      {"record_credit_payment",
       R"("input":{"customerId":"cu-1","amount":100,"paymentMethod":"cash","idempotencyKey":"cp1"})",
       {{"credit_payment_recorded", R"({"type":"credit_payment_recorded","customerId":"cu-1","amount":100.0,)"
                                    R"("balanceAfter":{balance}})"}},
       {{"balance", "balanceAfter"}}},
      {"record_credit_payment",
       R"("input":{"customerId":"cu-1","amount":100,"paymentMethod":"cash","idempotencyKey":"cp1"})", {}},
      {"record_credit_payment",
       R"("input":{"customerId":"cu-1","amount":99999,"paymentMethod":"cash","idempotencyKey":"cp2"})", {}, {}, true},
      // A customer is not sent; a shift's row follows its opening.
      {"create_customer", R"("input":{"name":"Meera","phone":"9123456780"})", {}},
      {"open_shift", R"("input":{"openingCash":500})",
       {{"records_changed", R"({"type":"records_changed","changed":["shifts/)"}}},

      {"add_special_instruction", R"("input":{"label":"Extra lemon"},"managerPin":"9999")", {}, {}, true},
      {"add_special_instruction", R"("input":{"label":"Extra lemon"},"managerPin":"1234")",
       {{"special_instructions_changed", R"({"type":"special_instructions_changed","changeType":"added",)"
                                         R"("instructionId":"{chip}","changedAt":"…+00:00"})"}},
       {{"chip", "id"}}},
      {"update_special_instruction", R"("id":"{chip}","input":{"label":"More lemon"},"managerPin":"1234")",
       {{"special_instructions_changed", R"("changeType":"updated","instructionId":"{chip}",)"}}},
      {"reorder_special_instructions", R"("input":{"ids":["{chip}"]},"managerPin":"1234")",
       {{"special_instructions_changed", R"("changeType":"reordered","instructionId":null,"changedAt":"…+00:00"})"}}},
      {"delete_special_instruction", R"("id":"{chip}","managerPin":"1234")",
       {{"special_instructions_changed", R"("changeType":"deleted","instructionId":"{chip}",)"}}},
      {"reset_special_instructions", R"("managerPin":"1234")",
       {{"special_instructions_changed", R"("changeType":"reset","instructionId":null,)"}}},
      {"migrate_local_instructions", R"("input":{"labels":["Half portion"]})",
       {{"special_instructions_changed", R"("changeType":"migrated","instructionId":null,)"}}},
      {"migrate_local_instructions", R"("input":{"labels":["half PORTION","Less Spicy"]})", {}},

      {"create_user",
       R"("input":{"username":"cook2","password":"Secret123","displayName":"Cook Two","role":"kitchen"},"createdBy":"{owner}")",
       {{"user_changed", R"({"type":"user_changed","userId":"{user}","username":"cook2","displayName":"Cook Two",)"
                         R"("role":"kitchen","changeType":"created","isActive":true,"updatedAt":"{at}"})"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}},
       {{"user", "id"}, {"at", "updatedAt"}}},
      {"create_user",
       R"("input":{"username":"cook2","password":"Secret123","displayName":"Again","role":"kitchen"},"createdBy":"{owner}")",
       {}, {}, true},
      {"update_user", R"("id":"{user}","input":{"displayName":"Chef Two"},"updatedBy":"{owner}")",
       {{"user_changed", R"("userId":"{user}","username":"cook2","displayName":"Chef Two","role":"kitchen",)"
                         R"("changeType":"updated","isActive":true,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"set_user_pin", R"("userId":"{user}","input":{"pin":"4826"})",
       {{"user_changed", R"("userId":"{user}",…"changeType":"pin_changed","isActive":true,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"change_password", R"("userId":"{user}","input":{"newPassword":"Another123"},"changedBy":"{owner}")",
       {{"user_changed", R"("userId":"{user}",…"changeType":"password_changed","isActive":true,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"reset_user_password", R"("userId":"{user}","newPassword":"Third1234","resetBy":"{owner}")",
       {{"user_changed", R"("userId":"{user}",…"changeType":"password_changed","isActive":true,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"deactivate_user", R"("id":"{user}","deactivatedBy":"{owner}")",
       {{"user_changed", R"("userId":"{user}","username":"cook2","displayName":"Chef Two","role":"kitchen",)"
                         R"("changeType":"deactivated","isActive":false,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"deactivate_user", R"("id":"{owner}","deactivatedBy":"{owner}")", {}, {}, true},
      {"set_user_pin", R"("userId":"{user}","input":{"pin":"4827"})",
       {{"user_changed", R"("changeType":"pin_changed","isActive":false,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"update_own_profile", R"("input":{"displayName":"The Owner"})",
       {{"user_changed", R"("userId":"{owner}",…"displayName":"The Owner",…"changeType":"updated","isActive":true,)"},
        {"records_changed", R"({"type":"records_changed","changed":["users"])"}}},
      {"create_role", R"("input":{"name":"Runner","description":"Runs food","permissionIds":[]})",
       {{"records_changed", R"({"type":"records_changed","changed":["roles")"}}},
  });
}

// A sync sender that holds every send until the test opens it.
class GatedSender final : public sync::SyncSender {
 public:
  // The user's change is the first message; the note of its rows follows it.
  bool send_sync_message(sync::SyncPayload payload) override {
    // Blocks the thread that sends, not the test's. Once open() has been called this returns at
    // once, so later messages pass straight through.
    opened_.wait();
    // A promise takes one value and throws on a second, so the note of the rows that follows must
    // not reach set_value.
    if (!told_) first.set_value(sync::serialize_sync_payload(payload));
    told_ = true;
    // Reports the message as sent, whatever it was.
    return true;
  }
  // To be called once per gate: a second set_value on the same promise throws.
  void open() { open_.set_value(); }
  // Public so that the test can take its future before a command runs, then wait on it or read the
  // text.
  std::promise<std::string> first;

 private:
  bool told_ = false;  // sends come one at a time, from the outbox's thread
  // Must stay above opened_, whose initialiser takes the future from it. Members are initialised
  // in the order they are declared.
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
};

// The order's offer, discount and coupon, and a KOT sent to its printer: each
// change tells the other terminals; a refused one and a second print do not.
TEST_F(CallerTableTest, OffersDiscountsCouponsAndKotPrint) {
  // Lives until the end of the test, because print_kot connects to its address and the jobs are
  // counted after the steps.
  printing::testing::LoopbackPrinter printer;
  // The coupon has been valid since 2020 and is stored as WELCOME, while the step below gives it
  // in small letters and is accepted. It is put in by SQL, so the steps begin with a coupon
  // already there.
  exec("UPDATE settings SET printer_kot = '" + printer.address() + "';"
       "INSERT INTO coupons (id, code, discount_type, discount_value, per_customer_limit, valid_from) VALUES "
       "('cp-1', 'WELCOME', 'percentage', 10, 0, '2020-01-01')");
  // The order has a quantity of 2, exactly the offer's minQuantity. Offer, bill discount and
  // coupon are applied and taken off one after another, so no two of them are on the order
  // together and each message can be laid to one change. Taking the coupon off sends two updates,
  // the discount's before the coupon's, and run() holds them to that order.
  run({
      {"create_order", R"("input":{"orderType":"takeaway"})", {{"order_created"}}, {{"o", "id"}}},
      {"add_order_item", R"("orderId":"{o}","input":{"itemId":"m-paneer","quantity":2,"idempotencyKey":"o1"})",
       {{"order_updated"}, {"order_item_added"}}},
      {"create_offer",
       R"("input":{"name":"Lunch","offerType":"category","validFrom":"2025-01-01",)"
       R"("rules":[{"ruleType":"buy_category","categoryId":"c-food","minQuantity":2}],)"
       R"("rewards":[{"rewardType":"discount_category","categoryId":"c-food","discountType":"percent",)"
       R"("discountValue":10}]})",
       {}, {{"offer", "id"}}},
      {"apply_offer", R"("orderId":"{o}","offerId":"missing")", {}, {}, true},
      {"apply_offer", R"("orderId":"{o}","offerId":"{offer}")",
       {{"order_updated", R"({"type":"order_updated","orderId":"{o}","changedFields":["offer"],"status":null,)"
                          R"("grandTotal":null,"tableNumber":null})"}}},
      {"remove_offer", R"("orderId":"{o}")",
       {{"order_updated", R"({"type":"order_updated","orderId":"{o}","changedFields":["offer"],)"}}},
      // The bill's discount and its coupon: one message a change, two when a coupon goes.
      {"apply_bill_discount", R"("orderId":"{o}","input":{"discountType":"fixed","discountValue":20})",
       {{"order_updated", R"({"type":"order_updated","orderId":"{o}","changedFields":["discount"],"status":null,)"}}},
      {"apply_bill_discount", R"("orderId":"{o}","input":{"discountType":"bogus","discountValue":20})", {}, {}, true},
      {"remove_bill_discount", R"("orderId":"{o}")",
       {{"order_updated", R"({"type":"order_updated","orderId":"{o}","changedFields":["discount"],)"}}},
      {"apply_coupon", R"("orderId":"{o}","input":{"couponCode":"nosuch"})", {}, {}, true},
      {"apply_coupon", R"("orderId":"{o}","input":{"couponCode":"welcome"})",
       {{"order_updated", R"({"type":"order_updated","orderId":"{o}","changedFields":["coupon"],)"}}},
      {"remove_coupon", R"("orderId":"{o}")",
       {{"order_updated", R"("changedFields":["discount"],)"}, {"order_updated", R"("changedFields":["coupon"],)"}}},
      {"create_kot", R"("input":{"orderId":"{o}"})", {{"kot_created"}}, {{"k", "0.id"}}},
      {"print_kot", R"("kotId":"{k}")", {{"kot_printed", R"({"type":"kot_printed","kotId":"{k}","orderId":"{o}",)"}}},
      {"print_kot", R"("kotId":"{k}")", {}},
  });
  // Two jobs show that the second print_kot did print, though its step expects no message: a
  // reprint reaches the paper and isn't told to the other terminals.
  EXPECT_EQ(printer.jobs(2).size(), 2u);
}

// The program's outbox: a user command replies while its user_changed is
// still on its way, which then leaves on a task of its own.
TEST_F(CallerTableTest, UserChangesLeaveOnATaskTheCommandDoesNotWaitFor) {
  // Declared outside the block so that it outlives the outbox, which still calls it while
  // finishing its sends.
  GatedSender gate;
  // Taken before anything can be sent. A promise gives out its future once, so the waits and the
  // read below share this one.
  auto arrived = gate.first.get_future();
  {
    // Sends through the gate, in place of the outbox the fixture's context came with.
    commands::LiveOutbox live(nullptr, &gate);
    // A copy, so that pointing it at the local outbox leaves the fixture's own context as it was.
    commands::CommandContext ctx = ctx_;
    ctx.services.outbox = &live;
    // Replaces the fixture's runtime, because call() goes through runtime_. The new one reaches
    // the local outbox through its context, so it has to be gone before the block ends.
    runtime_ = std::make_unique<commands::CommandRuntime>(io_, ctx, 2);
    // The gate is still shut here. If the command waited for its send, this call would never
    // return, since the gate is opened further down on this same thread.
    auto reply = call("update_own_profile", R"("input":{"displayName":"The Owner"})");
    // A timeout means no message has passed the gate although the reply is already here. The
    // result is stored now and judged later, as it would mean nothing once the gate is open.
    bool still_held = arrived.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
    // Comes before the checks and before the end of the block: the outbox waits there for its
    // sends, and with the gate shut it would wait for ever.
    gate.open();
    // EXPECT rather than ASSERT, so that a failure doesn't leave the block before the runtime is
    // reset below.
    EXPECT_TRUE(reply.ok) << reply.json;
    EXPECT_TRUE(still_held);
    // The runtime's context holds a pointer to live, which is destroyed at the closing brace, so
    // the runtime is ended first.
    runtime_.reset();
  }  // the outbox waits for its sends in flight
  // No time is allowed, because the outbox finished its sends as it was destroyed and the message
  // must be there by now. Stopping here on failure also keeps get() from blocking.
  ASSERT_EQ(arrived.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  std::string sent = arrived.get();
  // Looks at the first message alone, which has to be the user's change and not the note of its
  // rows. The id is written out in full, so the change is tied to the user who made the call.
  EXPECT_NE(sent.find(R"({"type":"user_changed","userId":"user_default_owner",)"), std::string::npos) << sent;
  EXPECT_NE(sent.find(R"("displayName":"The Owner",)"), std::string::npos) << sent;
}

}  // namespace
}  // namespace tavolyn::testing
