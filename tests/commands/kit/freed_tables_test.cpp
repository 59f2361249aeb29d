#include "records/table_state.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

namespace tavolyn::commands {
namespace {

// A row reader that fails on a later column must give back what its earlier columns took.
// GCC leaks them when the early return of a failed read sits inside the braces that build
// the row, so the readers bind each column first; this holds one of them to it. Under the
// sanitizers the heap is theirs (this count then stays still) and the leak checker watches.
TEST(FreedTables, ARowThatCannotBeReadIsNoneAndKeepsNoMemory) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn) << conn.error().text();
  ASSERT_TRUE(conn->execute_batch(
      "CREATE TABLE tables (id TEXT, table_number TEXT, current_order_id TEXT);"
      "INSERT INTO tables VALUES ('t1', '4', 'o1'), (replace(hex(zeroblob(2000)), '0', 'x'), NULL, 'o2');"));

  auto freed = tables_running_order(*conn, "o1");
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0].id, "t1");
  EXPECT_EQ(freed[0].number, "4");
  // Its id reads (4,000 characters on the heap), its number does not.
  EXPECT_TRUE(tables_running_order(*conn, "o2").empty());

  for (int i = 0; i < 20; ++i) tables_running_order(*conn, "o2");
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 500; ++i) tables_running_order(*conn, "o2");
  const std::size_t after = mallinfo2().uordblks;
  // 500 ids kept would hold 2 MB.
  EXPECT_LT(after > before ? after - before : 0, 256u * 1024u);
}

}  // namespace
}  // namespace tavolyn::commands
