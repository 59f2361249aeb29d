#include "commands/setup/setup_wizard.hpp"

#include <cstdint>

#include "commands/auth/recovery_key.hpp"
#include "commands/kit/run.hpp"
#include "commands/setup/sync_token_file.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/utf8.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "db/seed.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";

// Emptied, in this order, when the owner starts without the sample data.
constexpr const char* kSampleTables[] = {
    "drink_recipe_ingredients", "drink_recipes", "recipes", "item_addons", "item_variants",
    "menu_items",               "categories",    "tables",
};

bool is_ascii_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool valid_pin(std::string_view pin) { return pin.size() >= 4 && pin.size() <= 6 && is_ascii_digits(pin); }

std::optional<std::string> trimmed_or_null(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t(trim_white_space(*text));
  if (t.empty()) return std::nullopt;
  return t;
}

// Lower-cases ASCII letters; a username with any other letter is refused by
// the character rule whatever its case.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

Status hash_into(std::string& out, std::string_view secret, const char* failure) {
  auto hash = crypto::bcrypt_hash(secret);
  if (!hash) return err(failure + hash.error());
  out = std::move(hash).value();
  return {};
}

Status step(db::DbResult<int> r, const char* what) {
  if (!r) return err(std::string(what) + r.error().text());
  return {};
}

}  // namespace

bool read_setup_completed(db::Connection& conn) {
  auto setup = models::read_settings<models::SetupSettings>(conn);
  return setup && setup->setup_completed.value_or(0) == 1;
}

Result<SetupStatus> check_setup_status(db::Connection& conn, const Services&) {
  return SetupStatus{read_setup_completed(conn)};
}

Result<SetupPlan> begin_setup_wizard(db::Connection& conn, const Services&, const SetupWizardInput& input) {
  if (read_setup_completed(conn)) return err("Setup wizard has already been completed");

  SetupPlan plan{.input = input};
  plan.restaurant_name = std::string(trim_white_space(input.restaurant_name));
  if (plan.restaurant_name.empty()) return err("Restaurant name is required");
  plan.username = ascii_lower(std::string(trim_white_space(input.username)));
  if (count_code_points(plan.username) < 3) return err("Username must be at least 3 characters");
  for (char c : plan.username) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return err("Username can only contain letters, numbers, and underscores");
  }
  plan.display_name = std::string(trim_white_space(input.display_name));
  if (plan.display_name.empty()) return err("Display name is required");
  TRY(crypto::validate_password_strength(input.password));
  if (!valid_pin(input.pin)) return err("PIN must be 4-6 digits");
  if (!valid_pin(input.manager_pin)) return err("Manager PIN must be 4-6 digits");
  return plan;
}

void hash_setup_credentials(SetupPlan& plan) {
  plan.hashed = [&]() -> Status {
    TRY(hash_into(plan.password_hash, plan.input.password, "Failed to hash password: "));
    TRY(hash_into(plan.pin_hash, plan.input.pin, "Failed to hash PIN: "));
    TRY(hash_into(plan.manager_pin_hash, plan.input.manager_pin, "Failed to hash manager PIN: "));
    auto key = auth::generate_recovery_key();
    if (!key) return err("Failed to hash recovery key: " + key.error());
    TRY(hash_into(plan.recovery_key_hash, *key, "Failed to hash recovery key: "));
    plan.recovery_key = std::move(key).value();
    return {};
  }();
}

