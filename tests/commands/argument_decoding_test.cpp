// The argument rules as the front end meets them: calls through the
// dispatcher, whose commands read their arguments before anything else.
// Commands whose bodies are not built answer "not available yet" once their
// arguments have been read, so that reply means "the arguments were accepted".

#include <gtest/gtest.h>

#include "command_runtime_fixture.hpp"
#include "commands/kit/params.hpp"
#include "commands/offers/offers_args.hpp"
#include "commands/sync/sync_args.hpp"
#include "json/write.hpp"
#include "sync/messages/utc_time.hpp"

namespace tavolyn::commands {
namespace {

using testing::body_from_text;

// Error replies are JSON strings, so expected messages must be quoted and escaped the same way. A
// message holding string "x" is compared as string \"x\" inside outer quotes.
std::string json_text(std::string_view text) {
  std::string out;
  json::write_string(out, text);
  return out;
}

// Takes the command before the key, though the message names the key first. The reason is passed
// unescaped, since json_text escapes the whole message once at the end.
std::string refused(std::string_view command, std::string_view key, std::string_view reason) {
  return json_text("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
                std::string(reason));
}

// A built command whose arguments were read: its body refuses the made-up token.
std::string reached_body() { return json_text("Invalid or expired session"); }

// A purchase-order write whose arguments were read: its body first asks
// whether this terminal is the primary, which a database never opened is not.
std::string reached_primary_check() { return json_text("This feature is only available on the Primary terminal"); }

// One call and the exact reply it must get. An accepted body also has an expected error, namely
// the one its command's own body raises after decoding, so expected is filled in for both
// outcomes.
struct Case {
  const char* what;
  const char* command;
  const char* body;
  std::string expected;  // the reply's JSON text
};

class ArgumentDecoding : public testing::RuntimeFixture {
 protected:
  // context() has to be static: it runs to build the base class's argument, before the base
  // exists, when calling an ordinary member function would be undefined.
  ArgumentDecoding() : RuntimeFixture(context()) {}
  static CommandContext context() {
    // The menu commands take the database state before their arguments; the
    // few calls below that reach a body are refused by its session check
    // (the token is made up), so a database that is never opened will do.
    CommandContext c;
    c.db = std::make_shared<db::Database>("unused.db", db::Connection());
    return c;
  }

  // Demands a failed reply for each case, including those whose arguments are accepted. A command
  // that succeeds therefore can't be listed here and needs its own check, as close_expo_window has
  // below. The checks are EXPECT rather than ASSERT, so one bad case does not hide the ones after
  // it.
  void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      auto reply = call(c.command, c.body);
      EXPECT_FALSE(reply.ok) << c.what;
      EXPECT_EQ(reply.json, c.expected) << c.what << "\n  body: " << c.body;
    }
  }
};

