#include "commands/setup/bootstrap_answer.hpp"

#include <algorithm>

#include "commands/auth/manager_pin.hpp"
#include "commands/kit/join_codes.hpp"
#include "commands/setup/join.hpp"
#include "common/log.hpp"
#include "json/write.hpp"
#include "keys/keys.hpp"
#include "models/row.hpp"
#include "sync/audit_key_offer.hpp"
#include "sync/discovery.hpp"
#include "sync/manager_slot.hpp"
#include "sync/terminal_credentials.hpp"
#include "sync/table_export.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::web_server::terminal_routes";
constexpr const char* kInvalidPin = "Invalid manager PIN";
constexpr const char* kInvalidJoinCode = "Invalid or expired join code";
constexpr std::string_view kTooManyAttempts = "Too many incorrect PIN attempts.";

BootstrapReply failure(unsigned status, std::string message) {
  json::Value body = json::Object{{"success", false}, {"message", std::move(message)}};
  return {status, json::to_string(body)};
}

// A refusal of the PIN check as the route answers it.
BootstrapReply pin_refusal(const std::string& text) {
  if (text.starts_with(kTooManyAttempts)) return failure(429, text);
  if (text.starts_with("Failed to retrieve settings: ")) return failure(500, text);
  if (text == "Manager PIN is required") return failure(401, text);
  // A wrong PIN, none stored, or a stored value that is no bcrypt hash.
  return failure(401, kInvalidPin);
}

// The primary terminal as a joining one records it.
struct PrimaryIdentity {
  std::string terminal_id;
  std::string terminal_name;
};
constexpr auto json_record(std::type_identity<PrimaryIdentity>) {
  return json::record<PrimaryIdentity>("PrimaryIdentity",
                                       models::column("terminal_id", &PrimaryIdentity::terminal_id),
                                       models::column("terminal_name", &PrimaryIdentity::terminal_name));
}

// Every id a terminal of this installation has: this one's, the orders',
// and each one handed out before.
Result<std::vector<std::string>> known_terminal_ids(db::Connection& conn) {
  std::vector<std::string> known;
  auto add = [&known](std::string id) {
    if (std::find(known.begin(), known.end(), id) == known.end()) known.push_back(std::move(id));
  };
  if (auto own = db::read_terminal_id(conn)) add(std::move(*own));
  for (const char* sql : {"SELECT DISTINCT terminal_id FROM orders WHERE terminal_id IS NOT NULL",
                          "SELECT terminal_id FROM terminal_heartbeats WHERE terminal_id IS NOT NULL"}) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return err("Failed to query order terminal IDs: " + stmt.error().text());
    while (true) {
      auto has_row = stmt->step();
      if (!has_row) return err("Failed to query order terminal IDs: " + has_row.error().text());
      if (!*has_row) break;
      if (auto id = db::first_column<std::string>(stmt->row())) add(std::move(*id));
    }
  }
  return known;
}

// The bundle's settings: the bundle export's, with what a joining terminal
// needs of the local columns put back from the same row. The row's own
// backup of the audit key is wrapped under this terminal's data key, which
// the joiner does not hold: it gets the key in the form it can take instead
// (crypto::portable_audit_key_backup), a fresh one with every answer.
Result<json::Value> bootstrap_settings(db::Connection& conn, const std::optional<commands::AuditKey>& audit_key) {
  json::Value settings = TRY(sync::export_settings_as_json(conn));
  if (!settings.is_object()) return settings;
  std::erase_if(settings.as_object(), [](const json::Member& m) {
    return sync::is_local_only_setting(m.key) && !sync::is_setting_for_joining_terminals(m.key);
  });
  if (!audit_key) return settings;
  auto portable = TRY(crypto::portable_audit_key_backup(*audit_key));
  json::Object& members = settings.as_object();
  std::erase_if(members, [](const json::Member& m) { return m.key == "audit_key_seed" || m.key == "audit_hmac_key_backup"; });
  members.push_back({"audit_key_seed", std::move(portable.seed)});
  members.push_back({"audit_hmac_key_backup", std::move(portable.wrapped)});
  // Back in the form of every settings object: keys in ascending byte order.
  json::sort_keys(settings);
  return settings;
}

