#pragma once
// One call of a command as the dispatcher receives it: the name, the body
// (the argument object, or raw bytes) and the reply channel.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "json/codec.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace tavolyn::commands {

// Carries the one reply of a call back to the window that made it: the JSON
// text of the result (ok) or of the error value (a JSON string). Whoever holds
// the channel owes the reply; the first reply is sent and later ones are
// ignored. Dropping every handle of a channel sends nothing. Thread safe.
class ReplyChannel {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;

  ReplyChannel() = default;
  explicit ReplyChannel(Sink sink) : shared_(std::make_shared<Shared>(std::move(sink))) {}
  ReplyChannel(ReplyChannel&&) noexcept = default;
  ReplyChannel& operator=(ReplyChannel&&) noexcept = default;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;

  // A second handle on the same call, for the framework's own answer when
  // the dispatcher does not take the call.
  ReplyChannel spare() const {
    ReplyChannel c;
    c.shared_ = shared_;
    return c;
  }
  bool replied() const { return !shared_ || shared_->replied.load(); }

  // The success reply: `json` is the result's JSON text ("null" for none).
  void resolve_json(std::string json) { send(true, std::move(json)); }
  void resolve(const json::Value& result) { resolve_json(json::to_string(result)); }
  template <class T>
  void resolve_with(const T& result) {
    std::string out;
    json::Codec<T>::write(out, result);
    resolve_json(std::move(out));
  }
  // The failure reply: the text travels as a JSON string.
  void reject(std::string_view text) {
    std::string out;
    json::write_string(out, text);
    send(false, std::move(out));
  }
  // A failure whose error value is already JSON text.
  void reject_json(std::string json) { send(false, std::move(json)); }

 private:
  struct Shared {
    explicit Shared(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> replied{false};
  };
  void send(bool ok, std::string json) {
    if (!shared_ || shared_->replied.exchange(true)) return;
    shared_->sink(ok, std::move(json));
  }
  std::shared_ptr<Shared> shared_;
};

// The body of a call: the argument object (keys sorted and merged, see
// json::merge_keys), or a block of raw bytes.
using RawBytes = std::string;
using InvocationBody = std::variant<json::Value, RawBytes>;

// The result of a body that never replies (the call ends with the process,
// or with the host's restart): the dispatcher drops the reply channel.
struct NoReply {};

struct Invocation {
  std::string command;
  InvocationBody body;
  ReplyChannel reply;
};

}  // namespace tavolyn::commands