// Covers how a record is read from a JSON object. Present values are checked first, in byte order
// of their keys, and only then are missing fields looked for. With unitCost "x" and notes 5 both
// wrong, notes is reported although it comes second in the text, because 'n' sorts before 'u'. For
// a repeated key the last value replaces the earlier ones, so a faulty first value does no harm
// and a faulty last one is refused.
TEST_F(ArgumentDecoding, ParametersAndObjectForm) {
  // This command's accepted cases end in reached_primary_check() rather than reached_body(),
  // because its body asks about the primary terminal before it looks at the session.
  const char* po = "add_purchase_order_item";
  // In the escaping case the decoded text is a, quote, b, backslash, c, newline. The message shows
  // it with those characters escaped, and json_text then escapes the message again for the reply,
  // so the expected reason is written with one level of escapes and not two.
  run({
      {"required parameter absent", "create_order", "{}",
       refused("create_order", "input", "command create_order missing required key input")},
      {"body not an object", "create_order", "[1]",
       refused("create_order", "input", "command create_order missing required key input")},
      {"required parameter null", po, R"({"token":"t","poId":"p","input":null})",
       refused(po, "input", "invalid type: null, expected struct AddPOItemInput")},
      {"record as a string", po, R"({"token":"t","poId":"p","input":"x"})",
       refused(po, "input", "invalid type: string \"x\", expected struct AddPOItemInput")},
      {"good object", po, R"({"token":"t","poId":"p","input":{"stockItemId":"s","orderedQuantity":2,"unitCost":1.5}})", reached_primary_check()},
      {"unknown keys of any type are skipped", po,
       R"({"token":"t","poId":"p","other":[1],"input":{"zzz":{"a":1},"stockItemId":"s","orderedQuantity":2,"unitCost":1,"x":null}})",
       reached_primary_check()},
      {"two bad values: the first key in byte order is named", po,
       R"({"token":"t","poId":"p","input":{"unitCost":"x","notes":5,"stockItemId":"s","orderedQuantity":1}})",
       refused(po, "input", "invalid type: integer `5`, expected a string")},
      {"bad value beats a missing field", po, R"({"token":"t","poId":"p","input":{"unitCost":"x"}})",
       refused(po, "input", "invalid type: string \"x\", expected f64")},
      {"missing fields: the first in declaration order", po, R"({"token":"t","poId":"p","input":{"stockItemId":"s","notes":null}})",
       refused(po, "input", "missing field `orderedQuantity`")},
      {"keys compare byte for byte", po, R"({"token":"t","poId":"p","input":{"stockitemid":"s","orderedQuantity":1,"unitCost":1}})",
       refused(po, "input", "missing field `stockItemId`")},
      {"snake case is another key", po, R"({"token":"t","poId":"p","input":{"stock_item_id":"s","orderedQuantity":1,"unitCost":1}})",
       refused(po, "input", "missing field `stockItemId`")},
      {"repeated key inside a record keeps its last value", po,
       R"({"token":"t","poId":"p","input":{"stockItemId":5,"orderedQuantity":1,"unitCost":1,"stockItemId":"s"}})", reached_primary_check()},
      {"repeated key inside a record: last value is the one read", po,
       R"({"token":"t","poId":"p","input":{"stockItemId":"s","orderedQuantity":1,"unitCost":1,"stockItemId":5}})",
       refused(po, "input", "invalid type: integer `5`, expected a string")},
      {"repeated parameter keeps its last value", po,
       R"({"token":"t","poId":"p","input":"x","input":{"stockItemId":"s","orderedQuantity":1,"unitCost":1}})", reached_primary_check()},
      {"optional field null equals absent", po,
       R"({"token":"t","poId":"p","input":{"stockItemId":"s","orderedQuantity":1,"unitCost":1,"taxRate":null,"notes":null}})", reached_primary_check()},
      {"number for a text", po, R"({"token":"t","poId":"p","input":{"stockItemId":1.5,"orderedQuantity":1,"unitCost":1}})",
       refused(po, "input", "invalid type: floating point `1.5`, expected a string")},
      {"text for a number", po, R"({"token":"t","poId":"p","input":{"stockItemId":"s","orderedQuantity":"1","unitCost":1}})",
       refused(po, "input", "invalid type: string \"1\", expected f64")},
      {"string description escapes", po, R"({"token":"t","poId":"p","input":{"stockItemId":"s","orderedQuantity":"a\"b\\c\n","unitCost":1}})",
       refused(po, "input", "invalid type: string \"a\\\"b\\\\c\\n\", expected f64")},
  });
}

