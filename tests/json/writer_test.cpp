#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/json.hpp"

namespace tavolyn::json {
namespace {

TEST(WriteDouble, ShortestFormInPlainOrScientificNotation) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {12.0, "12.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},
      {12.34, "12.34"},
      {0.5, "0.5"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {1e-6, "1e-6"},
      {1.25e-7, "1.25e-7"},
      {1e15, "1000000000000000.0"},
      {1.5e15, "1500000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e100, "1e+100"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {-2.5, "-2.5"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.text;
}

TEST(WriteDouble, EveryWrittenNumberReadsBackExactly) {
  const double values[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e-5, 123456789.123, 6.02214076e23, 1e-300, 4.9e-324, 1e308};
  for (double v : values) {
    auto back = from_json<double>(format_double(v));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, v) << format_double(v);
  }
}

TEST(WriteString, EscapesOnlyWhatMustBeEscaped) {
  std::string out;
  write_string(out, "a\"b\\c\nd\x1f" "e");
  EXPECT_EQ(out, R"("a\"b\\c\nd\u001fe")");

  out.clear();
  write_string(out, std::string("\b\t\n\f\r\x01\x1b\0/\x7f\xc3\xa9\xf0\x9f\x8d\x95", 16));
  EXPECT_EQ(out, "\"\\b\\t\\n\\f\\r\\u0001\\u001b\\u0000/\x7f\xc3\xa9\xf0\x9f\x8d\x95\"");
}

TEST(WriteString, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  std::string out;
  write_string(out, "a\xff" "b\xc3");
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\"");
  EXPECT_TRUE(parse(out).ok());
}

TEST(WriteValue, CompactWithIntegersApartFromDoubles) {
  Value v(Object{{"b", Value(Array{Value(1), Value(-2), Value(2.0), Value(std::uint64_t{18446744073709551615u})})},
                 {"a", Value(nullptr)},
                 {"s", Value("x")},
                 {"t", Value(true)},
                 {"o", Value(Object{})}});
  EXPECT_EQ(to_string(v), R"({"b":[1,-2,2.0,18446744073709551615],"a":null,"s":"x","t":true,"o":{}})");
}

}  // namespace
}  // namespace tavolyn::json
