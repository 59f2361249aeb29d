#pragma once
// One call of the front end, as every window host hands it to the back end:
// the name ("get_kots", "plugin:store|set"), the body (JSON text of the
// argument object, or raw bytes) and a responder that carries exactly one
// reply back. Hosts know nothing of commands; the back end knows nothing of
// hosts. These types are all that passes between them.

#include <cstdint>
#include <functional>
#include <string>

namespace tavolyn::shell {

struct FrontendCall {
  std::string name;
  bool raw_bytes = false;  // true: `body` is a block of bytes, not JSON text
  std::string body;
  std::string window_label = "main";  // the calling window ("main", "kds-expo")
  // Who calls, for ordering: the calls of one caller run one after another
  // in the order they arrive, those of different callers side by side. A
  // host gives each window or connection a number of its own; 0 is shared.
  std::uint64_t caller = 0;
  // True when the caller sends its next call only after this one's reply
  // (an HTTP connection), so that no later call of its can overtake this
  // one wherever it runs.
  bool one_at_a_time = false;
};

struct FrontendReply {
  bool ok = false;
  std::string json;  // the result, or the error value (a JSON string for every error text)
};

// Called once, from any thread. A responder dropped without being called
// means the call ended abnormally; hosts then answer with an error of their own.
using FrontendResponder = std::function<void(FrontendReply)>;
using FrontendTarget = std::function<void(FrontendCall, FrontendResponder)>;

}  // namespace tavolyn::shell
