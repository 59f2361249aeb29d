#pragma once
// Values that follow from a database's contents alone (a role's codes, a
// serialised answer), kept for as long as the database has not changed.
//
// A value is kept under the connection it was read on and that connection's
// data version (Connection::data_version): the version moves with every
// commit, the connection's own and, from its next read on, any other's, so a
// kept value is never handed out after any change of the file. Versions of
// different connections are not comparable, so each connection (the shared
// one, each read-only one) keeps values of its own, found by its serial; a
// connection whose version moved drops all of them. While a connection holds
// a write transaction its uncommitted writes do not move its version, so no
// stamp is given there and nothing is found or kept.
//
// Read the stamp after the work's first statement: that statement's read
// brought the version up to date.
//
//   ContentMemo<std::string> memo(4, 8);
//   auto stamp = ContentMemo<std::string>::stamp_of(conn);
//   auto text = stamp ? memo.find(*stamp, key) : nullptr;
//   if (!text) { text = build(); if (stamp) memo.keep(*stamp, key, text); }
//
// Thread safety: every member may be called from any thread at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::db {

template <class V>
class ContentMemo {
 public:
  struct Stamp {
    std::uint64_t connection;
    std::uint32_t version;
  };
  using Kept = std::shared_ptr<const V>;

  // At most `keys` values per connection (later ones are not kept) and
  // `connections` connections (the one used longest ago gives up its place).
  ContentMemo(std::size_t keys, std::size_t connections) : keys_(keys), connections_(connections) {}

  // The stamp of the connection's present contents; none inside a write transaction.
  static std::optional<Stamp> stamp_of(const Connection& conn) {
    if (conn.in_write_transaction()) return std::nullopt;
    auto version = conn.data_version();
    if (!version) return std::nullopt;
    return Stamp{conn.serial(), *version};
  }

  Kept find(const Stamp& stamp, std::string_view key) {
    std::lock_guard lock(mutex_);
    Slot* slot = slot_of(stamp.connection);
    if (slot == nullptr || slot->version != stamp.version) return nullptr;
    slot->used = ++uses_;
    for (const auto& [name, value] : slot->values) {
      if (name == key) return value;
    }
    return nullptr;
  }

  void keep(const Stamp& stamp, std::string_view key, Kept value) {
    std::lock_guard lock(mutex_);
    Slot* slot = slot_of(stamp.connection);
    if (slot == nullptr) {
      if (slots_.size() < connections_) {
        slot = &slots_.emplace_back();
      } else {
        slot = &*std::min_element(slots_.begin(), slots_.end(),
                                  [](const Slot& a, const Slot& b) { return a.used < b.used; });
      }
      *slot = Slot{stamp.connection, stamp.version, 0, {}};
    } else if (slot->version != stamp.version) {
      slot->version = stamp.version;
      slot->values.clear();
    }
    slot->used = ++uses_;
    for (auto& [name, kept] : slot->values) {
      if (name == key) {
        kept = std::move(value);
        return;
      }
    }
    if (slot->values.size() < keys_) slot->values.emplace_back(std::string(key), std::move(value));
  }

 private:
  struct Slot {
    std::uint64_t connection = 0;  // serial 0 is no open connection's
    std::uint32_t version = 0;
    std::uint64_t used = 0;
    std::vector<std::pair<std::string, Kept>> values;
  };

  Slot* slot_of(std::uint64_t connection) {
    for (auto& slot : slots_) {
      if (slot.connection == connection) return &slot;
    }
    return nullptr;
  }

  const std::size_t keys_;
  const std::size_t connections_;
  std::mutex mutex_;
  std::vector<Slot> slots_;  // guarded by mutex_
  std::uint64_t uses_ = 0;   // guarded by mutex_
};

}  // namespace tavolyn::db