Result<SetupDone> finish_setup_wizard(db::Connection& conn, const Services&, SetupPlan&& plan) {
  if (read_setup_completed(conn)) return err("Setup wizard has already been completed");
  TRY(plan.hashed);
  const SetupWizardInput& input = plan.input;

  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());

  TRY(step(conn.execute("UPDATE settings SET restaurant_name = ?1, address = ?2, phone = ?3, gst_number = ?4, "
                        "fssai_number = ?5, manager_pin = ?6, recovery_key_hash = ?7, setup_completed = 1, "
                        "updated_at = datetime('now', 'localtime') WHERE id = 1",
                        plan.restaurant_name, trimmed_or_null(input.address), trimmed_or_null(input.phone),
                        trimmed_or_null(input.gst_number), trimmed_or_null(input.fssai_number),
                        plan.manager_pin_hash, plan.recovery_key_hash),
           "Failed to update settings: "));
  TRY(step(conn.execute("UPDATE settings SET restaurant_uid = ?1 WHERE id = 1 AND restaurant_uid IS NULL",
                        new_uuid_v4()),
           "Failed to generate restaurant UID: "));
  TRY(step(conn.execute("DELETE FROM user_sessions"), "Failed to clear sessions: "));
  // The audit chain starts afresh with the next entry; these three may fail
  // on an older layout without harm to the set-up.
  (void)conn.execute("DELETE FROM captain_sessions");
  (void)conn.execute("DELETE FROM audit_logs");
  (void)conn.execute("UPDATE users SET created_by = NULL");
  TRY(step(conn.execute("DELETE FROM users"), "Failed to delete demo users: "));
  TRY(step(conn.execute("INSERT INTO users (id, username, display_name, role, password_hash, pin, is_active, "
                        "must_change_password, created_at, updated_at) VALUES (?1, ?2, ?3, 'owner', ?4, ?5, 1, 0, "
                        "datetime('now', 'localtime'), datetime('now', 'localtime'))",
                        new_uuid_v4(), plan.username, plan.display_name, plan.password_hash, plan.pin_hash),
           "Failed to create owner user: "));
  TRY(step(conn.execute("UPDATE users SET role_id = (SELECT id FROM roles WHERE roles.name = users.role) "
                        "WHERE role_id IS NULL"),
           "Failed to backfill role_id: "));
  std::string terminal_name = trimmed_or_null(input.terminal_name).value_or("Main Terminal");
  (void)conn.execute("INSERT OR IGNORE INTO terminal_config (id, terminal_id, terminal_name, role) "
                     "VALUES (1, 'T1', ?1, 'primary')",
                     terminal_name);
  if (!input.keep_sample_data) {
    for (const char* table : kSampleTables) {
      // Table names come from the fixed list above, never from input.
      if (auto r = conn.execute(std::string("DELETE FROM ") + table); !r) {
        return err(std::string("Failed to clear ") + table + ": " + r.error().text());
      }
    }
    // Not the sample's: platform orders book their unmapped dishes on it
    // from the first one on, not only after the next start.
    if (auto r = db::seed_placeholder_menu_item(conn); !r) return err("Failed to clear menu_items: " + r.error().text());
  }
  if (auto c = tx->commit(); !c) return err("Failed to commit setup: " + c.error().text());
  return SetupDone{SetupWizardResult{true, std::move(plan.recovery_key)}, db::load_terminal_config(conn)};
}

Result<SetupWizardResult> complete_setup_wizard(commands::CommandContext& ctx, const SetupWizardInput& input,
                                                const SetupHooks& hooks) {
  auto done = TRY(commands::run_staged(
      ctx, commands::Anyone{},
      [&](db::Connection& conn, const Services& s) { return begin_setup_wizard(conn, s, input); },
      hash_setup_credentials,
      [](db::Connection& conn, const Services& s, SetupPlan&& plan) {
        return finish_setup_wizard(conn, s, std::move(plan));
      }));
  db::Database& db = *ctx.db;
  if (hooks.backup_audit_key) {
    auto folder = db.path().has_parent_path() ? db.path().parent_path() : std::filesystem::path(".");
    TRY(hooks.backup_audit_key(folder, db));
  }
  std::string token = TRY(random_hex_token(32));
  if (ctx.services.keys != nullptr && ctx.services.data_dir != nullptr) {
    if (auto kept = keep_sync_token(*ctx.services.keys, *ctx.services.data_dir, db, token); !kept) {
      log::get(kLogTarget)->warn("Failed to keep the sync auth token: {}", kept.error());
    }
  }
  if (auto forced = sync_token_override()) token = std::move(*forced);
  log::get(kLogTarget)->info("Post-setup: updating SyncManager config to id={}, role={}", done.config.terminal_id,
                             db::terminal_role_text(done.config.role));
  if (hooks.update_sync_config) hooks.update_sync_config(done.config, token);
  return std::move(done.result);
}

}  // namespace tavolyn::setup
