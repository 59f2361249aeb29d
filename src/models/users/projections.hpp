#pragma once
// Projections of the users table that other families read (see
// models/orders/projections.hpp for the rules they share).

#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A signed-in waiter as the other handhelds list them (keys in byte order).
struct ActiveCaptain {
  std::string display_name;
  std::string role;
  std::string user_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<ActiveCaptain>) {
  using namespace tavolyn::json;
  using A = ActiveCaptain;
  return record<A>("ActiveCaptain", field("displayName", &A::display_name).column("display_name"),
                   field("role", &A::role).column("role"), field("userId", &A::user_id).column("id"));
}

}  // namespace tavolyn::models
