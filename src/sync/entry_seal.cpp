#include "sync/entry_seal.hpp"

#include <chrono>
#include <string_view>

#include "common/log.hpp"
#include "common/random.hpp"
#include "common/secret_compare.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr std::string_view kSigned = "tavolyn change seal 2\n";
constexpr std::string_view kDigested = "tavolyn change seal 1\n";

std::string_view bytes_of(const crypto::Key& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

std::string sealed_text(std::string_view form, const SyncMessage& message, std::string_view payload_text) {
  std::string sealed(form);
  sealed += message.terminal_id;
  sealed += '\n';
  sealed += std::to_string(message.seq.value_or(0));
  sealed += '\n';
  sealed += payload_text;
  return sealed;
}

// The seal as an earlier release made it, under `key`.
std::string digest_seal(const crypto::Key& key, const SyncMessage& message, std::string_view payload_text) {
  return crypto::key_to_hex(crypto::hmac_sha256(bytes_of(key), sealed_text(kDigested, message, payload_text)));
}

Status note_public_key(db::Connection& conn, const crypto::PublicKey& key) {
  auto noted = conn.execute(
      "INSERT OR IGNORE INTO change_seal_public_keys (public_key, noted_at) VALUES (?1, ?2)",
      crypto::public_key_to_hex(key),
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  if (!noted) return err("Failed to keep the change seal's public key: " + noted.error().text());
  return {};
}

Status note_public_key_of(db::Connection& conn, const crypto::Key& key) {
  auto signer = crypto::Signer::from_seed(key);
  if (!signer) return err(signer.error());
  return note_public_key(conn, signer->public_key());
}

}  // namespace

std::string entry_seal(const crypto::Signer& signer, const SyncMessage& message, std::string_view payload_text) {
  auto signature = signer.sign(sealed_text(kSigned, message, payload_text));
  if (!signature) {
    // No seal rather than a wrong one: the entry then cannot be taken back.
    logger()->warn("Failed to seal change {} of {}: {}", message.seq.value_or(0), message.terminal_id,
                   signature.error());
    return {};
  }
  return to_hex(*signature);
}

std::string entry_seal(const crypto::Key& key, const SyncMessage& message) {
  auto signer = crypto::Signer::from_seed(key);
  if (!signer) return {};
  return entry_seal(*signer, message, serialize_sync_payload(message.payload));
}

bool entry_seal_holds(std::span<const crypto::PublicKey> keys, const std::optional<crypto::Key>& earlier,
                      const SyncMessage& message) {
  if (!message.seal || !message.seq) return false;
  const std::string payload = serialize_sync_payload(message.payload);
  if (message.seal->size() == 2 * crypto::kKeySize) {
    return earlier && same_secret(*message.seal, digest_seal(*earlier, message, payload));
  }
  auto signature = crypto::decode_hex(*message.seal);
  if (!signature || signature->size() != crypto::kSignatureSize) return false;
  const std::string sealed = sealed_text(kSigned, message, payload);
  for (const auto& key : keys) {
    if (crypto::signature_holds(key, sealed, *signature)) return true;
  }
  return false;
}

bool entry_seal_holds(const crypto::Key& key, const SyncMessage& message) {
  auto signer = crypto::Signer::from_seed(key);
  if (!signer) return false;
  const crypto::PublicKey keys[] = {signer->public_key()};
  return entry_seal_holds(keys, key, message);
}

Result<std::optional<crypto::Key>> read_seal_key(db::Connection& conn, const crypto::Key& data_key) {
  auto stored = conn.query_optional<std::string>("SELECT encrypted_key FROM change_seal_key WHERE id = 1");
  if (!stored) return err(stored.error().text());
  if (!stored->has_value()) return std::optional<crypto::Key>{};
  auto hex = crypto::decrypt_secret(data_key, **stored);
  if (!hex) return std::optional<crypto::Key>{};
  auto key = crypto::parse_hmac_key_hex(*hex);
  if (!key) return std::optional<crypto::Key>{};
  return std::optional<crypto::Key>(*key);
}

Status store_seal_key(db::Connection& conn, const crypto::Key& data_key, const crypto::Key& key) {
  auto encrypted = TRY(crypto::encrypt_secret(data_key, crypto::key_to_hex(key)));
  auto written = conn.execute(
      "INSERT INTO change_seal_key (id, encrypted_key) VALUES (1, ?1) "
      "ON CONFLICT(id) DO UPDATE SET encrypted_key = excluded.encrypted_key",
      encrypted);
  if (!written) return err("Failed to keep the change seal key: " + written.error().text());
  return note_public_key_of(conn, key);
}

Result<crypto::Key> load_or_draw_seal_key(db::Connection& conn, const crypto::Key& data_key) {
  auto present = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM change_seal_key");
  if (!present) return err(present.error().text());
  if (auto kept = TRY(read_seal_key(conn, data_key))) {
    // A file of an earlier release kept no public key beside its key.
    TRY(note_public_key_of(conn, *kept));
    return *kept;
  }
  if (*present > 0) {
    logger()->warn("The change seal key kept in the database does not read under this data key: a new one is "
                   "drawn; the changes sealed before are still known by the public keys the file keeps");
  }
  const crypto::Key key = TRY(crypto::random_key());
  TRY(store_seal_key(conn, data_key, key));
  return key;
}

Result<std::vector<crypto::PublicKey>> read_seal_public_keys(db::Connection& conn) {
  auto rows = conn.query_column<std::string>("SELECT public_key FROM change_seal_public_keys ORDER BY noted_at");
  if (!rows) return err(rows.error().text());
  std::vector<crypto::PublicKey> out;
  for (const auto& text : *rows) {
    if (auto key = crypto::parse_public_key_hex(text)) out.push_back(*key);
  }
  return out;
}

}  // namespace tavolyn::sync
