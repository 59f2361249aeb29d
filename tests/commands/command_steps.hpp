#pragma once
// What the table-driven command tests share: a call by name through a
// command runtime, as a window makes it, with a session token; values kept
// from earlier replies, named {name} in a later call's text; and a path into
// a reply ("0.items.0.id").

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "command_runtime_fixture.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "testing/eventually.hpp"

namespace tavolyn::commands::testing {

// `text` with each {name} of `values` replaced by its value.
inline std::string fill_names(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string mark = "{" + name + "}";
    for (auto p = text.find(mark); p != std::string::npos; p = text.find(mark, p + value.size())) {
      text.replace(p, mark.size(), value);
    }
  }
  return text;
}

// Calls `name` with {"token": token, <args>} and waits up to 30 s for its one reply.
inline Reply call_with_token(CommandRuntime& runtime, const std::string& token, const std::string& name,
                             const std::string& args) {
  std::string body = R"({"token":")" + token + "\"" + (args.empty() ? "" : "," + args) + "}";
  auto reply = std::make_shared<std::promise<Reply>>();
  auto done = reply->get_future();
  runtime.deliver(Invocation{name, body_from_text(body), ReplyChannel([reply](bool ok, std::string json) {
                               reply->set_value({ok, std::move(json)});
                             })});
  if (done.wait_for(tavolyn::testing::kPatience) != std::future_status::ready) return {false, "<no reply>"};
  return done.get();
}

// The value at `path` (keys and list positions separated by dots), or null.
inline const json::Value* at_path(const json::Value& root, const std::string& path) {
  const json::Value* v = &root;
  std::size_t from = 0;
  while (v != nullptr && from <= path.size()) {
    std::size_t dot = path.find('.', from);
    std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (v->is_array()) {
      std::size_t i = std::stoul(part);
      v = i < v->as_array().size() ? &v->as_array()[i] : nullptr;
    } else if (v->is_object()) {
      v = v->find(part);
    } else {
      v = nullptr;
    }
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return v;
}

// Keeps the value at each path of `keep` (name, path) in the reply under its
// name in `values` (text as it is, anything else as its JSON); fails on a
// reply that is no JSON or lacks a path.
inline ::testing::AssertionResult keep_values(const std::string& reply,
                                              const std::vector<std::pair<std::string, std::string>>& keep,
                                              std::map<std::string, std::string>& values) {
  if (keep.empty()) return ::testing::AssertionSuccess();
  auto parsed = json::parse(reply);
  if (!parsed.ok()) return ::testing::AssertionFailure() << "no JSON: " << reply;
  for (const auto& [name, path] : keep) {
    const json::Value* v = at_path(*parsed, path);
    if (v == nullptr) return ::testing::AssertionFailure() << path << " in " << reply;
    values[name] = v->is_string() ? v->as_string() : json::to_string(*v);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tavolyn::commands::testing
