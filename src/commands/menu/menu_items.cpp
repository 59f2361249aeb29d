/*
 * Serves the menu's lists and writes its items. The lists all extend kMenuItemSelect, and
 * get_menu_items and get_menu_items_answer share menu_items_query, so the records and the JSON
 * text cover the same rows. Input for creation and update goes through two steps: a check function
 * trims and checks it, then the writer takes the result as given and looks up only the category.
 * An update reads the old values, writes the row, logs the differences and reads the row back in
 * one transaction. Writers announce "menu_items" after their statement or commit has succeeded.
 * Between calls only get_menu_items_answer holds state: its memo and a size hint.
 */
#include "commands/menu/menu_items.hpp"

#include <cfloat>
#include <cmath>
#include <atomic>
#include <cstdio>

#include "commands/menu/menu_store.hpp"
#include "commands/menu/rules.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "db/content_memo.hpp"
#include "db/database.hpp"
#include "db/seed.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "models/written_rows.hpp"
#include "sync/messages/broadcast.hpp"

namespace tavolyn::menu {
namespace {

// Sorts and nothing more: get_all_menu_items uses it for unavailable items too. It has no leading
// space, so the SQL before it must end in one.
constexpr const char* kAvailableOrder = "ORDER BY display_order, name";

// Lets an empty name through, because creation and update refuse it with different texts; each
// caller has to test for it.
Result<std::string> checked_name(std::string_view name) { return trimmed_within(name, "Menu item name", 100); }

// The rules that creation and update share besides the name: trims the
// short name and the description in place and checks the rest. The image
// path is stored as sent; only its trimmed length counts.
template <class Input>
Status check_details(Input& in) {
  // The trimmed text replaces the field, so what gets stored is what was measured. TRY leaves at
  // the first refusal, which makes the order of these lines the order in which errors are
  // reported.
  in.short_name = TRY(optional_trimmed_within(in.short_name, "Short name", 20));
  in.description = TRY(optional_trimmed_within(in.description, "Description", 500));
  TRY(optional_trimmed_within(in.image_path, "Image path", 500));
  // Creation holds a plain price and update an optional one; wrapping it in an optional lets one
  // line serve both. An absent price counts as 0 and passes, as does a price of exactly 0.
  if (std::optional<double>(in.price).value_or(0) < 0) return err("Price cannot be negative");
  TRY(check_tax_rate(in.tax_rate));
  TRY(validate_hsn_code(in.hsn_code));
  return {};
}

// A price or tax rate in the change log: two decimals ("120.00").
std::string two_decimals(double v) {
  char buf[64];
  // snprintf never writes past the buffer: a number longer than 63 characters is cut, not overrun.
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

const char* flag_text(bool v) { return v ? "true" : "false"; }

// What the change log compares with.
struct AuditedFields {
  std::string name;
  double price = 0;
  double tax_rate = 0;
  bool is_available = false;
  std::optional<std::string> hsn_code;
};

// The same as stored; the flag as its integer, available only at exactly 1.
struct StoredAuditedFields {
  std::string name;
  double price = 0;
  double tax_rate = 0;
  std::int64_t is_available = 0;
  std::optional<std::string> hsn_code;
};
constexpr auto json_record(std::type_identity<StoredAuditedFields>) {
  using models::column;
  using R = StoredAuditedFields;
  // These names match the columns that read_audited_fields selects; a field added to the audit
  // needs an entry here, in that SELECT, in both structs and in changed_fields.
  return json::record<R>("StoredAuditedFields", column("name", &R::name), column("price", &R::price),
                         column("tax_rate", &R::tax_rate), column("is_available", &R::is_available),
                         column("hsn_code", &R::hsn_code));
}

// Reads the values an update is about to replace, so it has to run before the UPDATE. A stored
// flag of 2 becomes false here, in line with the strict flag in kMenuItemSelect.
db::DbResult<AuditedFields> read_audited_fields(db::Connection& conn, std::string_view id) {
  auto r = TRY(conn.query_row("SELECT name, price, tax_rate, is_available, hsn_code FROM menu_items WHERE id = ?1",
                              models::RowReader<StoredAuditedFields>{}, id));
  return AuditedFields{std::move(r.name), r.price, r.tax_rate, r.is_available == 1, std::move(r.hsn_code)};
}

struct FieldChange {
  const char* field;
  std::string old_value;
  std::string new_value;
};

// The audited fields that the update changes, in the log's order.
std::vector<FieldChange> changed_fields(const AuditedFields& old, const UpdateMenuItemInput& in) {
  std::vector<FieldChange> out;
  // A field the caller left out is no change, and neither is one sent with the value already
  // stored, so saving an untouched form logs nothing.
  if (in.name && *in.name != old.name) out.push_back({"name", old.name, *in.name});
  // The raw doubles are compared, and the rounding to two decimals comes only afterwards for the
  // log. Near 120 neighbouring doubles lie about 1.4e-14 apart, far more than DBL_EPSILON (about
  // 2.2e-16), so at such prices any difference at all counts.
  if (in.price && std::fabs(*in.price - old.price) > DBL_EPSILON) {
    out.push_back({"price", two_decimals(old.price), two_decimals(*in.price)});
  }
  if (in.tax_rate && std::fabs(*in.tax_rate - old.tax_rate) > DBL_EPSILON) {
    out.push_back({"tax_rate", two_decimals(old.tax_rate), two_decimals(*in.tax_rate)});
  }
  if (in.is_available && *in.is_available != old.is_available) {
    out.push_back({"is_available", flag_text(old.is_available), flag_text(*in.is_available)});
  }
  // A missing code and an empty one compare as equal: sending "" for an item whose code is NULL
  // writes no log row. The new code is compared as sent, so added blanks do count as a change.
  std::string old_code = old.hsn_code.value_or("");
  if (in.hsn_code && *in.hsn_code != old_code) out.push_back({"hsn_code", old_code, *in.hsn_code});
  return out;
}

}  // namespace

namespace {

// get_menu_items' statement, and the id it binds as ?1 if any.
struct MenuItemsQuery {
  std::string sql;
  std::optional<std::string> id;
};

// Picks one of three statements. The category wins when both ids are given, and
// get_menu_items_answer builds its key in the same order of preference; change the two together.
MenuItemsQuery menu_items_query(const std::optional<std::string>& category_id,
                                const std::optional<std::string>& parent_category_id) {
  if (category_id) {
    return {kMenuItemSelect + "WHERE category_id = ?1 AND is_available = 1 " + kAvailableOrder, category_id};
  }
  if (parent_category_id) {
    // ?1 stands twice in the text but is bound once. With A the parent of B and B the parent of C,
    // asking for A gives the items of A and B but not those of C.
    return {kMenuItemSelect +
                "WHERE is_available = 1 AND (category_id = ?1 OR category_id IN "
                "(SELECT id FROM categories WHERE parent_id = ?1)) " +
                kAvailableOrder,
            parent_category_id};
  }
  return {kMenuItemSelect + "WHERE is_available = 1 " + kAvailableOrder, std::nullopt};
}

}  // namespace

Result<std::vector<MenuItem>> get_menu_items(db::Connection& conn, const Services&, const Actor&,
                                             const std::optional<std::string>& category_id,
                                             const std::optional<std::string>& parent_category_id) {
  auto query = menu_items_query(category_id, parent_category_id);
  // The statement for the whole menu has no ?1, so the id is bound only when the query carries
  // one.
  if (query.id) return conn.query_map(query.sql, models::RowReader<MenuItem>{}, *query.id);
  return conn.query_map(query.sql, models::RowReader<MenuItem>{});
}

Result<json::Written<std::vector<MenuItem>>> get_menu_items_answer(
    db::Connection& conn, const Services&, const Actor&, const std::optional<std::string>& category_id,
    const std::optional<std::string>& parent_category_id) {
  using Memo = db::ContentMemo<std::string>;
  // A category's list, a group's, and the whole menu, for each connection
  // (the shared one and every read-only one).
  static Memo memo(16, db::Database::kReaders + 1);
  // Room for as much text as the whole menu took last time: an edit of one
  // item leaves it about the same size, and the text of thousands of items
  // would otherwise be copied each time it outgrows its room.
  static std::atomic<std::size_t> whole_menu_size{0};
  // The prefix keeps two lists of the same id apart: "category:X" holds only X's own items, while
  // "parent:X" adds those of its subcategories. An empty category id gives "category:", which
  // still differs from "all".
  std::string key = category_id ? "category:" + *category_id
                    : parent_category_id ? "parent:" + *parent_category_id
                                         : std::string("all");
  // Before the SELECT: a menu change committed in between shows as a newer
  // revision at the next call.
  auto stamp = Memo::revision_stamp(conn, "menu");
  // Without a stamp the memo is neither asked nor filled, and the answer is simply read from the
  // database.
  if (stamp) {
    if (auto kept = memo.find(*stamp, key)) return json::Written<std::vector<MenuItem>>{std::move(kept)};
  }
  // Each row is written as it is read: the same text as writing the list,
  // without building thousands of records first.
  auto query = menu_items_query(category_id, parent_category_id);
  // Only the unfiltered list uses and updates the size hint; a single category's short text would
  // otherwise shrink it for the next whole menu.
  bool whole = !category_id && !parent_category_id;
  std::size_t room = whole ? whole_menu_size.load() : 0;
  auto text = TRY(query.id ? models::written_rows<MenuItem>(conn, query.sql, room, *query.id)
                           : models::written_rows<MenuItem>(conn, query.sql, room));
  // The first call finds 0 and reserves nothing. The number affects only the room set aside and
  // never the text, so when calls overlap it doesn't matter whose size is stored last.
  if (whole) whole_menu_size = text->size();
  // A failed read has already returned through TRY, so only finished text gets here. It is stored
  // under the stamp taken before the SELECT, and before the next line moves it away.
  if (stamp) memo.keep(*stamp, key, text);
  return json::Written<std::vector<MenuItem>>{std::move(text)};
}

Result<std::vector<MenuItem>> search_menu_items(db::Connection& conn, const Services&, const Actor&,
                                                std::string_view query) {
  // "pan" becomes "%pan%". An empty query becomes "%%", which matches any name, so it gives the
  // first 50 available items. Where the short name is NULL, the name alone decides.
  std::string pattern = "%" + std::string(query) + "%";
  return conn.query_map(kMenuItemSelect +
                            "WHERE is_available = 1 AND (name LIKE ?1 OR short_name LIKE ?1) ORDER BY name LIMIT 50",
                        models::RowReader<MenuItem>{}, pattern);
}

Result<std::vector<MenuItem>> get_all_menu_items(db::Connection& conn, const Services&, const Actor&,
                                                 const std::optional<std::string>& category_id) {
  // The placeholder row is left out in both branches. Its id is a macro joined to the neighbouring
  // literals at compile time, so it must expand to a string literal that forms a complete SQL
  // operand.
  if (category_id) {
    return conn.query_map(kMenuItemSelect + "WHERE category_id = ?1 AND id <> " TAVOLYN_PLACEHOLDER_MENU_ID " " +
                              kAvailableOrder,
                          models::RowReader<MenuItem>{}, *category_id);
  }
  return conn.query_map(kMenuItemSelect + "WHERE id <> " TAVOLYN_PLACEHOLDER_MENU_ID " " + kAvailableOrder,
                        models::RowReader<MenuItem>{});
}

Status validate_hsn_code(const std::optional<std::string>& code) {
  if (!code) return {};
  std::string_view t = trim_white_space(*code);
  if (t.empty()) return {};
  // Length is counted in characters and tested before the digits: "12a" is refused for its length,
  // "12a4" for its letter. Four digits of another script pass the length test, then fail below
  // because their bytes lie outside '0' to '9'.
  std::size_t length = count_code_points(t);
  if (length < 4 || length > 8) return err("HSN code must be 4-8 digits");
  for (char c : t) {
    if (c < '0' || c > '9') return err("HSN code must contain only digits");
  }
  return {};
}

Result<CreateMenuItemInput> check_new_menu_item(const CreateMenuItemInput& input) {
  CreateMenuItemInput out = input;
  // The name is trimmed first, so one made only of blanks is refused as missing.
  out.name = TRY(checked_name(input.name));
  if (out.name.empty()) return err("Menu item name is required");
  TRY(check_details(out));
  return out;
}

// Expects input that check_new_menu_item has passed: price, tax rate, lengths and HSN code are not
// looked at again here.
Result<MenuItem> create_menu_item(db::Connection& conn, const Services& services, const Actor&,
                                  const CreateMenuItemInput& in) {
  std::string now = services.now_stamp();
  if (!category_exists(conn, in.category_id)) return err("Category not found");
  // Fills in what the caller left out: 5.0 for the tax rate, vegetarian, the "kitchen" station,
  // and false for the bar, vegan and allergen flags. Both timestamps come from the one `now`, so a
  // new item has equal ones.
  MenuItem m{.id = new_uuid_v4(),
             .category_id = in.category_id,
             .name = in.name,
             .short_name = in.short_name,
             .description = in.description,
             .price = in.price,
             .tax_rate = in.tax_rate.value_or(5.0),
             .is_veg = in.is_veg.value_or(true),
             .is_available = true,
             .station = in.station.value_or("kitchen"),
             .preparation_time = in.preparation_time,
             .image_path = in.image_path,
             .is_bar_item = in.is_bar_item.value_or(false),
             .consumption_model = in.consumption_model,
             .contains_nuts = in.contains_nuts.value_or(false),
             .contains_gluten = in.contains_gluten.value_or(false),
             .contains_dairy = in.contains_dairy.value_or(false),
             .contains_shellfish = in.contains_shellfish.value_or(false),
             .contains_eggs = in.contains_eggs.value_or(false),
             .contains_soy = in.contains_soy.value_or(false),
             .contains_sesame = in.contains_sesame.value_or(false),
             .is_vegan = in.is_vegan.value_or(false),
             .hsn_code = in.hsn_code,
             .created_at = now,
             .updated_at = now};
  if (in.display_order) {
    m.display_order = *in.display_order;
  } else {
    // Switched-off items count towards the highest position too, so a new item doesn't land on one
    // of theirs. An empty category gives 0 through COALESCE; if the query itself fails, the item
    // goes to position 1 instead of the creation being refused.
    auto highest = conn.query_one<std::int64_t>(
        "SELECT COALESCE(MAX(display_order), 0) FROM menu_items WHERE category_id = ?1", in.category_id);
    m.display_order = highest.ok() ? next_position(*highest) : 1;
  }
  // is_available is the literal 1 and takes no parameter, so from there on the numbers run one
  // behind the columns: station is the tenth column but ?9. A new column has to be added to the
  // column list, the VALUES and the arguments in matching places.
  TRY(conn.execute(
      "INSERT INTO menu_items (id, category_id, name, short_name, description, price, tax_rate, is_veg, "
      "is_available, station, preparation_time, display_order, image_path, contains_nuts, contains_gluten, "
      "contains_dairy, contains_shellfish, contains_eggs, contains_soy, contains_sesame, is_vegan, hsn_code, "
      "created_at, updated_at, is_bar_item, consumption_model) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25)",
      m.id, m.category_id, m.name, m.short_name, m.description, m.price, m.tax_rate, m.is_veg, m.station,
      m.preparation_time, m.display_order, m.image_path, m.contains_nuts, m.contains_gluten, m.contains_dairy,
      m.contains_shellfish, m.contains_eggs, m.contains_soy, m.contains_sesame, m.is_vegan, m.hsn_code,
      m.created_at, m.updated_at, m.is_bar_item, m.consumption_model));
  sync::announce_records(services.sync(), {"menu_items"});
  return m;
}

Result<UpdateMenuItemInput> check_menu_item_update(const UpdateMenuItemInput& input) {
  UpdateMenuItemInput out = input;
  // An absent name stays absent, which the UPDATE later reads as "keep the stored one"; only a
  // name that was sent can be refused as empty.
  if (input.name) {
    out.name = TRY(checked_name(*input.name));
    if (out.name->empty()) return err("Menu item name cannot be empty");
  }
  TRY(check_details(out));
  return out;
}

Result<MenuItem> update_menu_item(db::Connection& conn, const Services& services, const Actor& actor,
                                  std::string_view id, const UpdateMenuItemInput& in) {
  // The row's stamp is one a merge weighs; the log's is for the eye.
  const SystemTime at = services.now();
  // Both formats come from the same `at`, so the row and its log entries name the same moment.
  const std::string now = format_local_rfc3339(at);
  if (in.category_id && !category_exists(conn, *in.category_id)) return err("Category not found");
  auto tx = TRY(conn.transaction());
  // Read inside the transaction and ahead of the UPDATE, since afterwards the old values are gone.
  // It also settles whether the item exists, so the UPDATE's row count needs no test.
  auto old = read_audited_fields(conn, id);
  if (!old) return err("Menu item not found");

  // An absent field binds NULL and COALESCE keeps the stored value: a price of 90 alone changes
  // the price and updated_at, nothing else. It follows that NULL can't be written through this
  // statement, while an empty string can.
  TRY(conn.execute(
      "UPDATE menu_items SET category_id = COALESCE(?1, category_id), name = COALESCE(?2, name), "
      "short_name = COALESCE(?3, short_name), description = COALESCE(?4, description), "
      "price = COALESCE(?5, price), tax_rate = COALESCE(?6, tax_rate), is_veg = COALESCE(?7, is_veg), "
      "is_available = COALESCE(?8, is_available), station = COALESCE(?9, station), "
      "preparation_time = COALESCE(?10, preparation_time), display_order = COALESCE(?11, display_order), "
      "image_path = COALESCE(?12, image_path), contains_nuts = COALESCE(?13, contains_nuts), "
      "contains_gluten = COALESCE(?14, contains_gluten), contains_dairy = COALESCE(?15, contains_dairy), "
      "contains_shellfish = COALESCE(?16, contains_shellfish), contains_eggs = COALESCE(?17, contains_eggs), "
      "contains_soy = COALESCE(?18, contains_soy), contains_sesame = COALESCE(?19, contains_sesame), "
      "is_vegan = COALESCE(?20, is_vegan), hsn_code = COALESCE(?21, hsn_code), updated_at = ?22 WHERE id = ?23",
      in.category_id, in.name, in.short_name, in.description, in.price, in.tax_rate, in.is_veg, in.is_available,
      in.station, in.preparation_time, in.display_order, in.image_path, in.contains_nuts, in.contains_gluten,
      in.contains_dairy, in.contains_shellfish, in.contains_eggs, in.contains_soy, in.contains_sesame, in.is_vegan,
      in.hsn_code, now, id));

  std::string terminal_id = db::get_terminal_id_or_default(conn);
  // Every log row carries the name the item has after the update. When the name itself changes,
  // the former one is found in that row's old_value.
  const std::string& item_name = in.name ? *in.name : old->name;
  for (const auto& change : changed_fields(*old, in)) {
    TRY(conn.execute(
        "INSERT INTO menu_item_audit (id, item_id, item_name, field_changed, old_value, new_value, changed_by, "
        "changed_by_name, terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
        new_uuid_v4(), id, item_name, change.field, change.old_value, change.new_value, actor.user_id,
        actor.username, terminal_id, format_local(at)));
  }
  // Read on the same connection before the commit, so it sees the new values, and a row that can't
  // be read back returns here with nothing committed.
  auto item = TRY(read_menu_item(conn, id));
  TRY(tx.commit());
  // Comes after the commit, so no change is announced that might still be undone.
  sync::announce_records(services.sync(), {"menu_items"});
  return item;
}

Status delete_menu_item(db::Connection& conn, const Services& services, const Actor&, std::string_view id) {
  // The row stays, and with it whatever refers to its id. SQLite counts the rows an UPDATE
  // matches, even if the value was the same, so switching off an item twice succeeds and 0 means
  // an unknown id.
  int changed = TRY(conn.execute("UPDATE menu_items SET is_available = 0, updated_at = ?1 WHERE id = ?2",
                                 services.now_stamp(), id));
  if (changed == 0) return err("Menu item not found");
  sync::announce_records(services.sync(), {"menu_items"});
  return {};
}

Result<MenuItem> toggle_item_availability(db::Connection& conn, const Services& services, const Actor&,
                                          std::string_view id) {
  // NOT turns 0 into 1 and any other number into 0. The row count is not tested here: for an
  // unknown id it is read_menu_item below that gives the error.
  TRY(conn.execute("UPDATE menu_items SET is_available = NOT is_available, updated_at = ?1 WHERE id = ?2",
                   services.now_stamp(), id));
  sync::announce_records(services.sync(), {"menu_items"});
  return read_menu_item(conn, id);
}

}  // namespace tavolyn::menu
