/*
 * Keeps named stores in memory behind numeric handles. load checks the name, reads the file on
 * first use and gives out a handle; get, set, has and erase resolve that handle through find and
 * touch only the in-memory map, which save writes out whole. One mutex covers the handle tables
 * and the entries, and it stays held during file reads and writes, so a slow disk delays other
 * callers. Handles count up from 1 and are not stored, so each is valid only for the object that
 * gave it.
 */
#include "shell/key_value_store.hpp"

#include <fstream>
#include <sstream>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"

namespace tavolyn::shell {
// With no path separator allowed, the name stays a single component under the folder: "../a.json"
// fails at '/', while ".dat" passes.
bool is_valid_store_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  if (!name.ends_with(".json") && !name.ends_with(".dat")) return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                 c == '.';
    if (!plain) return false;
  }
  return true;
}

KeyValueStores::KeyValueStores(std::filesystem::path data_dir) : folder_(data_dir / kStoreFolder) {}

Result<std::uint32_t> KeyValueStores::load(const std::string& name) {
  if (!is_valid_store_name(name)) return err(std::string(kInvalidStoreName) + name);
  std::lock_guard lock(mutex_);
  // Returning before the disk is read keeps unsaved changes when a second caller opens the same
  // store.
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;

  auto store = std::make_unique<Store>();
  store->path = folder_ / name;
  std::ifstream in(store->path, std::ios::binary);
  // A file that can't be opened gives an empty store with a handle, not an error.
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    if (parsed && parsed->is_object()) {
      for (auto& m : parsed->as_object()) store->entries[m.key] = std::move(m.value);
    } else {
      // A damaged store only costs the front end its saved session.
      log::get("tavolyn_lib::shell::store")->warn("Ignoring unreadable store file {}", store->path.string());
    }
  }
  std::uint32_t rid = next_rid_++;
  stores_[rid] = std::move(store);
  by_name_[name] = rid;
  return rid;
}

// The caller must already hold mutex_ and keep it while using the pointer.
Result<KeyValueStores::Store*> KeyValueStores::find(std::uint32_t rid) {
  auto it = stores_.find(rid);
  if (it == stores_.end()) return err("Store not found: " + std::to_string(rid));
  return it->second.get();
}

Result<std::optional<json::Value>> KeyValueStores::get(std::uint32_t rid, const std::string& key) {
  std::lock_guard lock(mutex_);
  Store* s = TRY(find(rid));
  auto it = s->entries.find(key);
  // An absent key is an empty optional; only an unknown handle is an error.
  if (it == s->entries.end()) return std::optional<json::Value>();
  return std::optional<json::Value>(it->second);
}

Status KeyValueStores::set(std::uint32_t rid, const std::string& key, json::Value value) {
  std::lock_guard lock(mutex_);
  Store* s = TRY(find(rid));
  s->entries[key] = std::move(value);
  return {};
}

Result<bool> KeyValueStores::has(std::uint32_t rid, const std::string& key) {
  std::lock_guard lock(mutex_);
  Store* s = TRY(find(rid));
  return s->entries.count(key) > 0;
}

Result<bool> KeyValueStores::erase(std::uint32_t rid, const std::string& key) {
  std::lock_guard lock(mutex_);
  Store* s = TRY(find(rid));
  return s->entries.erase(key) > 0;
}

Status KeyValueStores::save(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  Store* s = TRY(find(rid));
  json::Object object;
  for (const auto& [k, v] : s->entries) object.push_back(json::Member{k, v});
  std::error_code ec;
  // Creates one level only, so the data folder must exist; a stores folder already there is no
  // error.
  std::filesystem::create_directory(folder_, ec);
  if (ec) return err("Failed to create the store folder " + folder_.string() + ": " + ec.message());
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
  return write_private_file(s->path, json::to_string(json::Value(std::move(object))));
}

}  // namespace tavolyn::shell
