/*
 * Checks what the screens send, writes customer rows through the store's statements and reads them
 * back through one shared column list. An operation first settles its input (digits of a phone,
 * trimmed text, clamped limits), audits where it keeps a trail, and then reads or changes rows. An
 * edit or a delete takes a count of 0 changed rows as a missing customer, while the statistics
 * functions let it pass. Those statistics move in two ways: one order added at a time, or a full
 * recount that replaces the stored sums. No state is kept here between calls; all of it lives in
 * the database behind `conn`.
 */
#include "commands/customers/customers.hpp"

#include <algorithm>
#include <cstdio>

#include "commands/audit/audit_chain.hpp"
#include "commands/customers/customer_store.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "common/utf8.hpp"
#include "db/terminal.hpp"
#include "json/json.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"
#include "records/orders/order_store.hpp"

namespace tavolyn::customers {
namespace {

std::string now_stamp(const Services& services) { return format_local_rfc3339(services.now()); }

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Rounds for the refusal texts only: 125.5 gives "125.50". delete_customer decides on the number
// itself, not on this text. A text beyond 63 characters is cut by snprintf rather than written
// past the buffer.
std::string two_decimals(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// Each search resumes where the last piece was cut, so text that joins up across a cut is not
// looked at again: "+9+911" without "+91" leaves "+91". `what` must not be empty, since the empty
// text is found at every position and the loop would never end.
void erase_all(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Runs `stmt` (bound) and maps every row of the customer column list.
db::DbResult<std::vector<Customer>> read_customers(db::Statement& stmt) {
  // All or nothing: the first step or row that fails returns its error, and the rows gathered so
  // far are dropped. No match is an empty list, which each caller turns into its own answer.
  std::vector<Customer> out;
  models::RowReader<Customer> reader;
  while (TRY(stmt.step())) out.push_back(TRY(reader(stmt.row())));
  return out;
}

// SQLite numbers parameters from 1, hence i + 1. The bare `?` marks are numbered as they appear in
// the SQL, so callers must push the values in the order in which they append the conditions.
db::DbResult<void> bind_values(db::Statement& stmt, const std::vector<db::Value>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) TRY(stmt.bind(static_cast<int>(i + 1), values[i]));
  return {};
}

// "%" + text + "%", bound twice: the phone and the name.
constexpr const char* kSearchCondition = "(phone LIKE ? OR name LIKE ? COLLATE NOCASE)";

// A sort of the customers screen and the index that holds the active
// customers in its order: the page is read from the index up to its end,
// never all the customers sorted for one page. The index is named, since a
// file's statistics say little of a register whose every row is active.
// Times sort as instants: rows synced from other terminals may carry another
// text form.
struct ListSort {
  std::string_view key;  // the screen's `sortBy`
  // Goes into ORDER BY as it stands. It has to be the same expression that the index holds, or
  // SQLite cannot take the order from the index.
  const char* column;
  // Named with INDEXED BY, which makes SQLite refuse to prepare the query when the index does not
  // exist or cannot serve it. Renaming or dropping an index therefore breaks its sort outright
  // instead of slowing it.
  const char* index;
};
// Also the fallback for an absent or unknown sort key, which is why it stands apart from the table
// searched below.
constexpr ListSort kByName{"name", "name", "idx_customers_listed_by_name"};
constexpr ListSort kListSorts[] = {
    {"createdAt", "julianday(created_at)", "idx_customers_listed_by_created"},
    {"totalSpent", "total_spent", "idx_customers_listed_by_spent"},
    {"totalOrders", "total_orders", "idx_customers_listed_by_orders"},
    {"lastOrderAt", "julianday(last_order_at)", "idx_customers_listed_by_last_order"},
};

// The active customers counted without reading each: every customer, which
// SQLite counts from the pages of the smallest index, less those not active
// (the deleted), which the index on `is_active` finds apart.
constexpr const char* kCountActive =
    "SELECT (SELECT COUNT(*) FROM customers) - "
    "(SELECT COUNT(*) FROM customers INDEXED BY idx_customers_active WHERE is_active IS NULL) - "
    "(SELECT COUNT(*) FROM customers INDEXED BY idx_customers_active WHERE is_active < 1) - "
    "(SELECT COUNT(*) FROM customers INDEXED BY idx_customers_active WHERE is_active > 1)";

// Fills in what the customer operations' entries have in common. `entity_id` is absent when the
// entry concerns no single customer, as with a viewed list. Callers pass on a failure with TRY, so
// an operation whose entry cannot be written stops there.
Status audit(db::Connection& conn, const Services& services, const Actor& actor, std::string action,
             std::optional<std::string> entity_id, std::string details) {
  return audit::record_audit_entry(conn, services,
                                   {.user_id = actor.user_id,
                                    .username = actor.username,
                                    .action = std::move(action),
                                    .entity_type = "customer",
                                    .entity_id = std::move(entity_id),
                                    .details = std::move(details),
                                    .terminal_id = db::read_terminal_id(conn)});
}

}  // namespace

Result<std::string> validate_indian_mobile(std::string_view phone) {
  std::string text = trimmed(phone);
  // "+91" has to go before the digits are picked out, or its 9 and 1 would count as part of the
  // number. "+91 98765-43210" becomes "9876543210", while "919876543210", without the plus, keeps
  // 12 digits and is refused.
  erase_all(text, "+91");
  erase_all(text, "-");
  erase_all(text, " ");
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (digits.size() != 10)
    return err("Invalid phone number: must be 10 digits, got " + std::to_string(digits.size()));
  // The length check above guarantees that a first digit exists. Comparing characters works
  // because '0' to '9' are consecutive.
  if (digits[0] < '6') return err("Invalid phone number: must start with 6, 7, 8, or 9");
  return digits;
}

bool is_valid_email(std::string_view email) {
  std::string_view text = trim_white_space(email);
  if (text.empty()) return true;
  auto at = text.find('@');
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view local = text.substr(0, at);
  std::string_view domain = text.substr(at + 1);
  if (local.empty() || domain.find('.') == std::string_view::npos) return false;
  std::string_view last;
  for (std::size_t start = 0;;) {
    auto dot = domain.find('.', start);
    std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty()) return false;
    last = label;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return last.size() >= 2;
}

db::DbResult<Customer> read_customer_row(const db::Row& row) { return models::RowReader<Customer>{}(row); }

// Filters on is_active, so an anonymised customer counts as not found although the row is still
// there. Creating and editing end with this read, so their callers get the row as the database now
// holds it.
Result<Customer> load_active_customer(db::Connection& conn, std::string_view id) {
  auto stmt = TRY(conn.prepare_cached(std::string("SELECT ") + kCustomerColumns +
                                      " FROM customers WHERE id = ?1 AND is_active = 1"));
  TRY(stmt.bind_all(id));
  auto found = TRY(read_customers(stmt));
  if (found.empty()) return err("Customer not found");
  return std::move(found.front());
}

Result<Customer> create_customer(db::Connection& conn, const Services& services, const Actor&,
                                 const commands::CreateCustomerInput& input) {
  std::string phone = TRY(validate_indian_mobile(input.phone));
  if (input.email && !is_valid_email(*input.email)) return err("Invalid email format");
  // EXISTS gives one row holding 0 or 1 whether or not a customer matches, so a free number is a
  // plain 0 and not a missing row. The number compared is the bare ten digits, the same form that
  // is stored.
  bool taken = TRY(conn.query_one<std::int64_t>(
                   "SELECT EXISTS(SELECT 1 FROM customers WHERE phone = ?1 AND is_active = 1)", phone)) != 0;
  if (taken) return err("A customer with this phone number already exists");

  std::string id = "cust_" + new_uuid_v4();
  // Leaves "cust_" and the UUID's hex digits; the prefix has no hyphen to lose.
  erase_all(id, "-");
  std::string now = now_stamp(services);
  // Absent stays absent and is stored as NULL, but a blank text is present and is stored as the
  // empty text.
  auto optional_trimmed = [](const std::optional<std::string>& v) {
    return v ? std::optional<std::string>(trimmed(*v)) : std::nullopt;
  };
  TRY(insert_customer(conn, {.id = id,
                             .phone = phone,
                             .name = trimmed(input.name),
                             .email = optional_trimmed(input.email),
                             .notes = optional_trimmed(input.notes),
                             .consent_marketing = input.consent_marketing.value_or(false),
                             .at = now}));
  return load_active_customer(conn, id);
}

Result<Customer> update_customer(db::Connection& conn, const Services& services, const Actor& actor,
                                 const std::string& id, const commands::UpdateCustomerInput& input) {
  if (input.email && !is_valid_email(*input.email)) return err("Invalid email format");

  std::vector<std::string> fields;
  std::vector<db::Value> values;
  // An absent value leaves its column alone, whereas a blank one overwrites it with the empty
  // text. Each call adds to both lists or to neither, which keeps column i paired with value i.
  // The column names are literals from this function, as set_customer_fields requires.
  auto set_text = [&](const char* column, const std::optional<std::string>& v) {
    if (!v) return;
    fields.emplace_back(column);
    values.emplace_back(trimmed(*v));
  };
  set_text("name", input.name);
  set_text("email", input.email);
  set_text("notes", input.notes);
  if (input.consent_marketing) {
    fields.emplace_back("consent_marketing");
    values.emplace_back(std::int64_t{*input.consent_marketing ? 1 : 0});
  }

  // Only the names of the columns go into the entry, not the values: a new name and consent give
  // {"fields_updated":["name","consent_marketing"]}.
  std::string details = R"({"fields_updated":[)";
  for (std::size_t i = 0; i < fields.size(); ++i) details += (i ? "," : "") + json::to_json(fields[i]);
  details += "]}";
  TRY(audit(conn, services, actor, "customer_update", id, details));

  // An edit without any field is still audited, with an empty list, and returns the customer
  // unchanged; the store is not called with nothing to set.
  if (fields.empty()) return load_active_customer(conn, id);
  if (TRY(set_customer_fields(conn, id, fields, values, now_stamp(services))) == 0) return err("Customer not found");
  return load_active_customer(conn, id);
}

Status delete_customer(db::Connection& conn, const Services& services, const Actor& actor, const std::string& id) {
  std::string now = now_stamp(services);
  auto balance = conn.query_one<double>(
      "SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1 AND is_active = 1", id);
  double owed = balance ? *balance : 0.0;
  // A positive balance is owed by the customer, a negative one by the restaurant. Both checks
  // stand before the audit entry, so a delete refused for its balance leaves no trace. The second
  // text keeps the minus sign: "-25.50".
  if (owed > 0)
    return err("Cannot delete customer with outstanding credit balance of " + two_decimals(owed) +
               ". Settle the balance first.");
  if (owed < 0)
    return err("Cannot delete customer with credit balance of " + two_decimals(owed) +
               " (restaurant owes customer). Resolve the balance first.");

  // Read before the anonymising, which overwrites the phone. "9876543210" is logged as "XXXX3210".
  // A phone under 4 bytes is taken whole, because size() - 4 is unsigned and would wrap round to a
  // huge position.
  std::string masked;
  if (auto phone = conn.query_one<std::string>("SELECT phone FROM customers WHERE id = ?1 AND is_active = 1", id)) {
    masked = "XXXX" + (phone->size() < 4 ? *phone : phone->substr(phone->size() - 4));
  }
  TRY(audit(conn, services, actor, "customer_delete", id, R"({"phone_masked":)" + json::to_json(masked) + "}"));

  int changed = TRY(anonymise_customer(conn, id, actor.user_id, now));
  if (changed == 0) return err("Customer not found");
  return {};
}

Result<Customer> get_customer(db::Connection& conn, const Services&, const Actor&, const std::string& id) {
  return load_active_customer(conn, id);
}

Result<std::optional<Customer>> get_customer_by_phone(db::Connection& conn, const Services&, const Actor&,
                                                      const std::string& phone) {
  // The same reduction as on creation, so any spelling of a number finds the stored ten digits. A
  // malformed number is an error here; only a valid number that nobody holds gives the empty
  // result.
  std::string digits = TRY(validate_indian_mobile(phone));
  auto stmt = TRY(conn.prepare_cached(std::string("SELECT ") + kCustomerColumns +
                                      " FROM customers WHERE phone = ?1 AND is_active = 1 LIMIT 1"));
  TRY(stmt.bind_all(digits));
  auto found = TRY(read_customers(stmt));
  if (found.empty()) return std::optional<Customer>{};
  return std::optional<Customer>(std::move(found.front()));
}

Result<std::vector<CustomerSummary>> search_customers(db::Connection& conn, const Services&, const Actor&,
                                                      const std::string& query) {
  std::string text = trimmed(query);
  // The size is in bytes, so one ASCII letter is too short while a single Devanagari letter, 3
  // bytes in UTF-8, is searched.
  if (text.size() < 2) return std::vector<CustomerSummary>{};
  // Both LIKEs share ?1, so the pattern is bound once here, unlike with the bare marks of
  // kSearchCondition. Among the matches, those with the most orders come first and make the cut of
  // 10.
  return conn.query_map(
      "SELECT id, phone, name, total_orders, last_order_at, loyalty_points, loyalty_tier FROM customers "
      "WHERE is_active = 1 AND (phone LIKE ?1 OR name LIKE ?1 COLLATE NOCASE) "
      "ORDER BY total_orders DESC, name ASC LIMIT 10",
      models::RowReader<CustomerSummary>{}, "%" + text + "%");
}

Result<std::vector<Customer>> list_customers(db::Connection& conn, const Services&, const Actor&,
                                             const std::optional<commands::CustomerFilter>& filter) {
  commands::CustomerFilter settled = filter ? *filter : commands::CustomerFilter{.search = std::nullopt, .is_active = true};
  std::vector<std::string> conditions;
  std::vector<db::Value> values;
  // Three cases: true, false, or absent, which adds no condition and so lists both kinds.
  if (settled.is_active) {
    conditions.emplace_back("is_active = ?");
    values.emplace_back(std::int64_t{*settled.is_active ? 1 : 0});
  }
  if (settled.search) {
    std::string text = trimmed(*settled.search);
    if (!text.empty()) {
      conditions.emplace_back(kSearchCondition);
      values.emplace_back("%" + text + "%");
      values.emplace_back("%" + text + "%");
    }
  }
  // The SQL text depends only on which conditions are present, not on what they hold, so
  // prepare_cached sees at most four different texts.
  std::string sql = std::string("SELECT ") + kCustomerColumns + " FROM customers";
  for (std::size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
  sql += " ORDER BY total_orders DESC, name ASC LIMIT 100";
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(bind_values(stmt, values));
  return read_customers(stmt);
}

Result<CustomerPage> list_customers_paginated(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::CustomerListInput& input) {
  // Logs the request before clamping: a limit of 500 is logged as 500 though the page uses 100. An
  // absent limit is logged as 50, the default below. The entry comes first, so no list is returned
  // when it cannot be written.
  std::string details = R"({"search":)" + json::to_json(input.search.value_or("")) +
                        R"(,"offset":)" + std::to_string(input.offset.value_or(0)) +
                        R"(,"limit":)" + std::to_string(input.limit.value_or(50)) + "}";
  TRY(audit(conn, services, actor, "customer_list_view", std::nullopt, details));

  // Out-of-range numbers are moved to the nearest bound, not refused: a limit of 0 becomes 1, an
  // offset of -5 becomes 0. The page reports these settled values.
  std::int32_t limit = input.limit ? std::clamp(*input.limit, 1, 100) : 50;
  std::int32_t offset = input.offset ? std::clamp(*input.offset, 0, 100000) : 0;
  // Only the exact text "desc" sorts downwards; anything else, an absent order included, sorts
  // upwards.
  const char* direction = input.sort_order == "desc" ? "DESC" : "ASC";
  const ListSort* sort = &kByName;
  for (const auto& by : kListSorts) {
    if (input.sort_by == by.key) sort = &by;
  }

  // The indexes of the sorts hold the active customers: the condition stays first.
  std::string where = "is_active = 1";
  std::vector<db::Value> values;
  if (input.search) {
    std::string text = trimmed(*input.search);
    if (!text.empty()) {
      where += std::string(" AND ") + kSearchCondition;
      values.emplace_back("%" + text + "%");
      values.emplace_back("%" + text + "%");
    }
  }
  // `values` is empty exactly when there is no search, and then the quick count serves: with 1000
  // rows of which 30 have is_active 0, it gives 1000 - 0 - 30 - 0 = 970. With a search, the same
  // condition as the page's has to be counted.
  auto count = TRY(conn.prepare_cached(values.empty() ? std::string(kCountActive)
                                                      : "SELECT COUNT(*) FROM customers WHERE " + where));
  TRY(bind_values(count, values));
  TRY(count.step());
  auto total = TRY(models::ColumnCodec<std::int32_t>::read(count.row(), 0));
  CustomerPage page{.customers = {}, .total = total, .limit = limit, .offset = offset};
  // The single row has been read but the statement has not run to its end; the reset finishes it
  // before the page is queried.
  TRY(count.reset());

  // Added only after the count is bound, since that statement has no marks for them. They come
  // last because LIMIT and OFFSET do: parameters 3 and 4 after a search's two patterns, otherwise
  // 1 and 2.
  values.emplace_back(std::int64_t{limit});
  values.emplace_back(std::int64_t{offset});
  // Only the fixed texts of the chosen ListSort and the direction are joined into the SQL;
  // whatever the screen sent is bound. SQLite ranks NULL lowest, so customers without a last order
  // lead the ascending sort by it.
  auto stmt = TRY(conn.prepare_cached(std::string("SELECT ") + kCustomerColumns + " FROM customers INDEXED BY " +
                                      sort->index + " WHERE " + where + " ORDER BY " + sort->column + " " + direction +
                                      " LIMIT ? OFFSET ?"));
  TRY(bind_values(stmt, values));
  page.customers = TRY(read_customers(stmt));
  return page;
}

Result<std::vector<models::CustomerOrderSummary>> get_customer_orders(db::Connection& conn, const Services&,
                                                                      const Actor&, const std::string& customer_id,
                                                                      std::optional<std::int32_t> limit) {
  std::int32_t settled = limit ? std::clamp(*limit, 1, 100) : 10;
  // julianday applies each stamp's offset: 10:00+05:30 is 04:30 UTC and so earlier than 05:00Z,
  // though its text sorts later. Orders of the same instant fall back to rowid, the higher one
  // first.
  return conn.query_map(
      "SELECT id, order_number, order_type, grand_total, created_at FROM orders "
      "WHERE customer_id = ?1 AND status != 'cancelled' ORDER BY julianday(created_at) DESC, rowid DESC LIMIT ?2",
      models::RowReader<models::CustomerOrderSummary>{}, customer_id, settled);
}

Result<std::int32_t> link_customer_history(db::Connection& conn, const Services& services, const Actor&,
                                           const std::string& customer_id) {
  auto phone = TRY(conn.query_optional<std::string>("SELECT phone FROM customers WHERE id = ?1 AND is_active = 1",
                                                    customer_id));
  if (!phone) return err("Customer not found");
  int linked = TRY(orders::attach_customer_by_phone(conn, customer_id, *phone, now_stamp(services)));
  // Recounts instead of adding the linked orders up, because a linked order need not be completed
  // and only completed ones count. When nothing was linked, the stored statistics are left
  // untouched.
  if (linked > 0) TRY(recalculate_customer_stats(conn, services, customer_id));
  return static_cast<std::int32_t>(linked);
}

Status update_customer_order_stats(db::Connection& conn, const Services& services, std::string_view customer_id,
                                   double amount) {
  // The number of changed rows is dropped on purpose of the contract: 0 rows is a success here,
  // and only a database error is passed on.
  TRY(count_customer_order(conn, customer_id, amount, now_stamp(services)));
  return {};
}

// Replaces the sums instead of adding to them, so a second run over the same orders gives the same
// figures.
Status recalculate_customer_stats(db::Connection& conn, const Services& services, std::string_view customer_id) {
  // An aggregate without GROUP BY gives one row even when no order matches. Such a customer gets 0
  // orders, 0 spent (SUM over nothing is NULL, hence the COALESCE) and no latest order.
  auto counted = conn.query_row(
      "SELECT COUNT(*) AS orders, COALESCE(SUM(grand_total), 0) AS spent, (SELECT created_at FROM orders "
      "WHERE customer_id = ?1 AND status = 'completed' ORDER BY julianday(created_at) DESC LIMIT 1) AS latest "
      "FROM orders WHERE customer_id = ?1 AND status = 'completed'",
      models::RowReader<models::CustomerOrderTotals>{}, customer_id);
  auto totals = TRY(std::move(counted));
  TRY(set_customer_order_stats(conn, customer_id, totals.orders, totals.spent, totals.latest, now_stamp(services)));
  return {};
}

}  // namespace tavolyn::customers
