#include "commands/setup/join.hpp"

#include "commands/setup/bootstrap_import.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "common/log.hpp"
#include "common/web_port.hpp"
#include "keys/keys.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";
Result<db::TerminalRole> joining_role(const std::optional<std::string>& role) {
  if (!role || *role == "client") return db::TerminalRole::Client;
  if (*role == "backup") return db::TerminalRole::Backup;
  if (*role == "primary") return err("Cannot join as primary \u2014 use the new setup flow instead");
  return err("Invalid role '" + *role + "': must be 'backup' or 'client'");
}

const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

Result<std::string> required_text(const json::Value& bundle, std::string_view key) {
  if (const std::string* t = text_member(bundle, key)) return *t;
  return err("Missing " + std::string(key) + " in bundle");
}


}  // namespace

Result<BootstrapAnswer> read_bootstrap_answer(const HttpAnswer& answer) {
  if (answer.status < 200 || answer.status > 299) {
    std::string reason = "Unknown error";
    if (auto body = json::parse(answer.body); body.ok()) {
      if (const std::string* message = text_member(*body, "message")) reason = *message;
    }
    return err("Primary rejected request (" + net::status_line(answer.status) + "): " + reason);
  }
  auto body = json::parse(answer.body);
  if (!body) return err("Failed to parse bootstrap response: " + body.error());
  const json::Value* bundle = body->find("bundle");
  if (bundle == nullptr) return err("Bootstrap response missing bundle");

  BootstrapAnswer out;
  out.assigned_terminal_id = TRY(required_text(*bundle, "assignedTerminalId"));
  out.primary_terminal_id = TRY(required_text(*bundle, "primaryTerminalId"));
  const std::string* name = text_member(*bundle, "primaryTerminalName");
  out.primary_terminal_name = name != nullptr ? *name : out.primary_terminal_id;
  out.primary_address = TRY(required_text(*bundle, "primaryAddress"));
  const json::Value* settings = bundle->find("settings");
  if (settings == nullptr) return err("Missing settings in bundle");
  out.settings = *settings;
  const json::Value* master = bundle->find("masterData");
  if (master == nullptr || !master->is_object()) return err("Missing masterData in bundle");
  out.master_data = *master;
  if (const std::string* token = text_member(*bundle, "syncAuthToken")) out.sync_token = *token;
  return out;
}

Result<BootstrapAnswer> ask_primary_for_bundle(const JoinHooks& hooks, const std::string& primary_address,
                                               const BootstrapAsk& ask) {
  // The PIN goes to the primary as typed: the primary decides.
  json::Object fields{{"manager_pin", ask.manager_pin}, {"terminal_name", ask.terminal_name}};
  if (ask.join_code && !ask.join_code->empty()) fields.push_back({"join_code", *ask.join_code});
  if (ask.terminal_id) fields.push_back({"terminal_id", *ask.terminal_id});
  json::Value request = std::move(fields);
  std::string host = address_host(primary_address);
  // An empty host would reach this machine itself.
  if (host.empty()) return err("Failed to connect to primary terminal: no host in the primary address");
  const net::HttpClient& client = hooks.http != nullptr ? *hooks.http : net::system_http_client();
  std::string url = "http://" + host + ":" + std::to_string(hooks.primary_port) + kBootstrapPath;
  auto answer = client.send(net::post_json_request(std::move(url), json::to_string(request), hooks.timeout));
  if (!answer) return err("Failed to connect to primary terminal: " + answer.error());
  return read_bootstrap_answer(*answer);
}

Result<JoinSetupResult> join_existing_setup(commands::CommandContext& ctx, const JoinSetupInput& input,
                                            const JoinHooks& hooks) {
  db::Database& database = *ctx.db;
  {
    auto conn = TRY(database.lock());
    if (read_setup_completed(*conn)) return err("Setup has already been completed on this terminal");
  }
  db::TerminalRole role = TRY(joining_role(input.role));

  BootstrapAnswer bundle = TRY(ask_primary_for_bundle(
      hooks, input.primary_address, {input.manager_pin, input.terminal_name, input.join_code, std::nullopt}));

  db::TerminalConfig config;
  {
    auto conn = TRY(database.lock());
    // Another join may have finished while this one waited for the primary.
    if (read_setup_completed(*conn)) return err("Setup has already been completed on this terminal");
    BootstrapImport import{.assigned_terminal_id = bundle.assigned_terminal_id,
                           .primary_address = bundle.primary_address,
                           .terminal_name = input.terminal_name,
                           .role = role,
                           .settings = std::move(bundle.settings),
                           .master_data = std::move(bundle.master_data),
                           .today = ctx.services.now_text().substr(0, 10)};
    TRY(import_setup_bundle(*conn, import));
    config = db::load_terminal_config(*conn);
  }
  if (crypto::KeyCustody* keys = ctx.services.keys) {
    auto conn = TRY(database.lock());
    auto folder = database.path().has_parent_path() ? database.path().parent_path() : std::filesystem::path(".");
    // Without the key the audit entries are written unsigned; the join stands.
    (void)keys->load_audit_hmac_key(folder, *conn);
  }

  auto logger = log::get(kLogTarget);
  logger->info("Join setup complete: this terminal is now {} (client of {})", bundle.assigned_terminal_id,
            bundle.primary_terminal_id);
  logger->info("Post-join: updating SyncManager config to id={}, role={}", config.terminal_id,
            db::terminal_role_text(config.role));
  if (hooks.hand_to_sync) hooks.hand_to_sync(config, bundle.sync_token);

  return JoinSetupResult{true, bundle.assigned_terminal_id, bundle.primary_terminal_id,
                         "Successfully joined " + bundle.primary_terminal_name + ". You can now log in."};
}

}  // namespace tavolyn::setup
