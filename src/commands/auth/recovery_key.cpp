/*
 * Two staged flows replace the stored recovery key: one for an owner who proves the old key, one
 * for a signed-in user who proves the manager PIN. In each, the begin step reads and refuses under
 * the database lock, the middle step does the slow bcrypt work on the carried struct alone, and
 * the finish step writes in one transaction. The struct is the only link between the steps, so
 * they must run in that order, and an error found in the middle step is reported by the finish
 * step. The plain key leaves only as the finish step's return value; the database gets its hash.
 * The rest makes the key, checks its form and writes it to a file the user chose.
 */
#include "commands/auth/recovery_key.hpp"

#include "commands/audit/audit_chain.hpp"
#include "commands/audit/details.hpp"
#include "commands/auth/sign_in.hpp"
#include "commands/users/user_store.hpp"
#include "common/paths.hpp"
#include "common/save_dialog_paths.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"

namespace tavolyn::auth {
namespace {

constexpr std::string_view kKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kKeyLength = 24;
constexpr std::string_view kRecoveryIdentifier = "recovery_key";

// `hash_failure` is put before a hashing error only; an error from the random source passes
// through without it. The plain key and its hash travel together so that the finish step can store
// one and return the other.
Result<NewRecoveryKey> new_recovery_key(const char* hash_failure) {
  auto key = TRY(generate_recovery_key());
  auto hash = crypto::bcrypt_hash(key);
  if (!hash) return err(hash_failure + hash.error());
  return NewRecoveryKey{std::move(key), std::move(hash).value()};
}

// The recovery's writes, in the caller's transaction.
Status replace_owner_passwords(db::Connection& conn, const Services& services, const KeyRecovery& recovery,
                               const std::string& now_stamp) {
  // Having no active owner is an error and not an empty success: otherwise the stored key would be
  // replaced although no password had changed.
  auto owners = users::active_owner_accounts(conn);
  if (!owners) return err("Failed to query owners: " + owners.error().text());
  if (owners->empty()) return err("No active owner account found");
  // Each active owner gets the same hash, so with two owners both sign in with the one new
  // password afterwards. An error at any owner returns at once, and the caller's rollback also
  // undoes the owners already done.
  for (const auto& owner : *owners) {
    auto updated = conn.execute(
        "UPDATE users SET password_hash = ?1, must_change_password = 0, requires_manager_unlock = 0, updated_at = ?2 "
        "WHERE id = ?3",
        recovery.password_hash, now_stamp, owner.id);
    if (!updated) return err("Failed to update password: " + updated.error().text());
    auto ended = conn.execute("UPDATE user_sessions SET is_active = 0 WHERE user_id = ?1", owner.id);
    if (!ended) return err("Failed to invalidate sessions: " + ended.error().text());
    // This clears failures journaled under the owner's username. Wrong recovery keys are journaled
    // under the source's identifier, so they stay and still count toward that source's limit.
    auto cleared =
        conn.execute("DELETE FROM user_login_attempts WHERE identifier = ?1 AND success = 0", owner.username);
    if (!cleared) return err("Failed to clear login attempts: " + cleared.error().text());
    TRY(audit::record_audit_entry(conn, services,
                                  {.user_id = owner.id,
                                   .username = owner.username,
                                   .action = "owner_password_recovered",
                                   .entity_type = "user",
                                   .entity_id = owner.id,
                                   .details = audit::Details().text("username", owner.username).str()}));
  }
  auto stored_key = conn.execute("UPDATE settings SET recovery_key_hash = ?1 WHERE id = 1", recovery.next.hash);
  if (!stored_key) return err("Failed to update recovery key: " + stored_key.error().text());
  // Marking the attempt as successful takes it out of the count of failures in
  // `begin_key_recovery`. `attempt_id` is dereferenced without a test, so a KeyRecovery must come
  // from that function.
  auto attempt = conn.execute("UPDATE user_login_attempts SET success = 1 WHERE id = ?1", *recovery.attempt_id);
  if (!attempt) return err("Failed to record attempt: " + attempt.error().text());
  return {};
}

}  // namespace

// Each accepted byte gives one symbol by its remainder: 37 gives index 1, 'B', and 251 gives index
// 35, '9'. Bytes 252 to 255 are dropped, so a batch of 32 can in principle yield fewer than 24
// symbols; the outer loop then draws another batch.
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
  // The dash is written as its three UTF-8 bytes, so the file's text does not depend on the source
  // encoding. The space after the last escape matters: a hex digit there would be read as part of
  // the escape.
  std::string text = "Tavolyn POS \xE2\x80\x94 Owner Recovery Key\n";
  // 34 is the title's length in bytes; it shows as 32 characters, since the dash takes three
  // bytes.
  text += std::string(34, '=') + "\n";
  text += "\n";
  text += "Recovery Key: " + std::string(key) + "\n";
  text += "\n";
  text += "Keep this file in a safe place.\n";
  text += "This key is needed to reset your password if you forget it.\n";
  text += "Do not share this key with anyone.\n";
  return text;
}

