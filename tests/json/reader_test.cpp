#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/member_places.hpp"
#include "json/write.hpp"

namespace tavolyn::json {
namespace {

std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r.ok() ? "(read)" : r.error();
}

TEST(ReadSyntax, EachFailureHasItsMessageAndPosition) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"[1, 2", "EOF while parsing a list at line 1 column 5"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 7"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"[x]", "expected value at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e3", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1e309", "number out of range at line 1 column 5"},
      {"[1e99999999999]", "number out of range at line 1 column 13"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1,\n  2,\n  x]", "expected value at line 3 column 3"},
      {"[1,\n]", "trailing comma at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(ReadSyntax, DepthLimitIs127Levels) {
  std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
  std::string mixed;
  for (int i = 0; i < 64; ++i) mixed += "{\"a\":[";
  EXPECT_EQ(parse_error(mixed), "recursion limit exceeded at line 1 column 384");
}

TEST(ReadSyntax, WellFormedTextsGiveTheirValues) {
  auto v = parse(" {\"a\" : [1, -2, 3.5, -0, 1e2, true, null, \"x\\u00e9\\ud83c\\udf55\\/\"], \"a\": {}}\r\n");
  ASSERT_TRUE(v.ok()) << v.error();
  const auto& obj = v->as_object();
  ASSERT_EQ(obj.size(), 2u);  // the repeated key is kept, in text order
  const auto& a = obj[0].value.as_array();
  EXPECT_EQ(a[0].kind(), Value::Kind::UInt);
  EXPECT_EQ(a[1].kind(), Value::Kind::Int);
  EXPECT_EQ(a[1].as_int(), -2);
  EXPECT_EQ(a[2].as_float(), 3.5);
  EXPECT_EQ(a[3].kind(), Value::Kind::Float);
  EXPECT_TRUE(std::signbit(a[3].as_float()));
  EXPECT_EQ(a[4].kind(), Value::Kind::Float);
  EXPECT_EQ(a[7].as_string(), "x\xc3\xa9\xf0\x9f\x8d\x95/");
  EXPECT_TRUE(obj[1].value.is_object());
}

