#pragma once
// The front end's key-value store files (plugin:store|...): small JSON
// objects in the data folder, such as ".auth.dat" with the signed-in session.
// A file is loaded once and shared by every window that opens it; a write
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

#include "common/result.hpp"
#include "json/value.hpp"

namespace tavolyn::shell {

class KeyValueStores {
 public:
  explicit KeyValueStores(std::filesystem::path data_dir);

  // The handle of the store file `name` (a plain file name inside the data
  // folder, nothing with a folder in it). The same name gives the same handle.
  Result<std::uint32_t> load(const std::string& name);

  Result<std::optional<json::Value>> get(std::uint32_t rid, const std::string& key);
  Status set(std::uint32_t rid, const std::string& key, json::Value value);
  Result<bool> has(std::uint32_t rid, const std::string& key);
  Result<bool> erase(std::uint32_t rid, const std::string& key);
  Status save(std::uint32_t rid);

 private:
  struct Store {
    std::filesystem::path path;
    std::map<std::string, json::Value> entries;
  };
  Result<Store*> find(std::uint32_t rid);

  std::filesystem::path data_dir_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::unique_ptr<Store>> stores_;  // guarded by mutex_
  std::map<std::string, std::uint32_t> by_name_;            // guarded by mutex_
  std::uint32_t next_rid_ = 1;                              // guarded by mutex_
};

}  // namespace tavolyn::shell
