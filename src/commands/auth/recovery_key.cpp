#include "commands/auth/recovery_key.hpp"

#include "commands/auth/audit_chain.hpp"
#include "commands/auth/lookups.hpp"
#include "commands/auth/manager_pin.hpp"
#include "commands/auth/session.hpp"
#include "commands/auth/sign_in.hpp"
#include "common/paths.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::auth {
namespace {

constexpr std::string_view kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kKeyLength = 24;

void record_recovery_attempt(db::Connection& conn, const std::string& attempted_at, bool success) {
  (void)conn.execute(
      "INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES (?1, 'recovery_key', ?2, ?3)",
      new_uuid_v4(), attempted_at, success ? 1 : 0);
}

}  // namespace

Result<std::string> generate_recovery_key() {
  std::string key;
  while (key.size() < kKeyLength) {
    auto bytes = TRY(random_bytes(32));
    for (auto b : bytes) {
      // 252 = 7 * 36: values above it would favour the first symbols.
      if (b < 252 && key.size() < kKeyLength) key.push_back(kKeyAlphabet[b % kKeyAlphabet.size()]);
    }
  }
  return key;
}

std::string recovery_key_file_text(std::string_view key) {
  std::string text = "Tavolyn POS \xE2\x80\x94 Owner Recovery Key\n";
  text += std::string(34, '=') + "\n";
  text += "\n";
  text += "Recovery Key: " + std::string(key) + "\n";
  text += "\n";
  text += "Keep this file in a safe place.\n";
  text += "This key is needed to reset your password if you forget it.\n";
  text += "Do not share this key with anyone.\n";
  return text;
}

Result<std::string> recover_with_key(db::Database& db, const AuthEnv& env, std::string_view recovery_key,
                                     std::string_view new_password) {
  auto conn = TRY(db.lock());
  auto now = env.now();
  std::string now_text = format_local(now);

  auto role = conn->query_one<std::string>("SELECT role FROM terminal_config WHERE id = 1");
  if (role && *role != "primary") {
    return err(
        "Password recovery is only available on the primary terminal. Please use the primary terminal to reset your "
        "password.");
  }

  auto failures = conn->query_one<std::int64_t>(
      "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = 'recovery_key' AND success = 0 "
      "AND attempted_at > ?1",
      format_local(now - std::chrono::seconds(900)));
  if (failures && *failures >= 5) return err("Too many failed attempts. Please try again later.");

  auto stored = conn->query_one<std::optional<std::string>>("SELECT recovery_key_hash FROM settings WHERE id = 1");
  if (!stored) return err("Settings not found");
  if (!*stored) {
    spend_equal_bcrypt_time(recovery_key);
    return err("No recovery key configured. Contact a technician for password recovery.");
  }
  auto match = crypto::bcrypt_verify(recovery_key, **stored);
  if (!match) return err("Failed to verify recovery key: " + match.error());
  if (!*match) {
    record_recovery_attempt(*conn, now_text, false);
    return err("Invalid recovery key");
  }

  TRY(crypto::validate_password_strength(new_password));
  auto password_hash = crypto::hash_password(new_password);
  if (!password_hash) return err(password_hash.error());

  auto tx = conn->transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto owners = active_owner_accounts(*conn);
  if (!owners) return err("Failed to query owners: " + owners.error().text());
  if (owners->empty()) return err("No active owner account found");
  for (const auto& owner : *owners) {
    auto updated = conn->execute(
        "UPDATE users SET password_hash = ?1, must_change_password = 0, requires_manager_unlock = 0, updated_at = ?2 "
        "WHERE id = ?3",
        *password_hash, now_text, owner.id);
    if (!updated) return err("Failed to update password: " + updated.error().text());
    auto ended = conn->execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", owner.id);
    if (!ended) return err("Failed to invalidate sessions: " + ended.error().text());
    auto cleared =
        conn->execute("DELETE FROM user_login_attempts WHERE identifier = ?1 AND success = 0", owner.username);
    if (!cleared) return err("Failed to clear login attempts: " + cleared.error().text());
    TRY(record_audit_entry(*conn,
                           {.user_id = owner.id,
                            .username = owner.username,
                            .action = "owner_password_recovered",
                            .entity_type = "user",
                            .entity_id = owner.id,
                            .details = "{\"username\": " + json_quote(owner.username) + "}"},
                           env));
  }

  auto new_key = TRY(generate_recovery_key());
  auto key_hash = crypto::bcrypt_hash(new_key);
  if (!key_hash) return err("Failed to hash new recovery key: " + key_hash.error());
  auto stored_key = conn->execute("UPDATE settings SET recovery_key_hash = ?1 WHERE id = 1", *key_hash);
  if (!stored_key) return err("Failed to update recovery key: " + stored_key.error().text());
  auto attempt = conn->execute(
      "INSERT INTO user_login_attempts (id, identifier, attempted_at, success) VALUES (?1, 'recovery_key', ?2, 1)",
      new_uuid_v4(), now_text);
  if (!attempt) return err("Failed to record attempt: " + attempt.error().text());
  if (auto committed = tx->commit(); !committed) return err("Failed to commit recovery: " + committed.error().text());

  (void)conn->execute("DELETE FROM user_login_attempts WHERE attempted_at < ?1",
                      format_local(now - std::chrono::seconds(86400)));
  return new_key;
}

Result<std::string> regenerate_recovery_key(db::Database& db, const AuthEnv& env, std::string_view token,
                                            std::string_view manager_pin) {
  auto conn = TRY(db.lock());
  auto actor = TRY(authorize_session(*conn, env, token, {"settings:edit_security"}));
  TRY(check_manager_pin_for_settings(*conn, manager_pin));
  auto new_key = TRY(generate_recovery_key());
  auto key_hash = crypto::bcrypt_hash(new_key);
  if (!key_hash) return err("Failed to hash recovery key: " + key_hash.error());

  auto tx = conn->transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto stored = conn->execute("UPDATE settings SET recovery_key_hash = ?1, updated_at = ?2 WHERE id = 1", *key_hash,
                              env.now_text());
  if (!stored) return err("Failed to update recovery key: " + stored.error().text());
  TRY(record_audit_entry(*conn,
                         {.user_id = actor.user_id,
                          .username = actor.username,
                          .action = "recovery_key_regenerated",
                          .entity_type = "settings",
                          .entity_id = "1"},
                         env));
  if (auto committed = tx->commit(); !committed) return err("Failed to commit: " + committed.error().text());
  return new_key;
}

Status save_recovery_key_file(const std::filesystem::path& file_path, std::string_view recovery_key) {
  auto written = write_private_file(file_path, recovery_key_file_text(recovery_key));
  if (!written) return err("Failed to save recovery key: " + written.error());
  return {};
}

}  // namespace tavolyn::auth