// Covers the scalar and list rules: nothing is converted between JSON types, so neither 1 nor
// "true" will do for a flag and "5" will not do for an integer.
TEST_F(ArgumentDecoding, NumbersFlagsAndLists) {
  const char* cancel = "cancel_order_item";
  // Splices the value into the body as raw JSON text, so the spelling of a number reaches the
  // parser unchanged. That is what lets 5 and 5.0 be told apart.
  auto qty = [](const char* v) {
    return std::string(R"({"token":"t","orderId":"o","orderItemId":"i","input":{"reason":"r","cancelQty":)") + v +
           "}}";
  };
  struct NumberCase {
    const char* value;
    const char* reason;  // nullptr: accepted
  };
  // The accepted values include both ends of the i32 range, and one step beyond each end is
  // refused. The wording shows which check failed: a whole number that does not fit is an "invalid
  // value", while anything not written as an integer is an "invalid type". So 1e3 is refused as
  // floating point, shown as 1000.0, though it equals a whole number that would fit.
  const NumberCase numbers[] = {
      {"5", nullptr},
      {"2147483647", nullptr},
      {"-2147483648", nullptr},
      {"5.0", "invalid type: floating point `5.0`, expected i32"},
      {"1e3", "invalid type: floating point `1000.0`, expected i32"},
      {"-0.5", "invalid type: floating point `-0.5`, expected i32"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"true", "invalid type: boolean `true`, expected i32"},
      {"\"5\"", "invalid type: string \"5\", expected i32"},
      {"[]", "invalid type: sequence, expected i32"},
      {"{}", "invalid type: map, expected i32"},
  };
  for (const auto& n : numbers) {
    // Held in a local because the call gets only a view of it, and the text must outlive that
    // call.
    std::string body = qty(n.value);
    auto reply = call(cancel, std::string_view(body));
    // The null test has to come before refused() is called, since making a string_view from a null
    // pointer is undefined.
    EXPECT_EQ(reply.json, n.reason ? refused(cancel, "input", n.reason) : reached_body()) << n.value;
  }
  // The large cursor 9007199254740993 is 2^53 + 1, which a double can't represent. Here only its
  // acceptance is checked, not the value stored. The next case, 9223372036854775808, is 2^63, one
  // more than an i64 holds. For lists, an empty array is accepted but an object is not, and one
  // wrong item refuses the whole list with a message about that item.
  run({
      {"flag given 1", "list_customers", R"({"token":"t","filter":{"isActive":1}})",
       refused("list_customers", "filter", "invalid type: integer `1`, expected a boolean")},
      {"flag given a text", "list_customers", R"({"token":"t","filter":{"isActive":"true"}})",
       refused("list_customers", "filter", "invalid type: string \"true\", expected a boolean")},
      {"optional filter absent", "list_customers", R"({"token":"t"})", reached_body()},
      {"optional filter null", "list_customers", R"({"token":"t","filter":null})", reached_body()},
      {"i64 field takes a large whole number", "set_bar_transfer_cursor", R"({"token":"t","input":{"cursorId":9007199254740993}})",
       reached_body()},
      {"i64 field out of range", "set_bar_transfer_cursor", R"({"token":"t","input":{"cursorId":9223372036854775808}})",
       refused("set_bar_transfer_cursor", "input",
               "invalid value: integer `9223372036854775808`, expected i64")},
      {"list of texts with a number", "merge_tables", R"({"token":"t","input":{"sourceTableIds":["a",2],"targetTableId":"t"}})",
       refused("merge_tables", "input", "invalid type: integer `2`, expected a string")},
      {"list given an object", "merge_tables", R"({"token":"t","input":{"sourceTableIds":{},"targetTableId":"t"}})",
       refused("merge_tables", "input", "invalid type: map, expected a sequence")},
      {"list of records with a string item", "bulk_import_opening_stock", R"({"token":"t","items":["x"]})",
       refused("bulk_import_opening_stock", "items", "invalid type: string \"x\", expected struct OpeningStockRow")},
      {"empty list of records", "bulk_import_opening_stock", R"({"token":"t","items":[]})", reached_body()},
      {"list parameter must be an array", "bulk_import_opening_stock", R"({"token":"t","items":{"name":"x"}})",
       refused("bulk_import_opening_stock", "items", "invalid type: map, expected a sequence")},
  });
}

// The printer target's enumerations are read through test_printer, a built
// command: tests/commands/printing/printer_commands_test.cpp.
TEST_F(ArgumentDecoding, Enumerations) {
  // The other values given here fit their fields, so role alone is refused. The message lists the
  // accepted spellings, and adding, renaming or reordering a role changes the expected text.
  auto terminal = call("update_terminal_config",
                       R"({"token":"x","config":{"terminalId":"t","terminalName":"n","role":"server","websocketPort":1,"restPort":2}})");
  EXPECT_EQ(terminal.json, refused("update_terminal_config", "config",
                                   "unknown variant `server`, expected one of `primary`, `backup`, `client`"));
}

