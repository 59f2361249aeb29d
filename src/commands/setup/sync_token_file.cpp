#include "commands/setup/sync_token_file.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/paths.hpp"
#include "crypto/secrets.hpp"

namespace tavolyn::setup {

Status store_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir,
                        std::string_view token) {
  auto data_key = TRY(keys.current_data_key());
  auto encrypted = TRY(crypto::encrypt_secret(data_key, token));
  if (auto w = write_private_file(data_dir / kSyncTokenFileName, encrypted); !w) {
    return err("Failed to write sync token file: " + w.error());
  }
  return {};
}

std::optional<std::string> sync_token_override() {
  if (const char* env = std::getenv("TAVOLYN_SYNC_TOKEN"); env != nullptr && *env != '\0') return std::string(env);
  return std::nullopt;
}

std::optional<std::string> load_sync_token(const crypto::KeyCustody& keys, const std::filesystem::path& data_dir) {
  if (auto forced = sync_token_override()) return forced;
  std::ifstream in(data_dir / kSyncTokenFileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto data_key = keys.current_data_key();
  if (!data_key) return std::nullopt;
  auto token = crypto::decrypt_secret(*data_key, text.str());
  if (!token || token->empty()) return std::nullopt;
  return std::move(*token);
}

}  // namespace tavolyn::setup