json::Value master_data(db::Connection& conn) {
  json::Object tables;
  for (std::string_view table : kBootstrapMasterTables) {
    auto rows = sync::export_table_as_json(conn, table);
    if (!rows) {
      log::get(kLogTarget)->warn("Bootstrap: skipping table {} ({})", table, rows.error());
      tables.push_back({std::string(table), json::Array{}});
      continue;
    }
    tables.push_back({std::string(table), std::move(*rows)});
  }
  std::sort(tables.begin(), tables.end(), [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  return tables;
}

// "T" followed by a decimal number, as every id handed out here.
bool is_terminal_id(std::string_view id) {
  return id.size() >= 2 && id.size() <= 12 && id.front() == 'T' &&
         id.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

}  // namespace

std::string next_free_terminal_id(const std::vector<std::string>& known) {
  for (int n = 2;; ++n) {
    std::string id = "T" + std::to_string(n);
    if (std::find(known.begin(), known.end(), id) == known.end()) return id;
  }
}

BootstrapReply answer_bootstrap(db::Database& database, const commands::Services& services,
                                const BootstrapRequest& request, std::string_view requester,
                                const BootstrapHost& host) {
  if (request.manager_pin.empty()) return failure(401, "Manager PIN is required");
  std::string source(commands::AttemptLimiter::kJoiningTerminals);
  const bool coded = request.join_code && !request.join_code->empty();
  if (coded) {
    auto code_source = commands::program_join_codes().source_of(*request.join_code, services.now());
    if (!code_source) return failure(401, kInvalidJoinCode);
    source = std::move(*code_source);
  }
  std::optional<auth::ManagerPinCheck> check;
  {
    auto conn = database.lock();
    if (!conn) return failure(500, "Database error: " + conn.error());
    auto read = auth::ManagerPinCheck::read(**conn, services, request.manager_pin, kInvalidPin, source);
    if (!read) return pin_refusal(read.error());
    check = std::move(*read);
  }
  check->verify();
  if (auto outcome = check->outcome(); !outcome) return pin_refusal(outcome.error());
  // Spent by the first right PIN: one code lets one terminal through.
  if (coded) {
    if (!commands::program_join_codes().spend(source)) return failure(401, kInvalidJoinCode);
    log::get(kLogTarget)->info("Bootstrap: terminal {} joins with the owner's join code", request.terminal_name);
  }

  auto ip = host.local_ip ? host.local_ip() : sync::detect_local_ip();
  if (!ip) return failure(500, "Failed to determine local IP address");
  const std::string primary_address = *ip + ":" + std::to_string(primary_web_port());

  auto locked = database.lock();
  if (!locked) return failure(500, "Database error: " + locked.error());
  db::Connection& conn = **locked;
  auto known = known_terminal_ids(conn);
  if (!known) return failure(500, "Failed to query terminal IDs: " + known.error());
  const bool returning = request.terminal_id && is_terminal_id(*request.terminal_id) &&
                         db::read_terminal_id(conn) != request.terminal_id;
  const std::string assigned = returning ? *request.terminal_id : next_free_terminal_id(*known);
  auto reserved = conn.execute(
      "INSERT INTO terminal_heartbeats (terminal_id, terminal_name, role, ip_address, last_seen, is_online, "
      "updated_at) VALUES (?1, ?2, NULL, ?3, ?4, 0, ?4) ON CONFLICT(terminal_id) DO NOTHING",
      assigned, request.terminal_name, std::string(requester), services.now_text());
  if (!reserved) return failure(500, "Failed to reserve terminal ID: " + reserved.error().text());
  // The terminal's own credential, in place of the installation's shared
  // token: it speaks for this id alone, and the one it held before (a
  // terminal joining again) speaks no more.
  auto credential = sync::issue_terminal_credential(conn, assigned, services.now_text());
  if (!credential) return failure(500, credential.error());

  auto identity = conn.query_row(
      "SELECT terminal_id, COALESCE(terminal_name, terminal_id) AS terminal_name FROM terminal_config WHERE id = 1",
      models::RowReader<PrimaryIdentity>{});
  if (!identity) return failure(500, "Failed to get terminal config: " + identity.error().text());
  auto settings = bootstrap_settings(conn, services.audit_key());
  if (!settings) return failure(500, "Failed to export settings: " + settings.error());

  json::Object bundle{{"assignedTerminalId", assigned},
                      {"primaryTerminalId", identity->terminal_id},
                      {"primaryTerminalName", identity->terminal_name},
                      {"primaryAddress", primary_address},
                      {"settings", std::move(*settings)},
                      {"masterData", master_data(conn)}};
  bundle.push_back({"syncAuthToken", std::move(*credential)});
  log::get(kLogTarget)->info("Bootstrap: generated bundle for terminal {} ({}), assigned ID = {}",
                             request.terminal_name, identity->terminal_id, assigned);
  json::Value body = json::Object{{"success", true},
                                  {"message", "Bootstrap bundle ready. Assigned terminal ID: " + assigned},
                                  {"bundle", std::move(bundle)}};
  return {200, json::to_string(body)};
}

BootstrapReply answer_audit_key(const commands::Services& services) {
  auto key = services.audit_key();
  if (!key) return failure(404, "This terminal holds no audit key");
  auto portable = crypto::portable_audit_key_backup(*key);
  if (!portable) return failure(500, "Failed to wrap the audit key: " + portable.error());
  return {200, json::to_json(sync::AuditKeyOffer{std::move(portable->seed), std::move(portable->wrapped)})};
}

}  // namespace tavolyn::setup
