#include "sync/entry_seal.hpp"

#include <string_view>

#include "common/log.hpp"
#include "common/secret_compare.hpp"

namespace tavolyn::sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::log"); }

constexpr std::string_view kSealed = "tavolyn change seal 1\n";

std::string_view bytes_of(const crypto::Key& key) {
  return {reinterpret_cast<const char*>(key.data()), key.size()};
}

}  // namespace

std::string entry_seal(const crypto::Key& key, const SyncMessage& message) {
  return entry_seal(key, message, serialize_sync_payload(message.payload));
}

std::string entry_seal(const crypto::Key& key, const SyncMessage& message, std::string_view payload_text) {
  std::string sealed(kSealed);
  sealed += message.terminal_id;
  sealed += '\n';
  sealed += std::to_string(message.seq.value_or(0));
  sealed += '\n';
  sealed += payload_text;
  return crypto::key_to_hex(crypto::hmac_sha256(bytes_of(key), sealed));
}

bool entry_seal_holds(const crypto::Key& key, const SyncMessage& message) {
  if (!message.seal || !message.seq) return false;
  return same_secret(*message.seal, entry_seal(key, message));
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
  return {};
}

Result<crypto::Key> load_or_draw_seal_key(db::Connection& conn, const crypto::Key& data_key) {
  auto present = conn.query_one<std::int64_t>("SELECT COUNT(*) FROM change_seal_key");
  if (!present) return err(present.error().text());
  if (auto kept = TRY(read_seal_key(conn, data_key))) return *kept;
  if (*present > 0) {
    logger()->warn("The change seal key kept in the database does not read under this data key: a new one is "
                   "drawn, and changes of this terminal sealed before cannot be taken back");
  }
  const crypto::Key key = TRY(crypto::random_key());
  TRY(store_seal_key(conn, data_key, key));
  return key;
}

}  // namespace tavolyn::sync
