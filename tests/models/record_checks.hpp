#pragma once
// Table-driven checks of a declared record's JSON form. A test states what the
// record must look like (the exact text of a sample, the keys that must be
// present, the refusals and their words) and these helpers check every
// reading path against it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "json/json.hpp"
#include "testing/db_fixture.hpp"
#include "models/row.hpp"

namespace tavolyn::models::testing {

// The failure text without the " at line L column C" that text paths add.
inline std::string reason(std::string message) {
  auto at = message.rfind(" at line ");
  if (at != std::string::npos) message.erase(at);
  return message;
}

// The reason a text reading fails, or "(read)".
template <class R>
std::string text_error(std::string_view text) {
  auto r = json::from_json<R>(text);
  return r.ok() ? "(read)" : reason(r.error());
}

// The same through a sync payload's tree.
template <class R>
std::string payload_error(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree.ok()) return "parse: " + tree.error();
  auto r = json::from_value<R>(*tree, json::TreePolicy::SyncPayload);
  return r.ok() ? "(read)" : r.error();
}

inline json::Value object_tree(std::string_view object_text) {
  auto tree = json::parse(object_text);
  EXPECT_TRUE(tree.ok() && tree->is_object()) << object_text;
  return tree.ok() ? *tree : json::Value(json::Object{});
}

// The array form of a record written as `object_text`: its values in key
// order, a key left out standing as null; `count` values (more than the
// record has: nulls added at the end).
template <class R>
std::string array_form(std::string_view object_text, std::size_t count) {
  json::Value obj = object_tree(object_text);
  json::Array values;
  for (std::string_view key : json::Codec<R>::keys) {
    if (values.size() == count) break;
    const json::Value* v = obj.find(key);
    values.push_back(v ? *v : json::Value());
  }
  while (values.size() < count) values.emplace_back();
  return json::to_string(json::Value(std::move(values)));
}

// A record that is only written: both writers give exactly `expected`.
template <class R>
void expect_written(const R& sample, std::string_view expected) {
  EXPECT_EQ(json::to_json(sample), expected);
  std::ostringstream sink;
  json::write_json(sink, sample);
  EXPECT_EQ(sink.str(), expected);
}

// A written sample is exactly `expected`, by both writers; it reads back from
// that text and from its array form, by text and as a sync payload, to a
// record that writes `expected` again.
template <class R>
void expect_written_and_read_back(const R& sample, std::string_view expected) {
  expect_written(sample, expected);

  const std::string array = array_form<R>(expected, json::Codec<R>::N);
  for (const std::string& text : {std::string(expected), array}) {
    auto by_text = json::from_json<R>(text);
    ASSERT_TRUE(by_text.ok()) << text << ": " << by_text.error();
    EXPECT_EQ(json::to_json(*by_text), expected) << "read from " << text;
    auto tree = json::parse(text);
    ASSERT_TRUE(tree.ok());
    auto by_tree = json::from_value<R>(*tree, json::TreePolicy::SyncPayload);
    ASSERT_TRUE(by_tree.ok()) << text << ": " << by_tree.error();
    EXPECT_EQ(json::to_json(*by_tree), expected) << "read as a payload from " << text;
  }
}

// `object_text` without `key`.
inline std::string without_key(std::string_view object_text, std::string_view key) {
  json::Value obj = object_tree(object_text);
  auto& members = obj.as_object();
  std::erase_if(members, [&](const json::Member& m) { return m.key == key; });
  return json::to_string(obj);
}

// `object_text` with `key` set to the JSON value `value` (added at the end
// when the object lacks it).
inline std::string with_value(std::string_view object_text, std::string_view key, std::string_view value) {
  json::Value obj = object_tree(object_text);
  auto v = json::parse(value);
  EXPECT_TRUE(v.ok()) << value;
  if (json::Value* slot = obj.find(key)) *slot = *v;
  else obj.as_object().push_back(json::Member{std::string(key), *v});
  return json::to_string(obj);
}

struct ValueCase {
  const char* key;
  const char* value;   // JSON text put in place of the key's value
  const char* result;  // the reason of the refusal, or "(read)"
};

struct LengthCase {
  std::size_t count;   // values in the array form
  const char* result;  // the reason on the text path, or "(read)"
};

// What a Part says about reading a record written as `object_text` (every
// key present): which keys must be there, which values are refused, how long
// the array form must be.
struct ReadRules {
  std::vector<std::string> required{};
  std::vector<ValueCase> values{};
  std::vector<LengthCase> lengths{};
};