TEST(ReadNumbers, IntegersAndDoublesConvertAsDescribed) {
  struct Case {
    const char* text;
    Value::Kind kind;
    double value;
  };
  const Case cases[] = {
      {"18446744073709551615", Value::Kind::UInt, 18446744073709551615.0},
      {"18446744073709551616", Value::Kind::Float, 18446744073709551616.0},
      {"-9223372036854775808", Value::Kind::Int, -9223372036854775808.0},
      {"-9223372036854775809", Value::Kind::Float, -9223372036854775809.0},
      {"0.1", Value::Kind::Float, 0.1},
      {"123.456", Value::Kind::Float, 123.456},
      {"1E2", Value::Kind::Float, 100.0},
      {"1e-400", Value::Kind::Float, 0.0},
      {"0e999999999999", Value::Kind::Float, 0.0},
      {"1e-99999999999", Value::Kind::Float, 0.0},
      {"123456789012345678901234567890", Value::Kind::Float, 1.2345678901234568e29},
      {"1.7976931348623157e308", Value::Kind::Float, 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(v->to_double(), c.value) << c.text;
  }
}

// A figure written by one terminal and read by another is the same double:
// the writer's shortest digits read back exactly, where the digits or the
// power of ten are beyond what one multiplication keeps exact too.
TEST(ReadNumbers, EveryDoubleTheWriterWritesReadsBackAsItself) {
  auto read_back = [](double d) {
    std::string text;
    write_double(text, d);
    auto v = parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v ? v->to_double() : std::nan("");
  };
  const double awkward[] = {999.9999999999999, 0.30000000000000004, 333.3333333333333, 314.99999999999994,
                            1.0 / 3, 2.0 / 3 * 1e-5, 9007199254740993.0, 1e23, 8.98846567431158e307,
                            2.2250738585072014e-308, 4.9e-324, 1.7976931348623157e308, -0.1 - 0.2};
  for (double d : awkward) EXPECT_EQ(read_back(d), d) << d;
  std::mt19937_64 random(20270101);
  std::uniform_int_distribution<std::uint64_t> bits;
  int checked = 0;
  while (checked < 20000) {
    const double d = std::bit_cast<double>(bits(random));
    if (!std::isfinite(d)) continue;
    ++checked;
    ASSERT_EQ(read_back(d), d) << std::hexfloat << d;
  }
  // Prices as bills make them: a few decimals, then a product or a sum.
  std::uniform_int_distribution<int> paise(1, 5'000'000);
  for (int i = 0; i < 20000; ++i) {
    const double price = paise(random) / 100.0;
    for (double d : {price, price * 3 * 1.05, price / 7, price + 0.1 + 0.2}) ASSERT_EQ(read_back(d), d) << d;
  }
}

TEST(ReadNumbers, LongMantissasKeepOnlyTheDigitsThatFit) {
  // The digits beyond 64 bits are dropped and the exponent corrected, so a
  // long decimal may land one bit from the nearest double.
  auto v = parse("3.14159265358979323846264338327950288");
  ASSERT_TRUE(v.ok());
  EXPECT_NEAR(v->as_float(), 3.141592653589793, 1e-15);
  auto w = parse("2.2250738585072011e-308");
  ASSERT_TRUE(w.ok());
  EXPECT_GT(w->as_float(), 0);
}

// Each member as key=value, its escape marked with "~"; "none" when the
// text cannot be placed.
std::string places(std::string_view text) {
  auto members = place_top_level_members(text);
  if (!members) return "none";
  std::string out;
  for (const MemberPlace& m : *members) {
    if (!out.empty()) out += " ";
    out += std::string(m.key) + (m.escaped ? "~" : "") + "=" + std::string(text.substr(m.value_offset, m.value_size));
  }
  return out;
}

TEST(MemberPlaces, FindEachTopLevelValueByItsStringsAndBrackets) {
  struct Case {
    std::string text;
    std::string placed;
  };
  const Case cases[] = {
      {"{}", ""},
      {" { } \n", ""},
      {R"({"a":1,"b":[2,{"c":"]"}],"d":{"e":[]}})", R"(a=1 b=[2,{"c":"]"}] d={"e":[]})"},
      {"{ \"a\" :\t-1.5e3 ,\n\"b\": null }", "a=-1.5e3 b=null"},
      // Quotes and brackets inside strings, and runs of backslashes before a quote.
      {R"({"a":["x\"]","y\\"],"b":"\\\"}"})", R"(a=["x\"]","y\\"] b="\\\"}")"},
      {R"({"a\u0062":true,"a":"{"})", R"(a\u0062~=true a="{")"},
      // What a reader would refuse, whose value these places do not check.
      {R"({"a":[1,,]})", "a=[1,,]"},
      {R"({"a":1,"a":2})", "a=1 a=2"},
      // What cannot be placed: the reader finds what is wrong.
      {"[]", "none"},
      {"", "none"},
      {R"({"a":1)", "none"},
      {R"({"a":1,})", "none"},
      {R"({"a":1}x)", "none"},
      {R"({"a":1}{})", "none"},
      {R"({"a" 1})", "none"},
      {R"({"a":})", "none"},
      {R"({"a":"open})", "none"},
      {R"({"a":[1,2})", "none"},
      {R"({a:1})", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(places(c.text), c.placed) << c.text;
}

TEST(MemberPlaces, FindEachElementOfAnArrayByItsStringsAndBrackets) {
  const auto elements = [](std::string_view text) -> std::string {
    auto placed = place_array_elements(text);
    if (!placed) return "none";
    std::string out;
    for (std::string_view e : *placed) out += "<" + std::string(e) + ">";
    return out;
  };
  struct Case {
    std::string text;
    std::string placed;
  };
  const Case cases[] = {
      {"[]", ""},
      {" [ ] \n", ""},
      {R"([1, "a,]" ,{"b":[2,"]"]},[[]],null])", R"(<1><"a,]"><{"b":[2,"]"]}><[[]]><null>)"},
      {R"(["x\"],","y\\"])", R"(<"x\"],"><"y\\">)"},
      // What a reader would refuse inside an element, which these places do not check.
      {R"([{"a":1,,}])", R"(<{"a":1,,}>)"},
      // What cannot be placed: the reader finds what is wrong.
      {"{}", "none"},
      {"", "none"},
      {"[1,]", "none"},
      {"[,1]", "none"},
      {"[1,,2]", "none"},
      {"[1 2]", "none"},
      {"[1", "none"},
      {"[1]x", "none"},
      {R"(["open])", "none"},
      {"[[1]", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(elements(c.text), c.placed) << c.text;
}

TEST(ReadTree, MergeKeysKeepsTheLastOfRepeatedKeysSorted) {
  auto v = parse(R"({"b":1,"a":{"z":1,"y":2},"b":2})");
  ASSERT_TRUE(v.ok());
  merge_keys(*v);
  EXPECT_EQ(to_string(*v), R"({"a":{"y":2,"z":1},"b":2})");
}

}  // namespace
}  // namespace tavolyn::json

namespace tavolyn::json {
namespace {

TEST(Describe, FoundValuesInTheWordsOfFailureMessages) {
  struct Case {
    Value value;
    const char* words;
  };
  const Case cases[] = {
      {Value(), "null"},
      {Value(true), "boolean `true`"},
      {Value(false), "boolean `false`"},
      {Value(5), "integer `5`"},
      {Value(-5), "integer `-5`"},
      {Value(std::uint64_t{18446744073709551615u}), "integer `18446744073709551615`"},
      {Value(5.0), "floating point `5.0`"},
      {Value(1e16), "floating point `1e+16`"},
      {Value("a\"b\\c"), R"(string "a\"b\\c")"},
      {Value("line\nbreak\ttab\r\x01\x7f"), R"(string "line\nbreak\ttab\r\u{1}\u{7f}")"},
      {Value("caf\xc3\xa9"), "string \"caf\xc3\xa9\""},
      {Value(Array{}), "sequence"},
      {Value(Object{}), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.value), c.words) << c.words;
}

}  // namespace
}  // namespace tavolyn::json
