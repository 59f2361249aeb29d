#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "models/aggregator/aggregator.hpp"
#include "models/aggregator/platform.hpp"
#include "models/aggregator/urbanpiper.hpp"
#include "models/aggregator/zomato.hpp"
#include "models/record_checks.hpp"

namespace tavolyn::models::testing {
namespace {

// ---- the platform bodies ----

constexpr const char* kZomatoOrder =
    R"({"event_type":"order_relay","timestamp":"2026-03-01T12:00:00Z","restaurant_id":"R-9","order_id":"Z-1",)"
    R"("display_order_id":"1042","order_type":"delivery","payment_mode":"prepaid","total_amount":741,)"
    R"("subtotal":719.3,"taxes":22,"delivery_charge":30,"packaging_charge":10,"discount":5,)"
    R"("items":[{"id":"p1","name":"Paneer","quantity":1,"unit_price":250,"total_price":250}],)"
    R"("customer":{"name":"Asha","phone":"98"},"delivery_address":{"address_line_1":"12 MG Road"},)"
    R"("special_instructions":"Less spicy","expected_prep_time":20,"expected_delivery_time":"13:00",)"
    R"("platform_commission":40.5,"placed_at":"2026-03-01T11:59:00Z"})";

TEST(ZomatoOrderPayload, ReadingRules) {
  ReadRules rules;
  rules.required = {"event_type", "timestamp", "restaurant_id", "order_id", "payment_mode",
                    "total_amount", "items",   "customer",      "placed_at"};
  rules.values = {
      {"order_type", "null", "invalid type: null, expected a string"},
      {"subtotal", "null", "invalid type: null, expected f64"},
      {"display_order_id", "null", "(read)"},
      {"customer", "null", "invalid type: null, expected struct ZomatoCustomer"},
      {"items", "[]", "(read)"},
      {"items", "null", "invalid type: null, expected a sequence"},
      {"total_amount", R"("250.00")", R"(invalid type: string "250.00", expected f64)"},
      {"total_amount", "250", "(read)"},
      {"expected_prep_time", "-5", "(read)"},
      {"expected_prep_time", "20.0", "invalid type: floating point `20.0`, expected i32"},
      {"expected_prep_time", "2e1", "invalid type: floating point `20.0`, expected i32"},
      {"expected_prep_time", R"("20")", R"(invalid type: string "20", expected i32)"},
      {"expected_prep_time", "2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"event_type", R"("order_cancelled")", "(read)"},
      {"event_type", R"({"order_relay":null})", "(read)"},
      {"event_type", R"("ORDER_RELAY")",
       "unknown variant `ORDER_RELAY`, expected one of `order_relay`, `order_cancelled`, `rider_assigned`, "
       "`rider_arrived`, `order_picked`, `order_delivered`"},
  };
  // Five values: "order_type" takes its default, "payment_mode" (place 6) is missing.
  rules.lengths = {{5, "invalid length 6, expected struct ZomatoOrderPayload with 21 elements"},
                   {21, "(read)"},
                   {22, "trailing characters"}};
  expect_read_rules<ZomatoOrderPayload>(kZomatoOrder, rules);
}

TEST(ZomatoOrderPayload, AbsentKeysTakeTheirDefaultsOrNothing) {
  auto p = json::from_json<ZomatoOrderPayload>(
      R"({"event_type":"order_relay","timestamp":"t","restaurant_id":"r","order_id":"o","payment_mode":"cod",)"
      R"("total_amount":250,"items":[],"customer":{"name":"A"},"placed_at":"p"})");
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->order_type, "delivery");
  EXPECT_EQ(p->subtotal, 0.0);
  EXPECT_EQ(p->taxes, 0.0);
  EXPECT_EQ(p->total_amount, 250.0);
  EXPECT_FALSE(p->display_order_id || p->delivery_charge || p->packaging_charge || p->discount ||
               p->delivery_address || p->special_instructions || p->expected_prep_time ||
               p->expected_delivery_time || p->platform_commission);
  EXPECT_FALSE(p->customer.phone);
}

TEST(ZomatoEventType, OnlyAStringOrAOneKeyObjectNamesIt) {
  struct Case {
    const char* body;
    const char* result;
  } cases[] = {
      {R"({"event_type":"rider_arrived"})", "(read)"},
      {R"({"event_type":{"order_picked":null}})", "(read)"},
      {R"({"event_type":5})", "expected value"},
      {R"({"event_type":null})", "expected value"},
      {R"({"event_type":{"order_picked":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"other":1})", "missing field `event_type`"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ZomatoEventEnvelope>(c.body), c.result) << c.body;
  auto env = json::from_json<ZomatoEventEnvelope>(R"({"order_id":"x","event_type":"order_delivered","items":[1]})");
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(zomato_event_type_name(env->event_type), "OrderDelivered");
}

TEST(ZomatoOrderLines, DefaultsNullsAndArrayForms) {
  struct Case {
    const char* line;
    const char* result;
  } cases[] = {
      {R"({"id":"a","name":"n","quantity":-1,"unit_price":150,"total_price":150})", "(read)"},
      {R"({"id":"a","name":"n","unit_price":1,"total_price":1})", "missing field `quantity`"},
      {R"({"id":"a","name":"n","quantity":1,"unit_price":1})", "missing field `total_price`"},
      {R"({"id":"a","name":"n","quantity":2.0,"unit_price":1,"total_price":1})",
       "invalid type: floating point `2.0`, expected i32"},
      {R"({"id":"a","name":"n","quantity":1,"unit_price":"150","total_price":1})",
       R"(invalid type: string "150", expected f64)"},
      {R"({"id":"a","name":"n","quantity":1,"unit_price":1,"total_price":1,"variant":{"id":"v","name":"L","price":null}})",
       "invalid type: null, expected f64"},
      {R"({"id":"a","name":"n","quantity":1,"unit_price":1,"total_price":1,"addons":[{"id":"x","name":"c","quantity":null}]})",
       "invalid type: null, expected i32"},
      {R"({"id":"a","name":"n","quantity":1,"unit_price":1,"total_price":1,"addons":{}})",
       "invalid type: map, expected a sequence"},
      {R"(["a","n",1,150,150])", "(read)"},
      {R"(["a","n",1])", "invalid length 3, expected struct ZomatoOrderItem with 8 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_error<ZomatoOrderItem>(c.line), c.result) << c.line;

  auto line = json::from_json<ZomatoOrderItem>(
      R"({"id":"a","name":"n","quantity":1,"unit_price":150,"total_price":150,"variant":{"id":"v","name":"L"},)"
      R"("addons":[["x","Cheese"]]})");
  ASSERT_TRUE(line.ok()) << line.error();
  EXPECT_EQ(line->unit_price, 150.0);
  EXPECT_EQ(line->variant->price, 0.0);
  ASSERT_EQ(line->addons->size(), 1u);
  EXPECT_EQ((*line->addons)[0].price, 0.0);
  EXPECT_EQ((*line->addons)[0].quantity, 1);
  EXPECT_FALSE(line->instructions);

  EXPECT_EQ(text_error<ZomatoDeliveryAddress>(R"({"address_line_1":"a","pincode":560001})"),
            "invalid type: integer `560001`, expected a string");
  EXPECT_EQ(text_error<ZomatoDeliveryAddress>(R"({"address_line_1":"a","pincode":"560001"})"), "(read)");
  EXPECT_EQ(text_error<ZomatoCustomer>(R"({"phone":"1"})"), "missing field `name`");
}

TEST(ZomatoStatusPayloads, CancellationNeedsAllSevenValuesAndRiderMayStopAfterTheOrder) {
  const char* cancel =
      R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"r","order_id":"o","reason":"x",)"
      R"("reason_code":null,"cancelled_at":"c"})";
  ReadRules rules;
  rules.required = {"event_type", "timestamp", "restaurant_id", "order_id", "reason", "cancelled_at"};
  rules.values = {{"order_id", "12", "invalid type: integer `12`, expected a string"}};
  rules.lengths = {{6, "invalid length 6, expected struct ZomatoCancellationPayload with 7 elements"},
                   {7, "(read)"},
                   {8, "trailing characters"}};
  expect_read_rules<ZomatoCancellationPayload>(cancel, rules);
  EXPECT_EQ(text_error<ZomatoCancellationPayload>(
                R"({"event_type":"order_cancelled","timestamp":"t","restaurant_id":"r","order_id":"o","reason":"x",)"
                R"("reason_code":null,"reason_code":"A","cancelled_at":"c"})"),
            "duplicate field `reason_code`");

  auto rider = json::from_json<ZomatoRiderPayload>(R"(["rider_assigned","t","r","o"])");
  ASSERT_TRUE(rider.ok()) << rider.error();
  EXPECT_FALSE(rider->rider_name || rider->rider_phone || rider->estimated_arrival);
}

// ---- UrbanPiper ----

constexpr const char* kUrbanPiperOrder =
    R"({"order":{"id":"U-1","display_id":"77","channel_order_id":"C-1","order_type":"delivery",)"
    R"("order_state":"placed","order_total":530,"order_subtotal":500,"total_taxes":25,"delivery_charges":20,)"
    R"("packaging_charges":5,"discount":20,"items":[{"ref_id":"i1","title":"Pizza","quantity":2,"price":250}],)"
    R"("instructions":"Ring","prep_time":20,"delivery_datetime":"d","platform_commission":12.5,"created_at":"c"},)"
    R"("store":{"ref_id":"S1","name":"Main","biz_id":"B1"},"customer":{"name":"Ravi","phone":"9","email":"e"},)"
    R"("delivery_address":{"address_line_1":"a"},"payment":{"payment_type":"upi"},"channel":"swiggy"})";

TEST(UrbanPiperOrderPayload, ReadingRules) {
  ReadRules rules;
  rules.required = {"order", "store", "customer", "payment"};
  rules.values = {
      {"delivery_address", "null", "(read)"},
      {"customer", R"({"phone":"1"})", "missing field `name`"},
      {"customer", R"(["Ravi","9"])", "(read)"},
      {"customer", "[]", "invalid length 0, expected struct UrbanPiperCustomer with 3 elements"},
      {"payment", "[]", "(read)"},
      {"payment", "{}", "(read)"},
      {"delivery_address", "[]", "(read)"},
      {"delivery_address", R"({"pin":560001})", "invalid type: integer `560001`, expected a string"},
      {"delivery_address", R"({"latitude":"12.9"})", R"(invalid type: string "12.9", expected f64)"},
      {"delivery_address", R"({"latitude":12})", "(read)"},
      {"delivery_address", R"({"city":"a","city":"b"})", "duplicate field `city`"},
      {"store", R"({"name":"x"})", "missing field `ref_id`"},
  };
  // Three values: the optional address may be left off, the payment may not.
  rules.lengths = {{3, "invalid length 4, expected struct UrbanPiperOrderPayload with 6 elements"},
                   {6, "(read)"},
                   {7, "trailing characters"}};
  expect_read_rules<UrbanPiperOrderPayload>(kUrbanPiperOrder, rules);
}

TEST(UrbanPiperOrderDetails, ReadingRules) {
  const std::string order = json::to_string(*json::parse(kUrbanPiperOrder)->find("order"));
  ReadRules rules;
  rules.required = {"id", "order_total", "items", "created_at"};
  rules.values = {
      {"order_type", "null", "invalid type: null, expected a string"},
      {"items", "[]", "(read)"},
      {"prep_time", "20.5", "invalid type: floating point `20.5`, expected i32"},
      {"prep_time", R"("20")", R"(invalid type: string "20", expected i32)"},
      {"prep_time", "null", "(read)"},
      {"items", R"([{"ref_id":"i","title":"t","quantity":"2","price":1}])", R"(invalid type: string "2", expected i32)"},
      {"items", R"([{"ref_id":"i","title":"t","quantity":2,"price":"120"}])",
       R"(invalid type: string "120", expected f64)"},
      {"items", R"([{"ref_id":"i","title":"t","quantity":2,"price":1,"total":null}])",
       "invalid type: null, expected f64"},
      {"items", R"([{"ref_id":"i","title":"t","quantity":2,"price":1,"options":null}])", "(read)"},
  };
  rules.lengths = {{1, "invalid length 5, expected struct UrbanPiperOrderDetails with 17 elements"},
                   {17, "(read)"},
                   {18, "trailing characters"}};
  expect_read_rules<UrbanPiperOrderDetails>(order, rules);

  auto d = json::from_json<UrbanPiperOrderDetails>(R"({"id":"U","order_total":1,"items":[],"created_at":"c"})");
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d->order_type, "delivery");
  EXPECT_EQ(d->order_subtotal, 0.0);
  EXPECT_EQ(d->total_taxes, 0.0);
}

// `depth` options, each the only nested option of the one before.
std::string nested_options(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += R"({"ref_id":"o","title":"t","nested_options":[)";
    close = "]}" + close;
  }
  return open + close;
}

TEST(UrbanPiperBody, NestingStopsAtTheLimitAndOnlyWhiteSpaceMayFollow) {
  // The body is an object holding the order's object and its item list and
  // the line's object and its options list: four levels before the first
  // option, which itself is two (an object and its nested list).
  auto body = [](int options) {
    return R"({"order":{"id":"U","order_total":1,"created_at":"c","items":[{"ref_id":"i","title":"t","quantity":1,"price":1,"options":[)" +
           nested_options(options) + R"(]}]},"store":{"ref_id":"S"},"customer":{"name":"A"},"payment":{}})";
  };
  // 5 levels to the options list, then 2 per option: 61 options reach 127 levels.
  EXPECT_EQ(text_error<UrbanPiperOrderPayload>(body(61)), "(read)");
  EXPECT_EQ(text_error<UrbanPiperOrderPayload>(body(62)), "recursion limit exceeded");

  const std::string ok = body(1);
  EXPECT_EQ(text_error<UrbanPiperOrderPayload>(ok + "\r\n\t "), "(read)");
  EXPECT_EQ(text_error<UrbanPiperOrderPayload>(ok + "{}"), "trailing characters");
  EXPECT_EQ(text_error<UrbanPiperOrderPayload>(""), "EOF while parsing a value");
  // A skipped member is only checked for being well formed, however deep.
  EXPECT_EQ(text_error<UrbanPiperStore>(R"({"ref_id":"S","extra":)" + std::string(300, '[') + std::string(300, ']') + "}"),
            "(read)");

  auto whole = json::from_json<UrbanPiperOrderPayload>("\n" + ok);
  EXPECT_TRUE(whole.ok());
  auto failed = json::from_json<UrbanPiperOrderPayload>("{\n\"store\":1}");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "invalid type: integer `1`, expected struct UrbanPiperStore at line 2 column 9");
}

TEST(UrbanPiperStatusPayloads, SecondFieldOptionalThirdRequired) {
  struct Case {
    const char* body;
    const char* change;  // as a status change
    const char* rider;   // as a rider update
    const char* cancel;  // as a cancellation
  } cases[] = {
      {R"(["o"])", "invalid length 2, expected struct UrbanPiperStatusChangePayload with 5 elements",
       "invalid length 2, expected struct UrbanPiperRiderPayload with 7 elements",
       "invalid length 2, expected struct UrbanPiperCancellationPayload with 6 elements"},
      {R"(["o",null,"ready"])", "(read)", "(read)", "(read)"},
      {R"({"order_id":12})", "invalid type: integer `12`, expected a string",
       "invalid type: integer `12`, expected a string", "invalid type: integer `12`, expected a string"},
      {R"({"order_id":"o","store_ref_id":null,"store_ref_id":"s"})", "duplicate field `store_ref_id`",
       "duplicate field `store_ref_id`", "duplicate field `store_ref_id`"},
      {R"({"order_id":"o"})", "missing field `new_status`", "missing field `rider_status`", "missing field `reason`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_error<UrbanPiperStatusChangePayload>(c.body), c.change) << c.body;
    EXPECT_EQ(text_error<UrbanPiperRiderPayload>(c.body), c.rider) << c.body;
    EXPECT_EQ(text_error<UrbanPiperCancellationPayload>(c.body), c.cancel) << c.body;
  }
}

// ---- our own records ----

class AggregatorConfigRecord : public RowTest {};

TEST_F(AggregatorConfigRecord, NeverCarriesASecretAndFlagsAreTrueOnlyAtOne) {
  auto& conn = this->conn();
  exec("INSERT INTO aggregator_configs (id, platform, enabled, api_key, api_secret, webhook_secret, "
                      "restaurant_id, auto_accept, auto_accept_delay_seconds, outlet_status, created_at, updated_at) "
                      "VALUES ('c1', 'zomato', 2, 'KEY-SECRET', 'API-SECRET', 'HOOK-SECRET', NULL, 1, 30, 'busy', "
                      "'t0', 't1')");
  const char* sql =
      "SELECT id, platform, (enabled = 1) AS enabled, api_key, api_secret, webhook_secret, restaurant_id, "
      "(auto_accept = 1) AS auto_accept, auto_accept_delay_seconds, outlet_status, created_at, updated_at "
      "FROM aggregator_configs";
  auto stored = conn.query_row(sql, RowReader<StoredAggregatorConfig>{});
  ASSERT_TRUE(stored.ok()) << stored.error().text();
  EXPECT_EQ(stored->webhook_secret, "HOOK-SECRET");
  const std::string written = json::to_json(stored->config);
  EXPECT_EQ(written,
            R"({"id":"c1","platform":"zomato","enabled":false,"restaurantId":null,"autoAccept":true,)"
            R"("autoAcceptDelaySeconds":30,"outletStatus":"busy","createdAt":"t0","updatedAt":"t1","keysUnreadable":false})");
  EXPECT_EQ(written.find("SECRET"), std::string::npos);

  exec("UPDATE aggregator_configs SET enabled = NULL");
  EXPECT_FALSE(conn.query_row(sql, RowReader<StoredAggregatorConfig>{}).ok());
}

TEST(AggregatorRecords, WrittenWithEveryKeyInOrder) {
  AggregatorEvent e;
  e.id = 4'000'000'000;
  e.platform = "zomato";
  e.event_type = "order_ready";
  e.payload = R"({"platformOrderId":"Z-1"})";
  e.status = "pending";
  e.max_attempts = 5;
  e.created_at = "t";
  expect_written(e, R"({"id":4000000000,"platform":"zomato","eventType":"order_ready",)"
                    R"("payload":"{\"platformOrderId\":\"Z-1\"}","status":"pending","attempts":0,"maxAttempts":5,)"
                    R"("lastAttempt":null,"errorMessage":null,"createdAt":"t"})");

  AggregatorItemMapping m{"m1", "zomato", "p1", std::nullopt, "i1", "Dal", "v9", std::nullopt, "t0", "t1"};
  expect_written(m, R"({"id":"m1","platform":"zomato","platformItemId":"p1","platformItemName":null,)"
                    R"("localItemId":"i1","localItemName":"Dal","localVariantId":"v9","localVariantName":null,)"
                    R"("createdAt":"t0","updatedAt":"t1"})");

  expect_written(AggregatorOutletStatus{"swiggy", true, "open", "t"},
                 R"({"platform":"swiggy","enabled":true,"outletStatus":"open","updatedAt":"t"})");
}

TEST(SyncAggregatorEventRecord, IdMustFitThirtyTwoBits) {
  const char* event =
      R"({"id":1,"platform":"zomato","eventType":"order_ready","payload":"{}","status":"pending","attempts":0,)"
      R"("maxAttempts":5,"createdAt":"t"})";
  EXPECT_EQ(text_error<SyncAggregatorEvent>(event), "(read)");
  EXPECT_EQ(text_error<SyncAggregatorEvent>(with_value(event, "id", "3000000000")),
            "invalid value: integer `3000000000`, expected i32");
  EXPECT_EQ(text_error<SyncAggregatorEvent>(without_key(event, "maxAttempts")), "missing field `maxAttempts`");
  // Our own records' arrays carry every field, optional ones included.
  EXPECT_EQ(text_error<SyncAggregatorEvent>(R"([1,"zomato","order_ready","{}","pending",0,5])"),
            "invalid length 7, expected struct SyncAggregatorEvent with 11 elements");
}

// ---- vocabulary ----

TEST(PlatformTexts, CaseFoldsButNothingIsTrimmed) {
  struct Case {
    const char* text;
    const char* result;
  } platforms[] = {
      {"ZOMATO", "zomato"},          {"UrbanPiper", "urbanpiper"},          {"swiggy", "swiggy"},
      {" zomato", "Unknown platform:  zomato"}, {"urban piper", "Unknown platform: urban piper"},
      {"", "Unknown platform: "},
  };
  for (const auto& c : platforms) {
    auto p = parse_platform(c.text);
    EXPECT_EQ(p.ok() ? platform_name(*p) : p.error(), c.result) << c.text;
  }
  struct StatusCase {
    const char* text;
    const char* result;
  } statuses[] = {
      {"BUSY", "busy"}, {"Closed", "closed"}, {"paused", "Unknown outlet status: paused"},
      {"", "Unknown outlet status: "},
  };
  for (const auto& c : statuses) {
    auto s = parse_outlet_status(c.text);
    EXPECT_EQ(s.ok() ? outlet_status_name(*s) : s.error(), c.result) << c.text;
  }
  auto e = parse_event_platform("Deliveroo");
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(error_text(e.error()), "Invalid request: Unknown platform: Deliveroo");
}

TEST(AggregatorErrorText, EachKindDisplaysItsOwnWordsAndRetriesOnlyTheTransient) {
  using K = AggregatorError::Kind;
  struct Case {
    AggregatorError error;
    const char* text;
    bool retryable;
  } cases[] = {
      {AggregatorError::of(K::Network, "down"), "Network error: down", true},
      {AggregatorError::timeout(30000), "Request timed out after 30000ms", true},
      {AggregatorError::api(503, "busy"), "API error: status 503, message: busy", true},
      {AggregatorError::api(499, "no"), "API error: status 499, message: no", false},
      {AggregatorError::rate_limited(60), "Rate limited, retry after 60 seconds", true},
      {AggregatorError::of(K::Authentication, "bad"), "Authentication failed: bad", false},
      {AggregatorError::invalid_credentials(), "Invalid credentials: API key or secret missing", false},
      {AggregatorError::of(K::CircuitOpen, "circuit is open"), "Circuit breaker open for platform: circuit is open",
       false},
      {AggregatorError::of(K::PlatformNotConfigured, "zomato"), "Platform not configured: zomato", false},
      {AggregatorError::of(K::PlatformDisabled, "zomato"), "Platform is disabled: zomato", false},
      {AggregatorError::of(K::Encryption, "x"), "Encryption error: x", false},
      {AggregatorError::of(K::OrderNotFound, "Z-1"), "Order not found: Z-1", false},
      {AggregatorError::of(K::Internal, "x"), "Internal error: x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_text(c.error), c.text);
    EXPECT_EQ(c.error.retryable(), c.retryable) << c.text;
  }
}

TEST(SwiggyRejectionReason, WholeFoldedPhrasesOnly) {
  struct Case {
    const char* reason;
    const char* code;
  } cases[] = {
      {"Item Unavailable", "ITEM_UNAVAILABLE"},
      {"ITEMS_UNAVAILABLE", "ITEM_UNAVAILABLE"},
      {"delivery_area_not_serviceable", "DELIVERY_AREA_NOT_SERVICEABLE"},
      {"delivery area not serviceable", "OTHER"},
      {" busy", "OTHER"},
      {"Restaurant Too Busy", "RESTAURANT_BUSY"},
  };
  for (const auto& c : cases) EXPECT_EQ(swiggy_rejection_reason_from_text(c.reason), c.code) << c.reason;
}

}  // namespace
}  // namespace tavolyn::models::testing
