#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "json/json.hpp"
#include "json/sample_records.hpp"

namespace tavolyn::json::testing {
namespace {

Ticket sample_ticket() {
  Ticket t;
  t.id = "t1";
  t.quantity = 2;
  t.price = 12;
  t.synced = false;
  t.source = "pos";
  return t;
}

template <class T>
std::string read_error(std::string_view text) {
  auto r = from_json<T>(text);
  return r.ok() ? "(read)" : r.error();
}

template <class T>
std::string tree_error(std::string_view text, TreePolicy policy) {
  auto v = parse(text);
  if (!v.ok()) return "parse: " + v.error();
  if (policy == TreePolicy::CommandArguments) merge_keys(*v);
  auto r = from_value<T>(*v, policy);
  return r.ok() ? "(read)" : r.error();
}

TEST(RecordWrite, FieldsInPositionOrderLeavingOutAbsentOnesThatAskForIt) {
  Ticket t = sample_ticket();
  EXPECT_EQ(to_json(t), R"({"id":"t1","quantity":2,"price":12.0,"notes":null,"synced":false,"source":"pos"})");
  t.covers = 4;
  t.notes = "no \"ice\"";
  t.tags = std::vector<std::string>{"a", "b"};
  EXPECT_EQ(to_json(t),
            R"({"id":"t1","quantity":2,"price":12.0,"notes":"no \"ice\"","synced":false,"source":"pos","covers":4,)"
            R"("tags":["a","b"]})");
  std::ostringstream sink;
  write_json(sink, t);
  EXPECT_EQ(sink.str(), to_json(t));
}

TEST(RecordWrite, TreeHasSortedKeysAtEveryLevel) {
  Bundle b;
  b.terminal_id = "T1";
  b.tickets.push_back(sample_ticket());
  b.tickets[0].price = std::nan("");
  b.lines.push_back(Line{"x", 1});
  EXPECT_EQ(to_string(to_value(b)),
            R"({"lines":[{"cancelledQty":1,"name":"x"}],"terminalId":"T1","tickets":[{"id":"t1","notes":null,)"
            R"("price":null,"quantity":2,"source":"pos","synced":false}]})");
}

TEST(RecordRead, ObjectFormInAnyKeyOrderWithDefaultsAndUnknownKeys) {
  auto t = from_json<Ticket>(
      R"({"synced":true,"x":[1,{"y":null}],"price":5,"quantity":3,"\u0069d":"a","x":0,"Notes":"skipped"})");
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->id, "a");
  EXPECT_EQ(t->quantity, 3);
  EXPECT_EQ(t->price, 5.0);
  EXPECT_FALSE(t->notes.has_value());
  EXPECT_TRUE(t->synced);
  EXPECT_EQ(t->source, "pos");
  EXPECT_FALSE(t->covers.has_value());

  auto back = from_json<Ticket>(to_json(*t));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(to_json(*back), to_json(*t));
}