Result<KeyRecovery> begin_key_recovery(db::Connection& conn, const Services& services, std::string_view source,
                                       std::string_view recovery_key, std::string_view new_password) {
  auto role = conn.query_one<std::string>("SELECT role FROM terminal_config WHERE id = 1");
  // Only a role that was read and differs from "primary" refuses. A terminal without a role row
  // goes on.
  if (role && *role != "primary") {
    return err(
        "Password recovery is only available on the primary terminal. Please use the primary terminal to reset your "
        "password.");
  }
  std::string identifier(kRecoveryIdentifier);
  // An empty source keeps the bare identifier, while a source "till-2" becomes
  // "recovery_key@till-2". The count below matches the whole text, so each source has its own
  // limit.
  if (!source.empty()) identifier += "@" + std::string(source);
  // The window is the last 900 seconds, with its start excluded: at 12:00:00 a failure from
  // 11:45:00 no longer counts. The bound is text made by `format_local`, so the stored times must
  // be in a form that sorts the same way.
  auto failures = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM user_login_attempts WHERE identifier = ?1 AND success = 0 AND attempted_at > ?2",
      identifier, format_local(services.now() - std::chrono::seconds(900)));
  if (failures && *failures >= 5) return err("Too many failed attempts. Please try again later.");

  auto read = models::read_settings<models::RecoveryKeySettings>(conn);
  if (!read) return err("Settings not found");
  auto& stored = read->recovery_key_hash;
  // Whether a key is set tells nothing worth hiding: answered at once.
  if (!stored) return err("No recovery key configured. Contact a technician for password recovery.");
  KeyRecovery recovery{.recovery_key = std::string(recovery_key),
                       .new_password = std::string(new_password),
                       .identifier = identifier,
                       .stored = std::move(*stored)};
  // The attempt is journaled before the key is checked, and only after the refusals above, so
  // those leave no entry. With four failures in the window this try still runs; with five it is
  // refused before reaching this line.
  recovery.attempt_id = TRY(begin_login_attempt(conn, services, identifier));
  return recovery;
}

// The cheap refusals come before the costly hashes, and the key comes first, so the password rules
// are answered only to someone who has the key. `checked` starts as an error and turns good only
// through the password rules; a later hashing failure sets it back to an error. The finish step
// may therefore use `password_hash` and `next` whenever `checked` is good.
void check_key_recovery(KeyRecovery& recovery) {
  auto match = crypto::bcrypt_verify(recovery.recovery_key, recovery.stored);
  if (!match) {
    recovery.checked = err("Failed to verify recovery key: " + match.error());
    return;
  }
  if (!*match) {
    recovery.checked = err("Invalid recovery key");
    return;
  }
  recovery.checked = crypto::validate_password_strength(recovery.new_password);
  if (!recovery.checked) return;
  auto hash = crypto::hash_password(recovery.new_password);
  if (!hash) {
    recovery.checked = err(hash.error());
    return;
  }
  recovery.password_hash = std::move(hash).value();
  auto next = new_recovery_key("Failed to hash new recovery key: ");
  if (!next) {
    recovery.checked = err(next.error());
    return;
  }
  recovery.next = std::move(next).value();
}

