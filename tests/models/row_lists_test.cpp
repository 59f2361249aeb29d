#include <gtest/gtest.h>

#include "models/record_checks.hpp"
#include "models/row_lists.hpp"

namespace tavolyn::models::testing {
namespace {

struct Chip {
  std::string id;
  std::int32_t rank = 0;
};
constexpr auto json_record(std::type_identity<Chip>) {
  return json::record<Chip>("Chip", column("id", &Chip::id), column("rank", &Chip::rank));
}

// Five rows, two of which cannot be read as a Chip: a NULL id, a rank that is text.
class RowLists : public RowTest {
 protected:
  void SetUp() override {
    RowTest::SetUp();
    if (HasFatalFailure()) return;
    exec("CREATE TEMP TABLE chips (id TEXT, rank)");
    exec("INSERT INTO chips VALUES ('a', 1), (NULL, 2), ('c', 'high'), ('d', 4), ('e', 5)");
  }

  std::vector<std::string> ids(const ReadableRows<Chip>& rows) {
    std::vector<std::string> out;
    for (const auto& chip : *rows) out.push_back(chip.id);
    return out;
  }
};

TEST_F(RowLists, AnUnreadableRowIsLeftOutAndTheRestKeepTheirOrder) {
  auto all = read_readable_rows<Chip>(conn(), "SELECT id, rank FROM chips ORDER BY rank DESC");
  ASSERT_TRUE(all.ok()) << all.error().text;
  EXPECT_EQ(ids(all), (std::vector<std::string>{"e", "d", "a"}));
  auto bound = read_readable_rows<Chip>(conn(), "SELECT id, rank FROM chips WHERE rank >= ?1 ORDER BY rank",
                                        {std::int64_t{4}});
  ASSERT_TRUE(bound.ok()) << bound.error().text;
  EXPECT_EQ(ids(bound), (std::vector<std::string>{"d", "e"}));
}

TEST_F(RowLists, OnlyAStatementThatCannotRunFailsTheListAndItSaysWhy) {
  struct Case {
    const char* name;
    const char* sql;
    std::vector<db::Value> binds;
    bool prepare;
    std::string text_holds;
  };
  const Case cases[] = {
      {"no such table", "SELECT id, rank FROM missing_chips", {}, true, "no such table"},
      {"a parameter left unbound", "SELECT id, rank FROM chips WHERE rank = ?1", {}, false,
       "wrong number of parameters to bind"},
      {"a value past the parameters", "SELECT id, rank FROM chips", {std::int64_t{1}}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = read_readable_rows<Chip>(conn(), c.sql, c.binds);
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().prepare, c.prepare);
    EXPECT_NE(rows.error().text.find(c.text_holds), std::string::npos) << rows.error().text;
  }
}

}  // namespace
}  // namespace tavolyn::models::testing
