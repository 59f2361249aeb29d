#include "commands/dispatch/typescript.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "commands/kit/handlers.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {
namespace {

enum class Size { Small, Large };
constexpr auto json_enum(std::type_identity<Size>) {
  using namespace json;
  return enumeration<Size>("Size", variant(Size::Small, "small"), variant(Size::Large, "large"));
}

struct Line {
  std::string id;
  std::optional<std::string> note;
  std::int32_t quantity = 1;
  std::optional<Size> size;
  std::vector<std::optional<double>> prices;
};
constexpr auto json_record(std::type_identity<Line>) {
  using namespace json;
  return record<Line>("Line", field("id", &Line::id), field("note", &Line::note),
                      field("quantity", &Line::quantity).defaults_to(1), field("size", &Line::size).skip_if_absent(),
                      field("prices", &Line::prices));
}

struct Receipt {
  std::vector<Line> lines;
  std::map<std::string, std::int64_t> totals;
};
constexpr auto json_record(std::type_identity<Receipt>) {
  using namespace json;
  return record<Receipt>("Receipt", field("lines", &Receipt::lines), field("totals", &Receipt::totals));
}

struct AddLineArgs {
  std::string token;
  Line input;
  std::optional<bool> print;
  static constexpr auto kParams =
      std::tuple{param("token", &AddLineArgs::token), param("input", &AddLineArgs::input), param("print", &AddLineArgs::print)};
};

Result<Receipt> add_line(CommandContext&, AddLineArgs) { return Receipt{}; }
Status forget(CommandContext&, NoArgs) { return {}; }

constexpr db::PermissionDef kCatalogue[] = {
    {"perm_order_void", "order:void", "ORDER_OPS", "Void Orders", ""},
    {"perm_payment_credit", "payment:process_credit", "PAYMENT_OPS", "Process Credit", ""},
    {"perm_settings_kds", "settings:edit_kds", "SETTINGS_OPS", "Edit KDS Settings", ""},
};
constexpr std::string_view kChosenInBody[] = {"settings:edit_kds", "payment:process_credit"};

TEST(Bindings, RecordsAreTypedAsCommandsTakeAndReturnThem) {
  const CommandRow rows[] = {command<AddLineArgs, &add_line>("add_line", 9, Mode::sync),
                             command<NoArgs, &forget>("forget", 9, Mode::sync),
                             not_built<AddLineArgs>("later", 9, Mode::task)};
  auto text = typescript_bindings(rows, kCatalogue);
  ASSERT_TRUE(text.ok()) << text.error();
  // Taken by a command: optional and defaulted keys may be left out.
  EXPECT_NE(text->find("export interface Line {\n  id: string;\n  note?: string | null;\n  quantity?: number;\n"
                       "  size?: Size | null;\n  prices: (number | null)[];\n}"),
            std::string::npos)
      << *text;
  // Only returned: every key the writer always writes is there.
  EXPECT_NE(text->find("export interface Receipt {\n  lines: Line[];\n  totals: Record<string, number>;\n}"),
            std::string::npos);
  EXPECT_NE(text->find("export type Size = 'small' | 'large';"), std::string::npos);
  EXPECT_NE(text->find("  add_line: { args: { token: string; input: Line; print?: boolean | null }; result: Receipt };"),
            std::string::npos);
  EXPECT_NE(text->find("  forget: { args: Record<string, never>; result: null };"), std::string::npos);
  EXPECT_NE(text->find("  later: { args: Record<string, unknown>; result: unknown };"),
            std::string::npos);
}

struct Other {
  std::string id;
};
constexpr auto json_record(std::type_identity<Other>) {
  using namespace json;
  return record<Other>("Receipt", field("id", &Other::id));
}
Result<Other> other(CommandContext&, NoArgs) { return Other{}; }

TEST(Bindings, TwoDeclarationsMayNotShareAName) {
  const CommandRow rows[] = {command<AddLineArgs, &add_line>("add_line", 9, Mode::sync),
                             command<NoArgs, &other>("other", 9, Mode::sync)};
  auto text = typescript_bindings(rows, kCatalogue);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Two declarations are named Receipt");
}

TEST(Bindings, EachCommandCarriesTheCodesItsRowNames) {
  const CommandRow rows[] = {
      command<AddLineArgs, &add_line>("add_line", 9, Mode::sync, needs("order:void").and_in_body(kChosenInBody)),
      command<NoArgs, &forget>("forget", 9, Mode::sync, checked_in_body(kChosenInBody)),
      not_built<AddLineArgs>("later", 9, Mode::task)};
  auto text = typescript_bindings(rows, kCatalogue);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_NE(text->find("export const PERMISSIONS = {\n  ORDER_VOID: 'order:void',\n"
                       "  PAYMENT_CREDIT: 'payment:process_credit',\n  SETTINGS_KDS: 'settings:edit_kds',\n} as const;"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find("export const COMMAND_PERMISSIONS = {\n"
                       "  add_line: { code: 'order:void', inBody: ['settings:edit_kds', 'payment:process_credit'] },\n"
                       "  forget: { code: null, inBody: ['settings:edit_kds', 'payment:process_credit'] },\n"
                       "  later: { code: null, inBody: [] },\n"
                       "} as const satisfies Record<CommandName, CommandPermission>;"),
            std::string::npos)
      << *text;
}

TEST(Bindings, ARowMayNameOnlyCodesOfTheCatalogue) {
  constexpr std::string_view typo[] = {"settings:edit_kdss"};
  struct Case {
    CommandRow row;
    std::string error;
  } cases[] = {
      {command<NoArgs, &forget>("forget", 9, Mode::sync, needs("order:voids")),
       "The row of forget names order:voids, which is not in the catalogue"},
      {command<NoArgs, &forget>("forget", 9, Mode::sync, needs("order:void").and_in_body(typo)),
       "The row of forget names settings:edit_kdss, which is not in the catalogue"},
  };
  for (const Case& c : cases) {
    auto text = typescript_bindings(std::span(&c.row, 1), kCatalogue);
    ASSERT_FALSE(text.ok()) << c.error;
    EXPECT_EQ(text.error(), c.error);
  }
  const db::PermissionDef twins[] = {{"perm_order_void", "order:void", "", "", ""},
                                     {"perm_order_void", "order:cancel", "", "", ""}};
  const CommandRow none[] = {command<NoArgs, &forget>("forget", 9, Mode::sync)};
  auto text = typescript_bindings(none, twins);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "Two catalogue ids are named ORDER_VOID");
}

TEST(Bindings, TheFrontEndsCopyIsCurrent) {
  std::ifstream in(std::string(TAVOLYN_SOURCE_DIR) + "/frontend/src/lib/bindings.ts", std::ios::binary);
  ASSERT_TRUE(in) << "frontend/src/lib/bindings.ts is missing: run `make bindings`";
  std::stringstream committed;
  committed << in.rdbuf();
  auto text = typescript_bindings();
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_TRUE(committed.str() == *text)
      << "frontend/src/lib/bindings.ts is stale: run `make bindings` and commit the result";
}

}  // namespace
}  // namespace tavolyn::commands
