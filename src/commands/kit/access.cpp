#include "commands/kit/access.hpp"

#include <algorithm>

namespace tavolyn::commands {
namespace {

bool contains(const std::vector<std::string>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

bool Actor::holds(std::string_view code) const { return contains(permissions, code); }

std::string permission_denied_text(std::string_view code) {
  return "Permission denied: " + std::string(code) + " permission required";
}

Result<std::vector<std::string>> legacy_role_permissions(db::Connection& conn, std::string_view role) {
  return conn.query_map("SELECT permission FROM role_permissions WHERE role = ?1",
                        [](const db::Row& r) { return r.get<std::string>(0); }, role);
}

Result<std::vector<std::string>> role_permission_codes(db::Connection& conn, std::string_view role) {
  auto granular = conn.query_map(
      "SELECT p.code FROM permissions p JOIN role_permissions_v2 rp ON rp.permission_id = p.id "
      "JOIN roles r ON r.id = rp.role_id WHERE r.name = ?1",
      [](const db::Row& r) { return r.get<std::string>(0); }, role);
  std::vector<std::string> codes;
  if (granular && !granular->empty()) {
    codes = std::move(granular).value();
  } else {
    codes = TRY(legacy_role_permissions(conn, role));
  }

  struct Switches {
    bool waiter_payment;
    bool kitchen_inventory;
  };
  auto switches = conn.query_row(
      "SELECT COALESCE(waiter_can_process_payment, 0), COALESCE(kitchen_can_view_inventory, 1) FROM settings "
      "WHERE id = 1",
      [](const db::Row& r) -> db::DbResult<Switches> {
        return Switches{TRY(r.get<std::int64_t>(0)) != 0, TRY(r.get<std::int64_t>(1)) != 0};
      });

  std::vector<std::string_view> extra;
  if (role == "waiter" && switches && switches->waiter_payment) {
    extra = {"payment:process", "payment:process_cash", "payment:process_card", "payment:process_upi",
             "payment:cash_drawer"};
  } else if ((role == "kitchen" || role == "bar") && (!switches || switches->kitchen_inventory)) {
    extra = {"inventory:view"};
  }
  for (auto code : extra) {
    if (!contains(codes, code)) codes.emplace_back(code);
  }
  return codes;
}

Result<Actor> authorize(db::Connection& conn, std::string_view now_text, std::string_view token,
                        std::initializer_list<std::string_view> required) {
  struct Found {
    std::string id, username, role;
    std::optional<std::string> role_permissions_at;
  };
  auto found = conn.query_row(
      "SELECT u.id, u.username, u.role, s.role_permissions_at FROM users u JOIN user_sessions s ON s.user_id = u.id "
      "WHERE s.token = ?1 AND s.is_active = 1 AND s.expires_at > ?2 AND u.is_active = 1",
      [](const db::Row& r) -> db::DbResult<Found> {
        return Found{TRY(r.get<std::string>(0)), TRY(r.get<std::string>(1)), TRY(r.get<std::string>(2)),
                     TRY(r.get<std::optional<std::string>>(3))};
      },
      token, now_text);
  if (!found) return err(kInvalidSession);

  auto role_stamp = conn.query_one<std::string>("SELECT updated_at FROM roles WHERE name = ?1", found->role);
  if (role_stamp && found->role_permissions_at && *role_stamp > *found->role_permissions_at) {
    return err(kRoleChanged);
  }

  auto codes = TRY(role_permission_codes(conn, found->role));
  for (auto code : required) {
    if (!contains(codes, code)) return err(permission_denied_text(code));
  }
  return Actor{std::move(found->id), std::move(found->username), std::move(found->role), std::move(codes)};
}

}  // namespace tavolyn::commands
