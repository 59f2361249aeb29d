/*
 * Covers the supplier register: creating, updating, listing, deactivating and the rights each
 * needs. The helpers send their input under the owner's session, and tests for other roles call
 * the commands directly with a session of their own. Deleting keeps the row and only clears its
 * active flag, which is why a deleted supplier can still be read, listed and brought back by an
 * update.
 */
#include <string>

#include "purchasing/purchasing_fixture.hpp"

namespace tavolyn::purchasing {
namespace {

using commands::CreateSupplierInput;
using commands::UpdateSupplierInput;

class SuppliersTest : public PurchasingTest {
 protected:
  // Leaves every optional field unset, which the commands treat differently from a field given as
  // blank.
  static CreateSupplierInput named(std::string name) {
    CreateSupplierInput in;
    in.name = std::move(name);
    return in;
  }
  Result<models::Supplier> create(CreateSupplierInput in) { return create_supplier_command(ctx_, {owner_, in}); }
  // Fields left unset in the input keep their stored values.
  Result<models::Supplier> update(const std::string& id, UpdateSupplierInput in) {
    return update_supplier_command(ctx_, {owner_, id, in});
  }
};

TEST_F(SuppliersTest, LimitsCountBytesOfTheTrimmedText) {
  using Field = std::optional<std::string> CreateSupplierInput::*;
  // A pointer to a member lets one table of cases set different optional fields of the input.
  struct Case {
    const char* label;
    std::string name;
    Field field;  // nullptr: only the name
    std::string value;
    const char* refusal;  // nullptr: accepted
  };
  std::string three_byte_34;
  // The euro sign takes three bytes in UTF-8, so 34 of them pass a limit of 100 bytes although
  // they are far fewer than 100 characters.
  for (int i = 0; i < 34; ++i) three_byte_34 += "\u20ac";  // 102 bytes, 34 characters
  // The limits are tried on both sides where it matters: a name of 100 bytes passes and 101 fails.
  // The phone in spaces is 24 bytes as given and 20 once trimmed, so it passes only if trimming
  // comes before the check. Payment terms of 5000 bytes are accepted.
  const Case cases[] = {
      {"spaces only", "   ", nullptr, "", "Supplier name is required"},
      {"100 bytes", std::string(100, 'a'), nullptr, "", nullptr},
      {"101 bytes", std::string(101, 'a'), nullptr, "", "Name must be 100 characters or less"},
      {"34 euro signs", three_byte_34, nullptr, "", "Name must be 100 characters or less"},
      {"phone of 20 in spaces", "A", &CreateSupplierInput::phone, "  " + std::string(20, '9') + "  ", nullptr},
      {"phone of 21", "A", &CreateSupplierInput::phone, std::string(21, '9'), "Phone must be 20 characters or less"},
      {"gst of 21", "A", &CreateSupplierInput::gst_number, std::string(21, 'G'),
       "GST number must be 20 characters or less"},
      {"notes of 501", "A", &CreateSupplierInput::notes, std::string(501, 'n'), "Notes must be 500 characters or less"},
      {"long payment terms", "A", &CreateSupplierInput::payment_terms, std::string(5000, 't'), nullptr},
  };
  for (const Case& c : cases) {
    CreateSupplierInput in;
    in.name = c.name;
    if (c.field != nullptr) in.*c.field = c.value;
    auto made = create(in);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(made.ok()) << c.label << ": " << made.error();
    } else {
      ASSERT_FALSE(made.ok()) << c.label;
      EXPECT_EQ(made.error(), c.refusal) << c.label;
    }
  }
  // The phone of 21 digits was refused, so the row found is the accepted one, stored without its
  // spaces.
  EXPECT_EQ(text("SELECT phone FROM suppliers WHERE phone LIKE '9%'"), std::string(20, '9'));
}

TEST_F(SuppliersTest, CreateTrimsAndKeepsAGivenBlankAsEmptyText) {
  CreateSupplierInput in = named("  Daily Dairy  ");
  in.email = "   ";
  auto made = create(in);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made->name, "Daily Dairy");
  // A blank email was given, so it is stored as empty text, while the phone was never given and
  // stays null.
  EXPECT_EQ(made->email, std::optional<std::string>(""));
  EXPECT_EQ(made->phone, std::nullopt);
  EXPECT_TRUE(made->is_active);
  EXPECT_EQ(made->created_at, "2026-03-14 10:00:00");
}

