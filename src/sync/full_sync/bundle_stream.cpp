/*
 * Text gathers in one buffer and leaves through the sink, while an index that only moves forward
 * holds callers to the declared member order. Lists and single values pass the same order check
 * before their key is written. A sink failure is stored, and the public calls that return a Status
 * test it first.
 */
#include "sync/full_sync/bundle_stream.hpp"

#include <array>

namespace tavolyn::sync::full_sync {
namespace {

using Codec = json::Codec<FullSyncBundle>;

// Whether each member is written even when empty or absent.
constexpr std::array<bool, Codec::N> always_written() {
  std::array<bool, Codec::N> out{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out[I] = !json::field_at<I>(Codec::spec.fields).skip_when_empty && !json::field_at<I>(Codec::spec.fields).skip_when_absent),
     ...);
  }(Codec::Indices{});
  return out;
}

constexpr auto kAlwaysWritten = always_written();

}  // namespace

BundleStream::BundleStream(Sink sink, std::size_t flush_at) : sink_(std::move(sink)), flush_at_(flush_at) {
  // The extra quarter leaves room for the record that crosses the threshold, since the size is
  // checked only after a whole record is written.
  buffer_.reserve(flush_at_ + flush_at_ / 4);
}

Status BundleStream::failure() const {
  if (failed_) return err(*failed_);
  return {};
}

Status BundleStream::open(std::string_view terminal_id, std::string_view sync_date) {
  TRY(failure());
  if (opened_) return err(std::string("bundle stream: opened twice"));
  opened_ = true;
  buffer_ += "{\"terminalId\":";
  json::write_string(buffer_, terminal_id);
  buffer_ += ",\"syncDate\":";
  json::write_string(buffer_, sync_date);
  // The two members above count as indexes 0 and 1, so they must stay first in the declaration.
  next_ = 2;
  return {};
}

Status BundleStream::advance_to(const Member& m) {
  if (!opened_ || open_list_) return err(std::string("bundle stream: a member outside the bundle"));
  if (m.index < next_ || m.index > Codec::N) return err(std::string("bundle stream: a member out of order"));
  // With next_ at 2 and m.index at 5, members 2, 3 and 4 must all be omissible.
  for (std::size_t i = next_; i < m.index; ++i) {
    if (kAlwaysWritten[i]) return err(std::string("bundle stream: a member that is always written was skipped"));
  }
  next_ = m.index + 1;
  return {};
}

void BundleStream::write_key(const Member& m) {
  // Every member but the first follows another.
  buffer_ += ",\"";
  buffer_ += m.key;
  buffer_ += "\":";
}

Status BundleStream::begin_list(const Member& m) {
  TRY(failure());
  TRY(advance_to(m));
  // No text yet: the key waits for the first record, so an empty list can still be left out.
  list_ = m;
  open_list_ = true;
  list_written_ = false;
  return {};
}

Status BundleStream::end_list() {
  TRY(failure());
  open_list_ = false;
  if (list_written_) {
    buffer_.push_back(']');
  } else if (list_.always) {
    write_key(list_);
    buffer_ += "[]";
  }
  return flush_if_full();
}

Status BundleStream::finish() {
  TRY(failure());
  // Index N stands past the last member, so this checks all the remaining ones; next_ then becomes
  // N + 1, which refuses any later member or second finish.
  TRY(advance_to(Member{Codec::N, {}, false}));
  buffer_.push_back('}');
  return hand_over();
}

Status BundleStream::flush_if_full() {
  if (buffer_.size() < flush_at_) return {};
  return hand_over();
}

Status BundleStream::hand_over() {
  if (buffer_.empty()) return {};
  if (auto taken = sink_(buffer_); !taken) {
    failed_ = taken.error();
    return err(std::move(taken).error());
  }
  handed_over_ += buffer_.size();
  // The sink's view points into this buffer, so it must not be kept after the call.
  buffer_.clear();
  return {};
}

}  // namespace tavolyn::sync::full_sync
