#pragma once
// The front end's key-value store files (plugin:store|...): small JSON
// objects such as ".auth.dat" with the signed-in session. They live in a
// folder of their own, "stores" in the data folder, so that no store name can
// reach the database, the keys or anything else the program keeps there. A
// file is loaded once and shared by every window that opens it; a write
// reaches the disk only on save, owner-only.
//
// Thread safety: every member may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "json/value.hpp"

namespace tavolyn::shell {

inline constexpr std::string_view kStoreFolder = "stores";
inline constexpr std::string_view kInvalidStoreName =
    "Invalid store name (use letters, digits, '-', '_' and '.', ending in .json or .dat): ";

bool is_valid_store_name(std::string_view name);

class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path data_dir);

  // The handle of the store `name`; the same name gives the same handle. A
  // name is 1 to 64 letters, digits, '-', '_' and '.', ending in ".json" or
  // ".dat"; any other is refused with kInvalidStoreName + the name, and
  // nothing is read or written.
  Result<std::uint32_t> load(const std::string& name);

  Result<std::optional<json::Value>> get(std::uint32_t rid, const std::string& key);
  Status set(std::uint32_t rid, const std::string& key, json::Value value);
  Result<bool> has(std::uint32_t rid, const std::string& key);
  Result<bool> erase(std::uint32_t rid, const std::string& key);
  Status save(std::uint32_t rid);

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Store {
    std::filesystem::path path;
    std::map<std::string, json::Value> entries;
  };
  Result<Store*> find(std::uint32_t rid);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::unique_ptr<Store>> stores_;  // guarded by mutex_
  std::map<std::string, std::uint32_t> by_name_;            // guarded by mutex_
  std::uint32_t next_rid_ = 1;                              // guarded by mutex_
};

}  // namespace tavolyn::shell