TEST_F(SuppliersTest, ListsFilterByActivityInByteOrderOfNames) {
  ASSERT_TRUE(create(named("apple traders")).ok());
  auto zed = create(named("Zed Foods"));
  ASSERT_TRUE(zed.ok());
  // This supplier is deactivated so that the three filter values below give three different lists.
  ASSERT_TRUE(delete_supplier_command(ctx_, {owner_, zed->id}).ok());
  auto names = [&](std::optional<bool> active) {
    std::string out;
    auto list = get_suppliers_command(ctx_, {owner_, active});
    EXPECT_TRUE(list.ok());
    for (const auto& s : *list) out += s.name + "|";
    return out;
  };
  // In byte order, capitals come before small letters, so "Zed Foods" precedes "apple traders"; an
  // order that ignored case would put the apple first.
  EXPECT_EQ(names(std::nullopt), "Fresh Farms|Zed Foods|apple traders|");
  EXPECT_EQ(names(true), "Fresh Farms|apple traders|");
  EXPECT_EQ(names(false), "Zed Foods|");
}

TEST_F(SuppliersTest, UpdateChangesOnlyGivenFieldsAndCanReactivate) {
  auto other = create(named("Other Farms"));
  ASSERT_TRUE(other.ok());
  const std::string id = other->id;
  ASSERT_TRUE(delete_supplier_command(ctx_, {owner_, id}).ok());
  // The clock moves on by a minute so that updated_at shows the time of the update and not that of
  // the creation.
  advance(std::chrono::seconds(60));
  UpdateSupplierInput in;
  in.is_active = true;
  in.phone = " 12345 ";
  auto back = update(id, in);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->is_active);
  EXPECT_EQ(back->name, "Other Farms");
  EXPECT_EQ(back->phone, std::optional<std::string>("12345"));
  EXPECT_EQ(back->updated_at, "2026-03-14 10:01:00");

  UpdateSupplierInput blank;
  blank.name = "  ";
  // A name that is given but blank is refused, whereas a name left out, as in the update above,
  // keeps the old one.
  EXPECT_EQ(update(supplier_, blank).error(), "Supplier name cannot be empty");
  EXPECT_EQ(update("nope", {}).error(), "Supplier not found");
  // An update of an unknown id must not create a row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE id = 'nope'"), 0);
  EXPECT_EQ(get_supplier_command(ctx_, {owner_, "nope"}).error(), "Supplier not found");
}

TEST_F(SuppliersTest, DeleteIsRefusedOnlyWhileAnActiveItemNamesTheSupplier) {
  // Every stock item now names this supplier, and the active ones among them block the deletion.
  exec("UPDATE stock_items SET supplier_id = '" + supplier_ + "'");
  EXPECT_EQ(delete_supplier_command(ctx_, {owner_, supplier_}).error(),
            "Cannot delete supplier with active stock items. Deactivate the stock items first or reassign them to "
            "another supplier.");
  exec("UPDATE stock_items SET is_active = 0");
  // A purchase order that names the supplier does not block the deletion; only active stock items
  // do.
  ASSERT_TRUE(create_order(supplier_).ok());
  EXPECT_TRUE(delete_supplier_command(ctx_, {owner_, supplier_}).ok());
  EXPECT_TRUE(delete_supplier_command(ctx_, {owner_, supplier_}).ok());  // again: still fine
  EXPECT_EQ(delete_supplier_command(ctx_, {owner_, "nope"}).error(), "Supplier not found");
  auto kept = get_supplier_command(ctx_, {owner_, supplier_});
  ASSERT_TRUE(kept.ok());
  // The row outlives its deletion, so the order made above still has a supplier to refer to.
  EXPECT_FALSE(kept->is_active);
}

// Reading is open to a waiter, while creating and deleting need supplier:manage, which the manager
// holds. The last call shows that the refusals come from the role and not from the input.
TEST_F(SuppliersTest, AWaiterMayReadButNotChangeTheRegister) {
  const std::string waiter = session_for(testing::kWaiterId);
  EXPECT_TRUE(get_suppliers_command(ctx_, {waiter, std::nullopt}).ok());
  EXPECT_EQ(create_supplier_command(ctx_, {waiter, named("X")}).error(),
            "Permission denied: supplier:manage permission required");
  EXPECT_EQ(delete_supplier_command(ctx_, {waiter, supplier_}).error(),
            "Permission denied: supplier:manage permission required");
  const std::string manager = session_for(testing::kManagerId);
  EXPECT_TRUE(create_supplier_command(ctx_, {manager, named("Y")}).ok());
}

}  // namespace
}  // namespace tavolyn::purchasing