// A record may also come as an array, its elements taken by position in the order the fields are
// declared. Inserting or reordering fields therefore changes what existing arrays mean. Elements
// are read from left to right and the first fault ends the reading, so a wrong first element is
// reported even when the array is also too long. Unlike in the object form, an optional field
// can't be left out here: it has to be given as null unless it has a default.
TEST_F(ArgumentDecoding, SequenceForm) {
  // The length in a "too short" message is the index of the first element that could not be
  // filled. That is usually the array's own length, but not when a default was used: the context
  // ["dine_in",100,null] has three elements, index 3 takes its default, index 4 has none, and the
  // message says 4. A "too long" message gives the array's full length instead. Items inside a
  // list follow the same rules, and one list may mix objects and arrays.
  run({
      {"array too short", "add_purchase_order_item", R"({"token":"t","poId":"p","input":["s",1,2]})",
       refused("add_purchase_order_item", "input", "invalid length 3, expected struct AddPOItemInput with 5 elements")},
      {"array too long", "add_purchase_order_item", R"({"token":"t","poId":"p","input":["s",1,2,null,null,6]})",
       refused("add_purchase_order_item", "input", "invalid length 6, expected fewer elements in array")},
      {"empty array", "list_customers", R"({"token":"t","filter":[]})",
       refused("list_customers", "filter", "invalid length 0, expected struct CustomerFilter with 2 elements")},
      {"an optional element cannot be skipped", "list_customers", R"({"token":"t","filter":["a"]})",
       refused("list_customers", "filter", "invalid length 1, expected struct CustomerFilter with 2 elements")},
      {"optional element given as null", "list_customers", R"({"token":"t","filter":["a",null]})", reached_body()},
      {"one element record", "update_kot_status", R"({"token":"t","id":"k","input":["ready"]})", reached_body()},
      {"one element record, one too many", "update_kot_status", R"({"token":"t","id":"k","input":["ready",null]})",
       refused("update_kot_status", "input", "invalid length 2, expected fewer elements in array")},
      {"one element record, empty", "update_kot_status", R"({"token":"t","id":"k","input":[]})",
       refused("update_kot_status", "input", "invalid length 0, expected struct UpdateKotStatusInput with 1 element")},
      {"a bad element beats a long array", "create_kitchen_station", R"({"token":"t","input":[1,"b","c"]})",
       refused("create_kitchen_station", "input", "invalid type: integer `1`, expected a string")},
      {"long array", "create_kitchen_station", R"({"token":"t","input":["a","b","c"]})",
       refused("create_kitchen_station", "input", "invalid length 3, expected fewer elements in array")},
      {"defaults fill the end of the array", "get_applicable_offers",
       R"({"token":"t","context":["dine_in",100,null,null,false,false],"items":[]})", reached_body()},
      {"a default is passed over, the next element is missing", "get_applicable_offers",
       R"({"token":"t","context":["dine_in",100,null],"items":[]})",
       refused("get_applicable_offers", "context",
               "invalid length 4, expected struct OfferEvaluationContext with 7 elements")},
      {"list items in either form", "create_offer",
       R"({"token":"t","input":{"name":"o","offerType":"t","validFrom":"d","rewards":[],
           "rules":[{"ruleType":"a"},["b",null,null,null,null,null]]}})",
       reached_body()},
      {"list item of the wrong form", "create_offer",
       R"({"token":"t","input":{"name":"o","offerType":"t","validFrom":"d","rewards":[],"rules":[{"ruleType":"a"},"b"]}})",
       refused("create_offer", "input", "invalid type: string \"b\", expected struct CreateOfferRuleInput")},
      {"setup: a required flag is not nullable", "complete_setup_wizard",
       R"({"input":{"restaurantName":"r","displayName":"d","username":"u","password":"p","pin":"1","managerPin":"2","keepSampleData":null}})",
       refused("complete_setup_wizard", "input", "invalid type: null, expected a boolean")},
      // The simulated receipt reads its order, then refuses whatever it holds.
      {"aggregator order without a customer", "mock_receive_aggregator_order",
       R"({"token":"t","order":["p1","swiggy",null,"prepaid",10,[],null,null,null,null,null,null,null,"2026-01-01"]})",
       json_text("Mock commands are only available in debug builds")},
      {"aggregator order as an object", "mock_receive_aggregator_order",
       R"({"token":"t","order":{"platformOrderId":"p1","platform":"zomato","paymentMode":"cod","totalAmount":10,)"
       R"("items":[{"platformItemId":"z","name":"Dal","quantity":1,"unitPrice":10,"totalPrice":10}],)"
       R"("placedAt":"2026-01-01"}})",
       json_text("Mock commands are only available in debug builds")},
      {"aggregator order without its time", "mock_receive_aggregator_order",
       R"({"token":"t","order":{"platformOrderId":"p1","platform":"zomato","paymentMode":"cod","totalAmount":10,)"
       R"("items":[]}})",
       refused("mock_receive_aggregator_order", "order", "missing field `placedAt`")},
      {"aggregator order without its session", "mock_receive_aggregator_order",
       R"({"order":["p1","swiggy",null,"prepaid",10,[],null,null,null,null,null,null,null,"2026-01-01"]})",
       refused("mock_receive_aggregator_order", "token",
               "command mock_receive_aggregator_order missing required key token")},
  });
}