template <class R>
void expect_read_rules(std::string_view object_text, const ReadRules& rules) {
  const std::string name = json::Codec<R>::expected();
  for (std::string_view key : json::Codec<R>::keys) {
    bool required = std::find(rules.required.begin(), rules.required.end(), key) != rules.required.end();
    std::string text = without_key(object_text, key);
    std::string expected = required ? "missing field `" + std::string(key) + "`" : "(read)";
    EXPECT_EQ(text_error<R>(text), expected) << "without " << key;
    EXPECT_EQ(payload_error<R>(text), expected) << "without " << key << " (payload)";
  }
  for (const auto& key : rules.required) {
    EXPECT_NE(std::find(json::Codec<R>::keys.begin(), json::Codec<R>::keys.end(), key), json::Codec<R>::keys.end())
        << key << " is not a key of " << name;
  }

  // A repeated key is refused whatever its values; a key the record does not
  // have may repeat, and a key in other letter case is one of those.
  std::string body(object_text.substr(1));
  std::string first_key(json::Codec<R>::keys[0]);
  json::Value repeated = object_tree(object_text);
  repeated.as_object().push_back(repeated.as_object().front());
  EXPECT_EQ(text_error<R>(json::to_string(repeated)), "duplicate field `" + first_key + "`");
  EXPECT_EQ(payload_error<R>(json::to_string(repeated)), "duplicate field `" + first_key + "`");
  EXPECT_EQ(text_error<R>(R"({"zzUnknown":1,"zzUnknown":[{}],)" + body), "(read)");
  std::string upper = first_key;
  upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  EXPECT_EQ(text_error<R>(R"({")" + upper + R"(":"x",)" + body), "(read)");

  for (const char* other : {R"("text")", "12", "true", "null"}) {
    EXPECT_NE(text_error<R>(other).find(", expected " + name), std::string::npos) << other;
  }

  for (const auto& c : rules.values) {
    std::string text = with_value(object_text, c.key, c.value);
    EXPECT_EQ(text_error<R>(text), c.result) << c.key << " = " << c.value;
    EXPECT_EQ(payload_error<R>(text), c.result) << c.key << " = " << c.value << " (payload)";
  }

  const std::size_t n = json::Codec<R>::N;
  for (const auto& c : rules.lengths) {
    std::string text = array_form<R>(object_text, c.count);
    EXPECT_EQ(text_error<R>(text), c.result) << c.count << " values";
    std::string payload = c.result;
    if (c.count > n) {
      payload = "invalid length " + std::to_string(c.count) + ", expected " + std::to_string(n) +
                " elements in sequence";
    }
    EXPECT_EQ(payload_error<R>(text), payload) << c.count << " values (payload)";
  }
}

// The usual lengths of a record without defaults: one value short, one too many.
template <class R>
std::vector<LengthCase> strict_lengths(const char* short_message) {
  return {{json::Codec<R>::N - 1, short_message}, {json::Codec<R>::N, "(read)"}, {json::Codec<R>::N + 1, "trailing characters"}};
}

// Reads every row of `sql` as R and writes each.
template <class R>
std::vector<std::string> rows_as_json(db::Connection& conn, std::string_view sql) {
  auto rows = conn.query_map(sql, models::RowReader<R>{});
  EXPECT_TRUE(rows.ok()) << sql << ": " << (rows.ok() ? "" : rows.error().text());
  std::vector<std::string> out;
  if (rows.ok()) {
    for (const auto& r : *rows) out.push_back(json::to_json(r));
  }
  return out;
}

// A fresh database with the real schema, its connection held for the test.
class RowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = tavolyn::testing::open_fresh_database();
    auto locked = database_->db->lock();
    ASSERT_TRUE(locked.ok()) << locked.error();
    conn_.emplace(std::move(locked).value());
  }

  db::Connection& conn() { return **conn_; }

  void exec(std::string_view sql) {
    auto r = conn().execute(sql);
    ASSERT_TRUE(r.ok()) << sql << ": " << r.error().text();
  }

  // True when the schema has every column a statement names; a test of a row
  // whose columns arrive with a later migration skips until they are there.
  bool has_columns(std::string_view probe) { return conn().can_prepare(probe); }

 private:
  std::unique_ptr<tavolyn::testing::TestDatabase> database_;
  std::optional<db::LockedConnection> conn_;
};

}  // namespace tavolyn::models::testing
