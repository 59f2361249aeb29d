#pragma once
// The full-sync bundle written as its lists are read: the same bytes as
// serialize_full_sync_bundle of the whole bundle (bundle.hpp's wire form),
// without ever holding more than one record beyond a buffer. A pull of a
// year's history is hundreds of megabytes of text; held whole, with every
// record behind it, it cost the primary more than a gigabyte.
//
// Use: open(), then each member of the bundle in declaration order: list()
// for a list (its records given by element() while the list is open, or
// handed over whole at its end), value() for "settings" and "masterData";
// finish() closes the object. The key of each member, and whether it is
// left out when empty or absent, come from the bundle's own declaration,
// so the two writers cannot disagree.
//
// Whenever the buffer holds `flush_at` bytes or more it is handed to the
// sink and emptied; finish() hands over the rest. The first failure of the
// sink is kept and returned by every later call: the text written so far is
// then no bundle and the caller throws it away. Out-of-order members are a
// caller's error, answered as such.
//
// Not thread-safe: one writer per bundle.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "json/json.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

class BundleStream {
 public:
  using Sink = std::function<Status(std::string_view text)>;
  static constexpr std::size_t kFlushAt = 1 << 20;

  explicit BundleStream(Sink sink, std::size_t flush_at = kFlushAt);

  Status open(std::string_view terminal_id, std::string_view sync_date);

  // A list member, by its pointer: its records come through element() while
  // `produce` runs, and any records that `produce` returns follow them.
  template <class T, class Produce>
  Status list(std::vector<T> FullSyncBundle::*member, Produce&& produce) {
    TRY(begin_list(member_of(member)));
    Result<std::vector<T>> held = produce();
    if (!held) {
      open_list_ = false;
      return err(std::move(held).error());
    }
    for (const T& record : *held) TRY(element([&](std::string& out) { json::write_json(out, record); }));
    return end_list();
  }

  // One record of the open list, written by `write` into the buffer.
  template <class Write>
  Status element(Write&& write) {
    TRY(failure());
    if (!open_list_) return err(std::string("bundle stream: a record outside a list"));
    if (list_written_) {
      buffer_.push_back(',');
    } else {
      write_key(list_);
      buffer_.push_back('[');
      list_written_ = true;
    }
    write(buffer_);
    return flush_if_full();
  }

  // "settings" or "masterData": written unless absent.
  template <class T>
  Status value(std::optional<T> FullSyncBundle::*member, const std::optional<T>& v) {
    TRY(failure());
    const Member m = member_of(member);
    TRY(advance_to(m));
    if (!v) return {};
    write_key(m);
    json::write_json(buffer_, *v);
    return flush_if_full();
  }

  // Closes the bundle; every member not yet written is one that is left out
  // when empty (the always-written lists must have come).
  Status finish();

  std::size_t bytes_written() const { return handed_over_ + buffer_.size(); }

 private:
  struct Member {
    std::size_t index = 0;
    std::string_view key;
    bool always = false;  // written even when empty
  };

  template <class M>
  static Member member_of(M FullSyncBundle::*member) {
    using C = json::Codec<FullSyncBundle>;
    Member found{C::N, {}, false};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr auto& f = json::field_at<I>(C::spec.fields);
            if constexpr (std::is_same_v<std::remove_cv_t<decltype(f.member)>, M FullSyncBundle::*>) {
              if (f.member == member) found = Member{I, f.key, !f.skip_when_empty && !f.skip_when_absent};
            }
          }(),
          ...);
    }(typename C::Indices{});
    return found;
  }

  Status begin_list(const Member& m);
  Status end_list();
  Status advance_to(const Member& m);
  void write_key(const Member& m);
  Status flush_if_full();
  Status hand_over();
  Status failure() const;

  Sink sink_;
  std::size_t flush_at_;
  std::string buffer_;
  std::size_t handed_over_ = 0;
  std::size_t next_ = 0;  // the first member index not yet passed
  Member list_{};
  bool open_list_ = false;
  bool list_written_ = false;
  bool opened_ = false;
  std::optional<std::string> failed_;
};

}  // namespace tavolyn::sync::full_sync
