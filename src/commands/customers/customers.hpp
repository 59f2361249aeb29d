#pragma once
// The customer register: guests known by their ten-digit Indian mobile
// number, with their consents, erased on request by anonymising the row (its
// id stays, so orders, credit and loyalty rows that point to it stay valid).
//
// Every operation runs on the caller's locked connection and opens no
// transaction: the command operations run their statements one after the
// other (an audit entry sits in its own savepoint and stays written when the
// change after it fails); the statistics functions run inside whatever
// transaction or savepoint their caller holds. Time stamps are the
// terminal's local time as RFC 3339 with its offset. Nothing here sends a
// sync message or emits an event: customers reach other terminals by full
// sync.
//
// Errors are texts for the front end: the fixed texts named below, else the
// database's own text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/customers/customers_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/customer.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::customers {

using commands::Actor;
using commands::Services;
using models::Customer;
using models::CustomerPage;
using models::CustomerSummary;

// The 22 select expressions that every query returning `Customer` records uses.
inline constexpr const char* kCustomerColumns =
    "id, phone, name, email, notes, total_orders, total_spent, last_order_at, loyalty_points, loyalty_tier, "
    "lifetime_spent, consent_marketing, consent_data_storage, consent_given_at, created_by, terminal_id, "
    "is_active, created_at, updated_at, COALESCE(credit_limit, NULL) as credit_limit, "
    "COALESCE(credit_balance, 0) as credit_balance, COALESCE(credit_enabled, 1) as credit_enabled";

// Pure. "+91", "-" and blanks are dropped, then every non-digit. Errors:
// "Invalid phone number: must be 10 digits, got N",
// "Invalid phone number: must start with 6, 7, 8, or 9".
Result<std::string> validate_indian_mobile(std::string_view phone);

// Pure. Checks the trimmed text; the empty text passes.
bool is_valid_email(std::string_view email);

// One row of the customer column list; a value of the wrong kind fails.
db::DbResult<Customer> read_customer_row(const db::Row& row);

// The active customer with this id; "Customer not found" when there is none.
Result<Customer> load_active_customer(db::Connection& conn, std::string_view id);

// "A customer with this phone number already exists" while an active
// customer holds the number; "Invalid email format"; the phone's errors.
Result<Customer> create_customer(db::Connection& conn, const Services& services, const Actor& actor,
                                 const commands::CreateCustomerInput& input);

// Audits "customer_update" before writing (the entry stays when the customer
// then turns out to be missing). "Invalid email format" (nothing written),
// "Customer not found", the audit's errors.
Result<Customer> update_customer(db::Connection& conn, const Services& services, const Actor& actor,
                                 const std::string& id, const commands::UpdateCustomerInput& input);

// Anonymises the active customer (name "Deleted Customer", phone
// "DELETED_" + id, both consents 0) after auditing "customer_delete" with the
// masked phone. Refuses any balance other than exactly 0 with the balance in
// two decimals. "Customer not found" after the audit entry when no active
// customer has the id.
Status delete_customer(db::Connection& conn, const Services& services, const Actor& actor, const std::string& id);

// Lookups. None writes anything but the paged list's audit entry
// ("customer_list_view", with the search, offset and limit as given).
Result<Customer> get_customer(db::Connection& conn, const Services& services, const Actor& actor,
                              const std::string& id);
// Null when no active customer has the number.
Result<std::optional<Customer>> get_customer_by_phone(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const std::string& phone);
// At most 10; nothing for a query shorter than 2 bytes once trimmed.
Result<std::vector<CustomerSummary>> search_customers(db::Connection& conn, const Services& services,
                                                      const Actor& actor, const std::string& query);
// At most 100. No filter: active customers only; a filter without
// `isActive`: active and deleted alike.
Result<std::vector<Customer>> list_customers(db::Connection& conn, const Services& services, const Actor& actor,
                                             const std::optional<commands::CustomerFilter>& filter);
// Limit 1..100 (50 when absent), offset 0..100000, sorted by one of the four
// keys or the name; only fixed column names and directions enter the SQL.
Result<CustomerPage> list_customers_paginated(db::Connection& conn, const Services& services, const Actor& actor,
                                              const commands::CustomerListInput& input);

// A customer's latest orders but the cancelled ones, newest first; limit
// 1..100, 10 when absent. The customer is not looked up.
Result<std::vector<models::CustomerOrderSummary>> get_customer_orders(db::Connection& conn, const Services& services,
                                                                      const Actor& actor,
                                                                      const std::string& customer_id,
                                                                      std::optional<std::int32_t> limit);
// Links the earlier unlinked, not cancelled orders taken under the active
// customer's phone and recounts the statistics when any was linked; the
// number linked. "Customer not found"; a failed recount leaves the links.
Result<std::int32_t> link_customer_history(db::Connection& conn, const Services& services, const Actor& actor,
                                           const std::string& customer_id);

// For the payment path: one more settled order for an active customer. A
// missing or deleted customer changes nothing and is no error. No guard
// against a second call for the same order: the caller calls it once.
Status update_customer_order_stats(db::Connection& conn, const Services& services, std::string_view customer_id,
                                   double amount);
// Recounts the statistics from the customer's completed orders.
Status recalculate_customer_stats(db::Connection& conn, const Services& services, std::string_view customer_id);

}  // namespace tavolyn::customers
