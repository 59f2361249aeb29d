#pragma once
// Values that follow from a database's contents alone (a role's codes, a
// serialised answer), kept for as long as what they were made of has not
// changed.
//
// A value is kept under the connection it was read on and a stamp of that
// connection's contents. Two kinds of stamp:
//   stamp_of(conn)                 the data version (Connection::data_version):
//                                  it moves with every commit, the connection's
//                                  own and, from its next read on, any other's,
//                                  so a kept value is never handed out after
//                                  any change of the file.
//   revision_stamp(conn, family)   the family's row of content_revisions,
//                                  which triggers on the family's tables bump
//                                  with every write to them, whoever writes
//                                  (a command, a sync import, a migration):
//                                  a value made of the menu alone outlives
//                                  the orders written meanwhile.
// Stamps of different connections are not compared (a replaced file may
// repeat a revision the old one had), so each connection (the shared one,
// each read-only one) keeps values of its own, found by its serial; a
// connection whose stamp moved drops all of them. While a connection holds a
// write transaction its stamp may count writes that are rolled back later,
// so no stamp is given there and nothing is found or kept.
//
// Read a data-version stamp after the work's first statement: that
// statement's read brought the version up to date. Read a revision stamp
// before the statements whose answer is kept: a write committed between the
// two then shows as a newer revision at the next call, never as an older
// answer under a newer revision.
//
//   ContentMemo<std::string> memo(4, 8);
//   auto stamp = ContentMemo<std::string>::revision_stamp(conn, "menu");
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
    std::int64_t version;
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

  // The stamp of the family's present revision; none inside a write
  // transaction, and none on a file without the family's row (an older file
  // put in place of the database: nothing is kept until it is migrated).
  static std::optional<Stamp> revision_stamp(Connection& conn, std::string_view family) {
    if (conn.in_write_transaction()) return std::nullopt;
    auto revision = conn.query_one<std::int64_t>("SELECT revision FROM content_revisions WHERE family = ?1", family);
    if (!revision) return std::nullopt;
    return Stamp{conn.serial(), *revision};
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
    std::int64_t version = 0;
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