// Parameters are read one after another and the first fault is the one reported, so the order in
// which a command reads them shows in its replies.
TEST_F(ArgumentDecoding, MenuCommandsReadTheirArgumentsInOrder) {
  // The update_category cases mend one fault at a time. {"input":5} lacks token and id and has a
  // bad input, and token is named. With a token added, id is named, and with both present the 5 is
  // finally refused. Null counts as absent for the optional categoryId, but reorder_categories
  // requires its list, so null is refused there while an empty list passes.
  run({
      {"token first", "get_categories", "{}",
       refused("get_categories", "token", "command get_categories missing required key token")},
      {"token is read before a faulty id", "update_category", R"({"input":5})",
       refused("update_category", "token", "command update_category missing required key token")},
      {"id before input", "update_category", R"({"token":"t","input":5})",
       refused("update_category", "id", "command update_category missing required key id")},
      {"input after id", "update_category", R"({"token":"t","id":"c","input":5})",
       refused("update_category", "input", "invalid type: integer `5`, expected struct UpdateCategoryInput")},
      {"neither category given", "get_menu_items", R"({"token":"t","categoryId":null})", reached_body()},
      {"category as a number", "get_menu_items", R"({"token":"t","categoryId":5})",
       refused("get_menu_items", "categoryId", "invalid type: integer `5`, expected a string")},
      {"empty id list", "reorder_categories", R"({"token":"t","ids":[]})", reached_body()},
      {"id list with a number", "reorder_categories", R"({"token":"t","ids":["a",1]})",
       refused("reorder_categories", "ids", "invalid type: integer `1`, expected a string")},
      {"id list null", "reorder_categories", R"({"token":"t","ids":null})",
       refused("reorder_categories", "ids", "invalid type: null, expected a sequence")},
      {"category in the array form", "create_category", R"({"token":"t","input":["Starters",null,null,1,true,5,false]})",
       reached_body()},
      {"empty query", "search_menu_items", R"({"token":"t","query":""})", reached_body()},
  });
}