Result<std::string> finish_key_recovery(db::Connection& conn, const Services& services, KeyRecovery&& recovery) {
  // Only a wrong key stays journaled as a failed attempt; any other end of a
  // recovery whose key was right counts as no attempt at all.
  auto forget_attempt = [&] {
    (void)conn.execute("DELETE FROM user_login_attempts WHERE id = ?1", *recovery.attempt_id);
  };
  if (!recovery.checked) {
    // A wrong key is told apart by its exact text, which must stay equal to the one set in
    // `check_key_recovery`. If the two differed, wrong keys would be deleted from the journal and
    // would never reach the limit.
    if (recovery.checked.error() != "Invalid recovery key") forget_attempt();
    return err(std::move(recovery.checked).error());
  }

  auto now = services.now();
  {
    auto tx = conn.transaction();
    if (!tx) {
      forget_attempt();
      return err("Failed to begin transaction: " + tx.error().text());
    }
    // The rollback comes before the attempt is deleted; the other way round, it would bring the
    // deleted entry back.
    if (auto written = replace_owner_passwords(conn, services, recovery, format_local_rfc3339(now)); !written) {
      (void)tx->rollback();
      forget_attempt();
      return err(std::move(written).error());
    }
    if (auto committed = tx->commit(); !committed) {
      forget_attempt();
      return err("Failed to commit recovery: " + committed.error().text());
    }
  }
  (void)conn.execute("DELETE FROM user_login_attempts WHERE attempted_at < ?1",
                     format_local(now - std::chrono::seconds(86400)));
  // The new key is handed out only after the commit, so a caller never holds a key whose hash was
  // not stored.
  return std::move(recovery.next.key);
}

Result<KeyRegeneration> begin_key_regeneration(db::Connection& conn, const Services& services, const Actor&,
                                               std::string_view manager_pin) {
  auto pin = TRY(ManagerPinCheck::read(conn, services, manager_pin, kManagerPinNotConfiguredForSettings));
  return KeyRegeneration{std::move(pin)};
}

void make_regenerated_key(KeyRegeneration& regeneration) {
  regeneration.pin.verify();
  // The new key is made only after a right PIN, which spares the bcrypt hash otherwise. After a
  // wrong PIN `next` keeps its initial error.
  if (regeneration.pin.outcome()) regeneration.next = new_recovery_key("Failed to hash recovery key: ");
}

Result<std::string> finish_key_regeneration(db::Connection& conn, const Services& services, const Actor& actor,
                                            KeyRegeneration&& regeneration) {
  // The PIN's outcome must be read before `next`: after a wrong PIN `next` holds only an empty
  // error, which would hide the real refusal.
  TRY(regeneration.pin.outcome());
  auto next = TRY(std::move(regeneration.next));
  auto tx = conn.transaction();
  if (!tx) return err("Failed to begin transaction: " + tx.error().text());
  auto stored = conn.execute("UPDATE settings SET recovery_key_hash = ?1, updated_at = ?2 WHERE id = 1", next.hash,
                             services.now_text());
  if (!stored) return err("Failed to update recovery key: " + stored.error().text());
  // The audit entry is written before the commit, in the same transaction as the new hash, so a
  // failure to record it also ends the change before it is committed.
  TRY(audit::record_audit_entry(conn, services,
                                {.user_id = actor.user_id,
                                 .username = actor.username,
                                 .action = "recovery_key_regenerated",
                                 .entity_type = "settings",
                                 .entity_id = "1"}));
  if (auto committed = tx->commit(); !committed) return err("Failed to commit: " + committed.error().text());
  return std::move(next.key);
}

// Tests the form only, not whether the key is the stored one. Lower-case letters, spaces and a
// length of 23 or 25 are refused.
bool is_recovery_key(std::string_view text) {
  return text.size() == kKeyLength && text.find_first_not_of(kKeyAlphabet) == std::string_view::npos;
}

Status save_recovery_key_file(const Services& services, const std::filesystem::path& file_path,
                              std::string_view recovery_key) {
  const char* refusal = "Failed to save recovery key: ";
  if (!is_recovery_key(recovery_key)) return err(std::string(refusal) + "not a recovery key");
  // Without a record of dialog choices the save is refused, so a path that did not come from the
  // dialog is never written.
  if (services.save_paths == nullptr || !services.save_paths->was_chosen(file_path)) {
    return err(std::string(refusal) + "choose the file in the save dialog");
  }
  if (services.data_dir != nullptr) {
    std::error_code ec;
    auto folder = std::filesystem::weakly_canonical(*services.data_dir, ec);
    auto target = std::filesystem::weakly_canonical(file_path, ec);
    // The paths are compared part by part, not as text. With the folder /srv/data, the target
    // /srv/data/key.txt uses up the whole folder path and is refused, while /srv/database/key.txt
    // differs at the third part and is allowed.
    auto [inside, rest] = std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (ec || inside == folder.end()) return err(std::string(refusal) + "not inside the application's data folder");
  }
  auto written = write_private_file(file_path, recovery_key_file_text(recovery_key));
  if (!written) return err("Failed to save recovery key: " + written.error());
  return {};
}

}  // namespace tavolyn::auth
