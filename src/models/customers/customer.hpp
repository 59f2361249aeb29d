/*
 * Declares the plain structs that carry customer data, and beside each one a constexpr
 * `json_record` overload that ties its members to JSON keys and, for the two row types, to column
 * names. The structs hold values and defaults but no logic; codecs and row readers are
 * instantiated over these declarations. The summary takes a subset of the full customer's columns,
 * and the page wraps full customers together with its paging numbers. A member added to a struct
 * is not part of its JSON or row form until the record names it too.
 */
#pragma once
// The customer register: one row of `customers` and the views that the
// customer screens list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace tavolyn::models {

struct Customer {
  std::string id;
  std::string phone;
  std::string name;
  std::optional<std::string> email;
  std::optional<std::string> notes;
  std::int32_t total_orders = 0;
  double total_spent = 0;
  std::optional<std::string> last_order_at;
  std::int32_t loyalty_points = 0;
  std::string loyalty_tier;
  double lifetime_spent = 0;
  bool consent_marketing = false;
  bool consent_data_storage = true;
  std::optional<std::string> consent_given_at;
  std::optional<std::string> created_by;
  std::optional<std::string> terminal_id;
  bool is_active = true;
  std::string created_at;
  std::string updated_at;
  // Optional instead of defaulting to 0, because a present 0 is this customer's own limit of zero
  // and must stay distinct from having no limit of their own.
  std::optional<double> credit_limit;  // absent: the restaurant's default limit applies
  double credit_balance = 0;
  bool credit_enabled = true;
  // Only the full-sync export fills these (from `deleted_at` and
  // `deleted_by`); they have no column in the declaration so that a customer
  // read from its row for a command never carries the two keys.
  std::optional<std::string> deleted_at;
  std::optional<std::string> deleted_by;
};

// The unused template parameter delays instantiation of the body, and so deduction of the `auto`
// return type, until something asks for the record. The `std::type_identity` tag selects the
// overload by type without a Customer object, and it makes this namespace an associated one for
// argument-dependent lookup, so the overload has to stay in the namespace of its struct.
template <class = void>
constexpr auto json_record(std::type_identity<Customer>) {
  using namespace json;
  // Keys are camelCase and columns snake_case, so a renamed column changes the `column` argument
  // and leaves the JSON key alone. The other optional members are declared without
  // `skip_if_absent`; it is set on the last two alone.
  return record<Customer>("Customer",
      field("id", &Customer::id).column("id"),
      field("phone", &Customer::phone).column("phone"),
      field("name", &Customer::name).column("name"),
      field("email", &Customer::email).column("email"),
      field("notes", &Customer::notes).column("notes"),
      field("totalOrders", &Customer::total_orders).column("total_orders"),
      field("totalSpent", &Customer::total_spent).column("total_spent"),
      field("lastOrderAt", &Customer::last_order_at).column("last_order_at"),
      field("loyaltyPoints", &Customer::loyalty_points).column("loyalty_points"),
      field("loyaltyTier", &Customer::loyalty_tier).column("loyalty_tier"),
      field("lifetimeSpent", &Customer::lifetime_spent).column("lifetime_spent"),
      field("consentMarketing", &Customer::consent_marketing).column("consent_marketing"),
      field("consentDataStorage", &Customer::consent_data_storage).column("consent_data_storage"),
      field("consentGivenAt", &Customer::consent_given_at).column("consent_given_at"),
      field("createdBy", &Customer::created_by).column("created_by"),
      field("terminalId", &Customer::terminal_id).column("terminal_id"),
      field("isActive", &Customer::is_active).column("is_active"),
      field("createdAt", &Customer::created_at).column("created_at"),
      field("updatedAt", &Customer::updated_at).column("updated_at"),
      field("creditLimit", &Customer::credit_limit).column("credit_limit"),
      field("creditBalance", &Customer::credit_balance).column("credit_balance"),
      field("creditEnabled", &Customer::credit_enabled).column("credit_enabled"),
      field("deletedAt", &Customer::deleted_at).skip_if_absent(),
      field("deletedBy", &Customer::deleted_by).skip_if_absent());
}

// An active customer in a search result.
struct CustomerSummary {
  std::string id;
  std::string phone;
  std::string name;
  std::int32_t total_orders = 0;
  std::optional<std::string> last_order_at;
  std::int32_t loyalty_points = 0;
  std::string loyalty_tier;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerSummary>) {
  using namespace json;
  // Each field repeats the key and column that the full customer uses for it, so a rename there
  // has to be made here as well.
  return record<CustomerSummary>("CustomerSummary",
      field("id", &CustomerSummary::id).column("id"),
      field("phone", &CustomerSummary::phone).column("phone"),
      field("name", &CustomerSummary::name).column("name"),
      field("totalOrders", &CustomerSummary::total_orders).column("total_orders"),
      field("lastOrderAt", &CustomerSummary::last_order_at).column("last_order_at"),
      field("loyaltyPoints", &CustomerSummary::loyalty_points).column("loyalty_points"),
      field("loyaltyTier", &CustomerSummary::loyalty_tier).column("loyalty_tier"));
}

// One page of the register; `total` counts the matches over all pages.
struct CustomerPage {
  // Holds full customers, not summaries. The page's record binds no columns, as a page is put
  // together from several rows and a count instead of being read from one row.
  std::vector<Customer> customers;
  std::int32_t total = 0;
  std::int32_t limit = 0;
  std::int32_t offset = 0;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerPage>) {
  using namespace json;
  return record<CustomerPage>("CustomerPage",
      field("customers", &CustomerPage::customers),
      field("total", &CustomerPage::total),
      field("limit", &CustomerPage::limit),
      field("offset", &CustomerPage::offset));
}

}  // namespace tavolyn::models
