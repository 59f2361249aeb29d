/*
 * Declares what the customers commands accept: input records with their JSON field names, and
 * argument records that pair each parameter name with the member it fills. The types carry shape
 * only. Ranges, phone and email rules and defaults are applied later by the customer operations,
 * so a filled record may still hold a value that is refused or clamped.
 */
#pragma once
// Argument records of the customers commands, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct CreateCustomerInput {
  std::string phone;
  std::string name;
  // Absent and blank differ: an absent email or note is stored as NULL, a blank one as the empty
  // text.
  std::optional<std::string> email;
  std::optional<std::string> notes;
  // Absent counts as no consent.
  std::optional<bool> consent_marketing;
};
// The std::type_identity parameter selects the overload by type without needing an object, and
// argument-dependent lookup finds it through the record's own namespace. The defaulted template
// parameter lets it be called without template arguments.
template <class = void>
constexpr auto json_record(std::type_identity<CreateCustomerInput>) {
  using namespace tavolyn::json;
  // The quoted names are the outside contract and the member pointers the inside one: renaming a
  // member leaves the JSON as it was, while changing a quoted name breaks the callers.
  return record<CreateCustomerInput>("CreateCustomerInput",
      field("phone", &CreateCustomerInput::phone),
      field("name", &CreateCustomerInput::name),
      field("email", &CreateCustomerInput::email),
      field("notes", &CreateCustomerInput::notes),
      field("consentMarketing", &CreateCustomerInput::consent_marketing));
}

struct CustomerFilter {
  std::optional<std::string> search;
  // Absent means active and deleted customers alike, which is not the same as sending no filter at
  // all: that lists the active ones.
  std::optional<bool> is_active;
};
template <class = void>
constexpr auto json_record(std::type_identity<CustomerFilter>) {
  using namespace tavolyn::json;
  return record<CustomerFilter>("CustomerFilter",
      field("search", &CustomerFilter::search),
      field("isActive", &CustomerFilter::is_active));
}

// Every field may be absent. list_customers_paginated then takes 50 rows from offset 0, by name,
// ascending.
struct CustomerListInput {
  std::optional<std::string> search;
  std::optional<std::int32_t> limit;
  std::optional<std::int32_t> offset;
  // Matched against a fixed table of keys; an unknown key sorts by name and raises no error.
  std::optional<std::string> sort_by;
  std::optional<std::string> sort_order;
};
template <class = void>
constexpr auto json_record(std::type_identity<CustomerListInput>) {
  using namespace tavolyn::json;
  return record<CustomerListInput>("CustomerListInput",
      field("search", &CustomerListInput::search),
      field("limit", &CustomerListInput::limit),
      field("offset", &CustomerListInput::offset),
      field("sortBy", &CustomerListInput::sort_by),
      field("sortOrder", &CustomerListInput::sort_order));
}

// Absent means "leave as it is", so an edit names only what changes. The phone is no part of it,
// so this command cannot change the number.
struct UpdateCustomerInput {
  std::optional<std::string> name;
  std::optional<std::string> email;
  std::optional<std::string> notes;
  std::optional<bool> consent_marketing;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateCustomerInput>) {
  using namespace tavolyn::json;
  return record<UpdateCustomerInput>("UpdateCustomerInput",
      field("name", &UpdateCustomerInput::name),
      field("email", &UpdateCustomerInput::email),
      field("notes", &UpdateCustomerInput::notes),
      field("consentMarketing", &UpdateCustomerInput::consent_marketing));
}

// Parameters, in the order in which they are read.

using CreateCustomerArgs = TokenInputArgs<CreateCustomerInput>;
using UpdateCustomerArgs = TokenIdInputArgs<UpdateCustomerInput>;

struct GetCustomerByPhoneArgs {
  std::string token;
  // Taken as typed; get_customer_by_phone reduces it to ten digits.
  std::string phone;
  // Has to follow the members: a static member's initialiser sees only what the class has declared
  // before it.
  static constexpr auto kParams =
      std::tuple{param("token", &GetCustomerByPhoneArgs::token), param("phone", &GetCustomerByPhoneArgs::phone)};
};

struct SearchCustomersArgs {
  std::string token;
  std::string query;
  static constexpr auto kParams =
      std::tuple{param("token", &SearchCustomersArgs::token), param("query", &SearchCustomersArgs::query)};
};

struct ListCustomersArgs {
  std::string token;
  // Optional twice over, since the filter may be absent and so may each field in it.
  std::optional<CustomerFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &ListCustomersArgs::token), param("filter", &ListCustomersArgs::filter)};
};

struct CustomerOrdersArgs {
  std::string token;
  std::string customer_id;
  // Clamped to 1..100 by get_customer_orders, so 0 gives one order, not none.
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{param("token", &CustomerOrdersArgs::token),
                                             param("customerId", &CustomerOrdersArgs::customer_id),
                                             param("limit", &CustomerOrdersArgs::limit)};
};

struct CustomerIdArgs {
  std::string token;
  std::string customer_id;
  static constexpr auto kParams =
      std::tuple{param("token", &CustomerIdArgs::token), param("customerId", &CustomerIdArgs::customer_id)};
};

using ListCustomersPaginatedArgs = TokenInputArgs<CustomerListInput>;

}  // namespace tavolyn::commands
