#pragma once
// Menu categories: the lists, creation, editing, the soft delete and the
// renumbering. Categories nest one level deep: a top-level category may hold
// subcategories, a subcategory none.
//
// Every operation runs on the caller's locked connection. Nothing here writes
// the audit chain, sends anything to other terminals or raises an event:
// categories travel with the full data transfer. Times are local
// "%Y-%m-%d %H:%M:%S", taken once per call.
//
// Failures: the texts below, else the database's own message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "commands/menu/menu_args.hpp"
#include "commands/menu/menu_store.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/menu/menu.hpp"

namespace tavolyn::menu {

using commands::Actor;
using commands::CreateCategoryInput;
using commands::Services;
using commands::UpdateCategoryInput;
using models::Category;

// By display_order, then name; Active keeps the categories whose flag is 1.
Result<std::vector<Category>> list_categories(db::Connection& conn, const Services& services, const Actor& actor,
                                              Listing listing);

// The checks made before the lock; gives the input with its texts trimmed.
// "Category name is required", "Category name must be 100 characters or
// less", "Short name must be 20 characters or less", "Tax rate must be
// between 0 and 100".
Result<CreateCategoryInput> check_new_category(const CreateCategoryInput& input);

// Adds a category (active unless the input says otherwise) at the given
// position or after the highest. A given parent, the empty text included,
// must pass validate_category_parent. Gives the values written.
Result<Category> create_category(db::Connection& conn, const Services& services, const Actor& actor,
                                 const CreateCategoryInput& input);

// As check_new_category for the keys given; an empty name gives "Category
// name cannot be empty".
Result<UpdateCategoryInput> check_category_update(const UpdateCategoryInput& input);

// Changes the given fields; an empty `parentId` moves the category to the
// top level without a check, another one must pass validate_category_parent.
// Gives the row as stored. "Category not found".
Result<Category> update_category(db::Connection& conn, const Services& services, const Actor& actor,
                                 std::string_view id, const UpdateCategoryInput& input);

// Switches the category off; its subcategories and items are left alone.
// "Category not found".
Status delete_category(db::Connection& conn, const Services& services, const Actor& actor, std::string_view id);

// Numbers the listed categories from 0 in list order, in one transaction:
// all or nothing. Ids of no category are skipped.
Status reorder_categories(db::Connection& conn, const Services& services, const Actor& actor,
                          const std::vector<std::string>& ids);

// Whether `parent_id` may hold the category `own_id` (none: a new one).
// "A category cannot be its own parent", "Parent category not found or
// inactive", "Categories can only be nested one level deep", "Cannot nest a
// category that has subcategories".
Status validate_category_parent(db::Connection& conn, std::string_view parent_id,
                                std::optional<std::string_view> own_id);

}  // namespace tavolyn::menu
