#include "commands/kit/access.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "crypto/secrets.hpp"
#include "db/content_memo.hpp"
#include "db/database.hpp"
#include "db/local_time.hpp"
#include "models/row.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::commands {
namespace {

// The user of a live session, as the check reads it.
struct SessionCheck {
  std::string user_id;
  std::string username;
  std::string role;
  std::optional<std::string> role_permissions_at;
};
constexpr auto json_record(std::type_identity<SessionCheck>) {
  using namespace json;
  using T = SessionCheck;
  return record<T>("SessionCheck", field("userId", &T::user_id).column("id"),
                   field("username", &T::username).column("username"), field("role", &T::role).column("role"),
                   field("rolePermissionsAt", &T::role_permissions_at).column("role_permissions_at"));
}

bool contains(const std::vector<std::string>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Every command checks its caller's role codes: a join of three tables that
// reads ninety-odd rows for an owner, and under load most of what a small read
// held the connection for. The codes follow from the roles, the grants and two
// settings switches alone, so they are kept for as long as the "rights"
// revision of those tables has not moved (db/content_memo.hpp): a grant, a
// revocation, a settings switch or a restored file counts from the very next
// check, while the orders written meanwhile do not. Kept while the whole
// file stayed unchanged, they were read afresh at every write's check, each
// write having changed the file since the one before. A terminal's users sign
// in under a handful of roles; the shared connection and every read-only one
// each keep their own, with room for those of a replaced file until they age out.
using RoleCodesMemo = db::ContentMemo<std::vector<std::string>>;

RoleCodesMemo& role_codes_memo() {
  static RoleCodesMemo memo(16, 2 * (db::Database::kReaders + 1));
  return memo;
}

}  // namespace

bool Actor::holds(std::string_view code) const { return contains(codes(), code); }

const std::vector<std::string>& Actor::codes() const {
  static const std::vector<std::string> none;
  return permissions ? *permissions : none;
}

std::string permission_denied_text(std::string_view code) {
  return "Permission denied: " + std::string(code) + " permission required";
}

Result<std::vector<std::string>> legacy_role_permissions(db::Connection& conn, std::string_view role) {
  return conn.query_column<std::string>("SELECT permission FROM role_permissions WHERE role = ?1", role);
}

Result<std::vector<std::string>> role_permission_codes(db::Connection& conn, std::string_view role) {
  auto granular = conn.query_column<std::string>(
      "SELECT p.code FROM permissions p JOIN role_permissions_v2 rp ON rp.permission_id = p.id "
      "JOIN roles r ON r.id = rp.role_id WHERE r.name = ?1",
      role);
  std::vector<std::string> codes;
  if (granular && !granular->empty()) {
    codes = std::move(granular).value();
  } else {
    codes = TRY(legacy_role_permissions(conn, role));
  }

  auto switches = models::read_settings<models::StaffRightsSettings>(conn);

  std::vector<std::string_view> extra;
  if (role == "waiter" && switches && switches->waiter_can_process_payment.value_or(0) == 1) {
    extra = {"payment:process", "payment:process_cash", "payment:process_card", "payment:process_upi",
             "payment:cash_drawer"};
  } else if ((role == "kitchen" || role == "bar") && (!switches || switches->kitchen_can_view_inventory.value_or(1) != 0)) {
    extra = {"inventory:view"};
  }
  for (auto code : extra) {
    if (!contains(codes, code)) codes.emplace_back(code);
  }
  return codes;
}

std::string session_token_digest(std::string_view token) { return crypto::sha256_hex(token); }

Result<Actor> authorize(db::Connection& conn, std::string_view now_text, std::string_view token,
                        std::initializer_list<std::string_view> required) {
  auto found = conn.query_row(
      "SELECT u.id, u.username, u.role, s.role_permissions_at FROM users u JOIN user_sessions s ON s.user_id = u.id "
      "WHERE s.token_digest = ?1 AND s.is_active = 1 AND s.expires_at > ?2 AND u.is_active = 1",
      models::RowReader<SessionCheck>{}, session_token_digest(token), now_text);
  if (!found) return err(kInvalidSession);

  // Two stamps of the role's one column, weighed as instants: the seed's
  // carry no offset (UTC), the commands' carry one.
  if (found->role_permissions_at) {
    static const std::string kRoleChangedSince =
        "SELECT " + db::weigh_stamps("updated_at", ">", "?2") + " FROM roles WHERE name = ?1";
    auto changed =
        conn.query_one<std::optional<std::int64_t>>(kRoleChangedSince, found->role, *found->role_permissions_at);
    if (changed && *changed && **changed != 0) return err(kRoleChanged);
  }

  // Read before the codes, so that a grant committed in between shows as a
  // newer revision at the next check rather than as older codes kept under it.
  auto key = RoleCodesMemo::revision_stamp(conn, "rights");
  auto codes = key ? role_codes_memo().find(*key, found->role) : nullptr;
  if (!codes) {
    codes = std::make_shared<const std::vector<std::string>>(TRY(role_permission_codes(conn, found->role)));
    if (key) role_codes_memo().keep(*key, found->role, codes);
  }
  for (auto code : required) {
    if (!contains(*codes, code)) return err(permission_denied_text(code));
  }
  return Actor{std::move(found->user_id), std::move(found->username), std::move(found->role), std::move(codes)};
}

}  // namespace tavolyn::commands