TEST(RecordRead, RecordRuleFailuresInTheirWords) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"id":"a","price":2,"synced":true})", "missing field `quantity` at line 1 column 34"},
      {R"({"Id":"a","quantity":1,"price":2,"synced":true})", "missing field `id` at line 1 column 47"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"({"notes":null,"notes" :null})", "duplicate field `notes` at line 1 column 22"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":"a","quantity":5.0})", "invalid type: floating point `5.0`, expected i32 at line 1 column 24"},
      {R"({"id":"a","quantity":1e2})", "invalid type: floating point `100.0`, expected i32 at line 1 column 24"},
      {R"({"id":"a","quantity":-0})", "invalid type: floating point `-0.0`, expected i32 at line 1 column 23"},
      {R"({"id":"a","quantity":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 31"},
      {R"({"id":"a","quantity":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 32"},
      {R"({"quantity":"a\"b\\"})", R"(invalid type: string "a\"b\\", expected i32 at line 1 column 20)"},
      {R"({"price":true})", "invalid type: boolean `true`, expected f64 at line 1 column 13"},
      {R"({"synced":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {R"({"id":["a"]})", "invalid type: sequence, expected a string at line 1 column 6"},
      {R"({"id":{}})", "invalid type: map, expected a string at line 1 column 6"},
      {R"("ticket")", R"(invalid type: string "ticket", expected struct Ticket at line 1 column 8)"},
      {"null", "invalid type: null, expected struct Ticket at line 1 column 4"},
      {R"({"id":"a","quantity":1,"price":2,"synced":true,"tags":"x"})",
       R"(invalid type: string "x", expected a sequence at line 1 column 57)"},
      {R"({"id":"a","quantity":1,"price":2,"synced":true,"tags":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 56"},
      {R"({"id":"a","quantity":1,"price":2,"synced":true} x)", "trailing characters at line 1 column 49"},
      {R"({"id":"a",})", "trailing comma at line 1 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Ticket>(c.text), c.message) << c.text;
}

TEST(RecordRead, ArrayFormByPosition) {
  auto t = from_json<Ticket>(R"(["a",1,2.5,null,true,"web",null,null])");
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->source, "web");
  auto l = from_json<Line>(R"(["x"])");
  ASSERT_TRUE(l.ok());
  EXPECT_EQ(l->cancelled_qty, 0);

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      // The default fills position 6; the optional field after it still needs an element.
      {R"(["a",1,2.5,null,true])", "invalid length 6, expected struct Ticket with 8 elements at line 1 column 21"},
      {R"(["a",1])", "invalid length 2, expected struct Ticket with 8 elements at line 1 column 7"},
      {R"(["a",1,2.5,null,true,"pos",null,null,7])", "trailing characters at line 1 column 38"},
      {R"(["a",1,2.5,null,true,"pos",null,null,])", "trailing comma at line 1 column 38"},
      {R"(["a",null])", "invalid type: null, expected i32 at line 1 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Ticket>(c.text), c.message) << c.text;
  EXPECT_EQ(read_error<Line>("[]"), "invalid length 0, expected struct Line with 2 elements at line 1 column 2");
  EXPECT_EQ(read_error<Pin>("[ ]"), "invalid length 0, expected struct SetPinInput with 1 element at line 1 column 3");
}

TEST(RecordRead, SkippedValuesAreOnlyCheckedForBeingWellFormed) {
  std::string deep = R"({"x":)" + std::string(200, '[') + std::string(200, ']') + R"(,"name":"a"})";
  auto l = from_json<Line>(deep);
  ASSERT_TRUE(l.ok()) << l.error();
  EXPECT_EQ(l->name, "a");
  // Parsed whole first (as a sync message is), the same text is too deep.
  EXPECT_EQ(parse(deep).error(), "recursion limit exceeded at line 1 column 132");
  EXPECT_EQ(read_error<Line>(R"({"x":[1,],"name":"a"})"), "trailing comma at line 1 column 9");
  EXPECT_EQ(read_error<Line>(R"({"x":{"a" 1},"name":"a"})"), "expected `:` at line 1 column 11");
  EXPECT_EQ(read_error<Line>("{\"x\":\"\xff\",\"name\":\"a\"}"), "invalid unicode code point at line 1 column 7");
}

// A record whose lists are read by functions of their own (as the sync
// bundle's are, each compiled in another unit).
struct Tally {
  std::vector<std::int32_t> counts;
  std::vector<std::int32_t> extra;
};
int tally_reads = 0;
bool read_counts(TextReader& r, std::vector<std::int32_t>& out) {
  ++tally_reads;
  return Codec<std::vector<std::int32_t>>::read_text(r, out);
}
template <class = void>
constexpr auto json_record(std::type_identity<Tally>) {
  return record<Tally>("Tally", field("counts", &Tally::counts).read_text_by(&read_counts),
                       field("extra", &Tally::extra).read_text_by(&read_counts).defaults_to_empty());
}

TEST(RecordRead, AFieldWithItsOwnReaderIsReadByItInEitherFormWithTheRecordsMessages) {
  tally_reads = 0;
  auto object = from_json<Tally>(R"({"extra":[3],"counts":[1,2]})");
  ASSERT_TRUE(object.ok()) << object.error();
  EXPECT_EQ(object->counts, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(object->extra, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(tally_reads, 2);
  // A default given after the reader keeps it.
  auto array = from_json<Tally>("[[4],[5]]");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_EQ(array->extra, (std::vector<std::int32_t>{5}));
  EXPECT_EQ(tally_reads, 4);
  auto defaulted = from_json<Tally>("[[4]]");
  ASSERT_TRUE(defaulted.ok()) << defaulted.error();
  EXPECT_TRUE(defaulted->extra.empty());
  EXPECT_EQ(tally_reads, 5);

  auto body = read_request_body<Tally>(R"({"counts":[1],"extra":[2,"x"]})");
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().message, R"(extra[1]: invalid type: string "x", expected i32 at line 1 column 28)");
  EXPECT_EQ(tally_reads, 7);
}

TEST(RecordTree, SyncPayloadRules) {
  const auto p = TreePolicy::SyncPayload;
  EXPECT_EQ(tree_error<Line>(R"({"name":"a","name":"b"})", p), "duplicate field `name`");
  EXPECT_EQ(tree_error<Ticket>(R"({"notes":null,"notes":null})", p), "duplicate field `notes`");
  EXPECT_EQ(tree_error<Line>(R"(["x",1,2])", p), "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(tree_error<Pin>(R"(["1","2"])", p), "invalid length 2, expected 1 element in sequence");
  EXPECT_EQ(tree_error<Line>(R"([])", p), "invalid length 0, expected struct Line with 2 elements");
  EXPECT_EQ(tree_error<Line>(R"({"cancelledQty":1})", p), "missing field `name`");
  EXPECT_EQ(tree_error<Line>(R"(5)", p), "invalid type: integer `5`, expected struct Line");
  EXPECT_EQ(tree_error<Ticket>(R"({"id":"a","quantity":1.5})", p), "invalid type: floating point `1.5`, expected i32");
  EXPECT_EQ(tree_error<Bundle>(R"({"terminalId":"T","tickets":{}})", p), "invalid type: map, expected a sequence");
  EXPECT_EQ(tree_error<Line>(R"({"name":"a","x":[[[]]]})", p), "(read)");
}

TEST(RecordTree, CommandArgumentRules) {
  const auto a = TreePolicy::CommandArguments;
  // The argument object holds each key once, the last one winning.
  EXPECT_EQ(tree_error<Line>(R"({"name":"a","name":"b"})", a), "(read)");
  EXPECT_EQ(tree_error<Line>(R"(["x",1,2])", a), "invalid length 3, expected fewer elements in array");
  // Keys are visited in sorted order: the fault under "name" comes before the one under "port".
  EXPECT_EQ(tree_error<PrinterSetup>(R"({"port":"x","name":5})", a),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(tree_error<PrinterSetup>(R"({"name":"p","paperWidth":"width58mm","port":65536})", a),
            "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(tree_error<PrinterSetup>(R"({"name":"p","paperWidth":"width58mm","port":-1})", a),
            "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(tree_error<PrinterSetup>(R"({"name":"p","paperWidth":"width58mm"})", a), "missing field `port`");
  EXPECT_EQ(tree_error<PrinterSetup>(R"(null)", a), "invalid type: null, expected struct PrinterSetup");
  EXPECT_EQ(tree_error<PrinterSetup>(R"(["p","width58mm"])", a),
            "invalid length 2, expected struct PrinterSetup with 6 elements");
}

TEST(Enumerations, ReadFromTextOrSingleKeyMap) {
  const auto a = TreePolicy::CommandArguments;
  auto ok = from_value<PrinterSetup>(*parse(R"({"name":"p","paperWidth":{"width58mm":null},"role":"backup","port":9100})"), a);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->paper_width, PaperWidth::Width58mm);
  EXPECT_EQ(ok->role, Role::Backup);
  EXPECT_EQ(to_json(*ok),
            R"({"name":"p","paperWidth":"width58mm","role":"backup","hasCutter":false,"isDefault":null,"port":9100})");

  struct Case {
    const char* width;
    const char* message;
  };
  const Case cases[] = {
      {R"("WIDTH58MM")", "unknown variant `WIDTH58MM`, expected `width58mm` or `width80mm`"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"width58mm":null,"width80mm":null})", "invalid value: map, expected map with a single key"},
      {R"({"width58mm":1})", "invalid type: integer `1`, expected unit"},
      {R"({"nope":1})", "unknown variant `nope`, expected `width58mm` or `width80mm`"},
      {R"(58)", "invalid type: integer `58`, expected string or map"},
      {R"(null)", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    std::string text = std::string(R"({"name":"p","port":1,"paperWidth":)") + c.width + "}";
    EXPECT_EQ(tree_error<PrinterSetup>(text, a), c.message) << c.width;
  }
  EXPECT_EQ(tree_error<PrinterSetup>(R"({"name":"p","port":1,"paperWidth":"width80mm","role":"boss"})", a),
            "unknown variant `boss`, expected one of `primary`, `backup`, `client`");
  // The text path reads enumerations by the same rules.
  EXPECT_EQ(read_error<PrinterSetup>(R"({"name":"p","paperWidth":"x"})"),
            "unknown variant `x`, expected `width58mm` or `width80mm` at line 1 column 28");
}

TEST(TextMaps, ReadInAnyOrderLastRepeatWinsWrittenSorted) {
  using Rows = std::map<std::string, std::vector<Line>>;
  auto m = from_json<Rows>(R"({"b":[["x"]],"a":[],"b":[{"name":"y","cancelledQty":2}]})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(to_json(*m), R"({"a":[],"b":[{"name":"y","cancelledQty":2}]})");
  EXPECT_EQ(read_error<Rows>(R"({"a":[{}]})"), "missing field `name` at line 1 column 8");
  EXPECT_EQ(read_error<Rows>(R"([])"), "invalid type: sequence, expected a map at line 1 column 0");
  auto body = read_request_body<Rows>(R"({"a":[{"name":"n"},{"name":1}]})");
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().message, "a[1].name: invalid type: integer `1`, expected a string at line 1 column 28");
}

struct Envelope {
  std::string id;
  Buffered<Line> payload;
  std::int32_t version = 0;
};

constexpr auto json_record(std::type_identity<Envelope>) {
  return record<Envelope>("Envelope", field("id", &Envelope::id), field("payload", &Envelope::payload),
                          field("version", &Envelope::version).defaults_to(1));
}

TEST(BufferedPayload, FailuresTakeThePlaceWhereTheMessageReaderStood) {
  auto ok = from_json<Envelope>(R"({"id":"m","payload":{"name":"a"}})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->payload.value.name, "a");
  EXPECT_EQ(read_error<Envelope>(R"({"id":"m","payload":{"name":"a","name":"b"},"version":1})"),
            "duplicate field `name` at line 1 column 43");
  EXPECT_EQ(read_error<Envelope>(R"({"id":"m","payload":["a",1,2]} )"),
            "invalid length 3, expected 2 elements in sequence at line 1 column 30");
  std::string deep = R"({"id":"m","payload":{"name":"a","x":)" + std::string(130, '[') + std::string(130, ']') + "}}";
  EXPECT_EQ(read_error<Envelope>(deep), "recursion limit exceeded at line 1 column 162");
}

TEST(RequestBody, FailuresNameTheirLocationAndAnswer) {
  const std::string good = R"({"id":"a","quantity":1,"price":2,"synced":true})";
  std::string body = R"({"terminalId":"T1","tickets":[)" + good + "," + good + "," + good + R"(,{"quantity":1}]})";
  auto r = read_request_body<Bundle>(body);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().status, 422);
  EXPECT_EQ(r.error().text, "Failed to deserialize the JSON body into the target type: tickets[3]: missing field `id` "
                            "at line 1 column " + std::to_string(body.size() - 2));

  auto syntax = read_request_body<Bundle>(R"({"terminalId":"T1","tickets":[{"id":tru}]})");
  ASSERT_FALSE(syntax.ok());
  EXPECT_EQ(syntax.error().status, 400);
  EXPECT_EQ(syntax.error().text,
            "Failed to parse the request body as JSON: tickets[0].id: expected ident at line 1 column 40");

  auto top = read_request_body<Bundle>(R"({"tickets":[]})");
  ASSERT_FALSE(top.ok());
  EXPECT_EQ(top.error().text,
            "Failed to deserialize the JSON body into the target type: missing field `terminalId` at line 1 column 14");

  auto inner = read_request_body<Bundle>(R"({"terminalId":"T1","tickets":[],"lines":[{"name":"a","cancelledQty":"2"}]})");
  ASSERT_FALSE(inner.ok());
  EXPECT_EQ(inner.error().message, R"(lines[0].cancelledQty: invalid type: string "2", expected i32 at line 1 column 71)");

  // What follows the body's value is not read.
  auto trailing = read_request_body<Bundle>(R"({"terminalId":"T1","tickets":[]} trailing)");
  EXPECT_TRUE(trailing.ok());
  EXPECT_FALSE(from_json<Bundle>(R"({"terminalId":"T1","tickets":[]} trailing)").ok());
  EXPECT_TRUE(from_json<Bundle>("{\"terminalId\":\"T1\",\"tickets\":[]} \n\t").ok());

  auto empty = read_request_body<Bundle>("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().text, "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0");

  EXPECT_EQ(missing_json_content_type().status, 415);
  EXPECT_EQ(missing_json_content_type().text, "Expected request with `Content-Type: application/json`");
  EXPECT_TRUE(is_json_content_type("application/json"));
  EXPECT_TRUE(is_json_content_type("Application/JSON; charset=utf-8"));
  EXPECT_TRUE(is_json_content_type("application/vnd.api+json"));
  EXPECT_FALSE(is_json_content_type("text/plain"));
  EXPECT_FALSE(is_json_content_type("application/jsonx"));
  EXPECT_FALSE(is_json_content_type(""));
}

}  // namespace
}  // namespace tavolyn::json::testing