// A bytes payload has no keys to look up, so it is refused at the first parameter the command
// reads: input for create_order, token for the other two commands that take arguments.
TEST_F(ArgumentDecoding, RawBytesAndUnknownNames) {
  auto bytes = call("create_order", InvocationBody(RawBytes("\x01\x02")));
  EXPECT_EQ(bytes.json, refused("create_order", "input",
                                "command create_order expected a value for key input but the IPC call used a bytes payload"));
  auto menu = call("get_categories", InvocationBody(RawBytes("x")));
  EXPECT_EQ(menu.json, refused("get_categories", "token",
                               "command get_categories expected a value for key token but the IPC call used a bytes payload"));
  EXPECT_EQ(call("get_all_kitchen_stations", InvocationBody(RawBytes("x"))).json,
            refused("get_all_kitchen_stations", "token",
                    "command get_all_kitchen_stations expected a value for key token but the IPC call used a bytes payload"));
  // A command without arguments does not care what its body is.
  EXPECT_EQ(call("close_expo_window", R"({"anything":1})").json, "null");

  // Command names are matched exactly, so a capital letter or a trailing space makes an unknown
  // name. The reply repeats the name as it was given, which is why the last message has two spaces
  // before "not found".
  EXPECT_EQ(call("foo", "{}").json, json_text("Command foo not found"));
  EXPECT_EQ(call("Login", "{}").json, json_text("Command Login not found"));
  EXPECT_EQ(call("login ", "{}").json, json_text("Command login  not found"));
}

// Decoded values, read directly.
TEST(ArgumentValues, DefaultsAndDateTimes) {
  // Calls the decoder without the dispatcher, so the decoded fields can be inspected and errors
  // arrive as plain text, not as JSON strings. The context array gives six of seven elements,
  // leaving the last to its default.
  auto offers = read_arguments<GetApplicableOffersArgs>(
      "get_applicable_offers", body_from_text(R"({"token":"x","context":["t",1.5,"9",true,true,false],"items":[]})"));
  // ASSERT rather than EXPECT, because the lines below dereference the result and must not run if
  // decoding failed.
  ASSERT_TRUE(offers) << offers.error();
  EXPECT_EQ(offers->context.subtotal, 1.5);
  EXPECT_EQ(offers->context.is_new_customer, std::optional<bool>(true));
  // The seventh element was not sent, so this is the default at work. Its neighbours were sent as
  // true, true and false.
  EXPECT_FALSE(offers->context.has_item_discount);

  auto object = read_arguments<GetApplicableOffersArgs>(
      "get_applicable_offers",
      body_from_text(R"({"token":"x","items":[],"context":{"orderType":"t","subtotal":1,"hasManualDiscount":false,"hasCoupon":true}})"));
  ASSERT_TRUE(object) << object.error();
  // An absent isNewCustomer stays empty instead of becoming false, so "not told" remains distinct
  // from "no". The flag hasItemDiscount, also absent here, has no such third state.
  EXPECT_FALSE(object->context.is_new_customer.has_value());
  EXPECT_TRUE(object->context.has_coupon);
  // The body has subtotal as the integer 1. A floating-point field accepts a whole number, though
  // an integer field refuses 5.0.
  EXPECT_EQ(object->context.subtotal, 1.0);

  // Both arguments are pasted in as raw JSON, so a date must bring its own quotes. This also
  // allows null or a bare number in place of the date.
  auto terminal = [](const char* created, const char* port) {
    return read_arguments<UpdateTerminalConfigArgs>(
        "update_terminal_config",
        body_from_text(std::string(R"({"token":"x","config":{"terminalId":"t","terminalName":"n","role":"client","websocketPort":)") +
                       port + R"(,"restPort":0,"createdAt":)" + created + "}}"));
  };
  // 65535 is the largest port a u16 holds; 65536 and -1 below fall just outside its range.
  auto ok = terminal(R"("2026-03-05T18:30:00+05:30")", "65535");
  ASSERT_TRUE(ok) << ok.error();
  // The offset is applied on reading: 18:30 at +05:30 is 13:00 UTC, and the original offset does
  // not appear in the output.
  EXPECT_EQ(sync::format_utc_time(*ok->config.created_at), "2026-03-05T13:00:00Z");
  EXPECT_EQ(ok->config.role, db::TerminalRole::Client);
  EXPECT_EQ(ok->config.websocket_port, 65535);
  EXPECT_FALSE(ok->config.updated_at.has_value());

  // createdAt is null here, which is accepted for an optional field, so the port is the only fault
  // left to report.
  EXPECT_EQ(terminal("null", "65536").error(),
            "invalid args `config` for command `update_terminal_config`: invalid value: integer `65536`, expected u16");
  EXPECT_EQ(terminal("null", "-1").error(),
            "invalid args `config` for command `update_terminal_config`: invalid value: integer `-1`, expected u16");
  // A string that is not a full date and time is refused with the date parser's own message. A
  // value that is not a string, like the 5 below, gets the usual type message instead.
  EXPECT_EQ(terminal(R"("2026-03-05")", "0").error(),
            "invalid args `config` for command `update_terminal_config`: premature end of input");
  EXPECT_EQ(terminal("5", "0").error(),
            "invalid args `config` for command `update_terminal_config`: invalid type: integer `5`, expected an RFC "
            "3339 formatted date and time string");
}

// A minimal argument record for read_arguments. Its kParams tuple ties the JSON key "data" to the
// member that receives it, and the member's type decides which values are accepted.
struct Bytes {
  std::vector<std::uint8_t> data;
  static constexpr auto kParams = std::tuple{param("data", &Bytes::data)};
};

// Each element is checked against the u8 range on its own: 0 and 255 pass, and 256 is refused
// rather than wrapped to 0. The error names the parameter but not the position in the list.
TEST(ArgumentValues, ByteLists) {
  auto ok = read_arguments<Bytes>("save_export_file", body_from_text(R"({"data":[0,255,7]})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->data, (std::vector<std::uint8_t>{0, 255, 7}));
  EXPECT_TRUE(read_arguments<Bytes>("save_export_file", body_from_text(R"({"data":[]})"))->data.empty());
  EXPECT_EQ(read_arguments<Bytes>("save_export_file", body_from_text(R"({"data":[1,256]})")).error(),
            "invalid args `data` for command `save_export_file`: invalid value: integer `256`, expected u8");
}

// Checks the strict reading of date texts, the source of messages such as "premature end of input"
// seen above for createdAt.
TEST(DateTimes, Rfc3339) {
  // Each case sets either utc or reason and leaves the other null; utc decides which branch of the
  // loop below runs.
  struct Case {
    const char* text;
    const char* utc;  // nullptr: refused with `reason`
    const char* reason;
  };
  // The second case adds an hour, since 01:00 at -01:00 is 02:00 UTC, and shows that .5 is printed
  // as .500. A lower-case t or a space may separate date and time, but an offset is required and
  // needs its colon. Text of the right shape with an impossible value, such as 29 February in the
  // non-leap year 2025 or hour 24, is "out of range" instead of malformed.
  const Case cases[] = {
      {"2026-03-05T18:30:00+05:30", "2026-03-05T13:00:00Z", nullptr},
      {"2026-03-05t01:00:00.5-01:00", "2026-03-05T02:00:00.500Z", nullptr},
      {"2024-02-29 23:59:59.000001Z", "2024-02-29T23:59:59.000001Z", nullptr},
      {"2026-03-05", nullptr, "premature end of input"},
      {"2026-03-05T18:30:00", nullptr, "premature end of input"},
      {"2026-03-05T18:30:00+0530", nullptr, "input contains invalid characters"},
      {"2025-02-29T00:00:00Z", nullptr, "input is out of range"},
      {"2026-03-05T24:00:00Z", nullptr, "input is out of range"},
      {"2026-03-05T18:30:00Zx", nullptr, "trailing input"},
  };
  for (const auto& c : cases) {
    auto t = sync::parse_utc_time(c.text, sync::UtcReading::Strict);
    if (c.utc) {
      // Guards the dereference below. A failed ASSERT leaves the whole test, so the cases after it
      // are not run.
      ASSERT_TRUE(t) << c.text << ": " << t.error();
      EXPECT_EQ(sync::format_utc_time(*t), c.utc) << c.text;
    } else {
      // error() is meaningful only when parsing failed, so that is established before the message
      // is compared.
      ASSERT_FALSE(t) << c.text;
      EXPECT_EQ(t.error(), c.reason) << c.text;
    }
  }
}

}  // namespace
}  // namespace tavolyn::commands
