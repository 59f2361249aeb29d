#include "shell/frontend_calls.hpp"

#include "shell/autostart.hpp"

#include "commands/kit/params.hpp"
#include "json/codec.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"

namespace tavolyn::shell {

using commands::InvocationBody;
using commands::param;
using commands::read_arguments;
using commands::ReplyChannel;

namespace {

struct EventArgs {
  std::string event;
  static constexpr auto kParams = std::tuple{param("event", &EventArgs::event)};
};
struct EmitArgs {
  std::string event;
  std::optional<json::Value> payload;
  static constexpr auto kParams = std::tuple{param("event", &EmitArgs::event), param("payload", &EmitArgs::payload)};
};
struct StoreLoadArgs {
  std::string path;
  static constexpr auto kParams = std::tuple{param("path", &StoreLoadArgs::path)};
};
struct StoreRidArgs {
  std::uint32_t rid = 0;
  static constexpr auto kParams = std::tuple{param("rid", &StoreRidArgs::rid)};
};
struct StoreKeyArgs {
  std::uint32_t rid = 0;
  std::string key;
  static constexpr auto kParams = std::tuple{param("rid", &StoreKeyArgs::rid), param("key", &StoreKeyArgs::key)};
};
struct StoreSetArgs {
  std::uint32_t rid = 0;
  std::string key;
  json::Value value;
  static constexpr auto kParams = std::tuple{param("rid", &StoreSetArgs::rid), param("key", &StoreSetArgs::key),
                                             param("value", &StoreSetArgs::value)};
};

// An operation of Args: reads the arguments (with the command texts, under
// the operation's name), runs `body` and replies with its result.
template <class Args, class Body>
FrontendCalls::Operation operation(std::string name, Body body) {
  return [name = std::move(name), body = std::move(body)](const InvocationBody& raw, ReplyChannel reply) {
    auto args = read_arguments<Args>(name, raw);
    if (!args) return reply.reject(args.error());
    auto result = body(*args);
    using R = std::decay_t<decltype(result)>;
    if (!result.ok()) return reply.reject(result.error());
    if constexpr (std::is_void_v<typename R::value_type>) {
      reply.resolve_json("null");
    } else {
      reply.resolve_with(result.value());
    }
  };
}

}  // namespace

FrontendCalls::FrontendCalls(commands::CommandRuntime& runtime, commands::EventBus& events,
                             std::filesystem::path data_dir, std::shared_ptr<SaveDialogPaths> dialog_paths)
    : runtime_(runtime),
      events_(events),
      stores_(std::move(data_dir)),
      dialog_paths_(dialog_paths ? std::move(dialog_paths) : std::make_shared<SaveDialogPaths>()) {
  add_event_operations();
  add_store_operations();
  add_windowless_operations();
  add_autostart_operations();
}

void FrontendCalls::set_operation(std::string name, Operation op) {
  operations_[std::move(name)] = [op = std::move(op)](const std::string&, const InvocationBody& body,
                                                      ReplyChannel reply) { op(body, std::move(reply)); };
}

void FrontendCalls::set_window_operation(std::string name, WindowOperation op) {
  operations_[std::move(name)] = std::move(op);
}

void FrontendCalls::add_event_operations() {
  // Every event reaches every window; listening only tells the front end's
  // own filter what to pass on.
  // The bus learns of each registration, so that an event kept for a late
  // listener (the start-up's audit report) reaches the one that registers.
  // The page adds its handler before it calls listen, so the event that
  // follows the registration finds it.
  set_operation("plugin:event|listen", operation<EventArgs>("plugin:event|listen", [this](const EventArgs& a) {
                  events_.listener_added(a.event);
                  return Result<std::uint64_t>(next_listener_++);
                }));
  set_operation("plugin:event|unlisten", operation<EventArgs>("plugin:event|unlisten", [this](const EventArgs& a) {
                  events_.listener_removed(a.event);
                  return Status();
                }));
  set_operation("plugin:event|emit", operation<EmitArgs>("plugin:event|emit", [this](const EmitArgs& a) {
                  events_.emit(a.event, a.payload ? json::to_string(*a.payload) : "null");
                  return Status();
                }));
}

void FrontendCalls::add_store_operations() {
  set_operation("plugin:store|load", operation<StoreLoadArgs>("plugin:store|load", [this](const StoreLoadArgs& a) {
                  return stores_.load(a.path);
                }));
  set_operation("plugin:store|get", operation<StoreKeyArgs>("plugin:store|get", [this](const StoreKeyArgs& a) {
                  return stores_.get(a.rid, a.key);
                }));
  set_operation("plugin:store|set", operation<StoreSetArgs>("plugin:store|set", [this](const StoreSetArgs& a) {
                  return stores_.set(a.rid, a.key, a.value);
                }));
  set_operation("plugin:store|has", operation<StoreKeyArgs>("plugin:store|has", [this](const StoreKeyArgs& a) {
                  return stores_.has(a.rid, a.key);
                }));
  set_operation("plugin:store|delete", operation<StoreKeyArgs>("plugin:store|delete", [this](const StoreKeyArgs& a) {
                  return stores_.erase(a.rid, a.key);
                }));
  set_operation("plugin:store|save", operation<StoreRidArgs>("plugin:store|save", [this](const StoreRidArgs& a) {
                  return stores_.save(a.rid);
                }));
}

void FrontendCalls::add_windowless_operations() {
  auto constant = [](std::string json) {
    return [json](const InvocationBody&, ReplyChannel reply) { reply.resolve_json(json); };
  };
  // The page is the window: it is visible while it runs, and closing it is the browser's business.
  set_operation("plugin:window|is_visible", constant("true"));
  set_operation("plugin:window|destroy", constant("null"));
  // No native dialogs: the answer of a dialog the user cancelled. A page
  // without them hands files to the browser as downloads instead.
  set_operation("plugin:dialog|open", constant("null"));
  set_operation("plugin:dialog|save", constant("null"));
}

void FrontendCalls::add_autostart_operations() {
  // The session's autostart entry starts the program itself, whichever host
  // asked: with a display it opens its window.
  set_operation("plugin:autostart|is_enabled",
                operation<commands::NoArgs>("plugin:autostart|is_enabled", [](const commands::NoArgs&) {
                  return Autostart::for_current_user().is_enabled();
                }));
  set_operation("plugin:autostart|enable",
                operation<commands::NoArgs>("plugin:autostart|enable", [](const commands::NoArgs&) {
                  return Autostart::for_current_user().enable();
                }));
  set_operation("plugin:autostart|disable",
                operation<commands::NoArgs>("plugin:autostart|disable", [](const commands::NoArgs&) {
                  return Autostart::for_current_user().disable();
                }));
}

void FrontendCalls::call(FrontendCall call, FrontendResponder responder) {
  ReplyChannel reply([responder = std::move(responder)](bool ok, std::string json) {
    responder(FrontendReply{ok, std::move(json)});
  });
  InvocationBody body;
  if (call.raw_bytes) {
    body = std::move(call.body);
  } else {
    auto parsed = json::parse(call.body.empty() ? std::string_view("{}") : std::string_view(call.body));
    if (!parsed) return reply.reject(parsed.error());
    json::merge_keys(*parsed);
    body = std::move(*parsed);
  }
  if (call.name.starts_with("plugin:")) {
    // Both hosts serve only our own front end, so every caller is a local page.
    if (auto allowed = access_.check(call.name, call.window_label, PageOrigin::local); !allowed) {
      return reply.reject(allowed.error());
    }
    auto it = operations_.find(call.name);
    if (it == operations_.end()) return reply.reject(commands::not_found_text(call.name));
    return it->second(call.window_label, body, std::move(reply));
  }
  runtime_.deliver(commands::Invocation{std::move(call.name), std::move(body), std::move(reply)}, call.caller,
                   call.one_at_a_time ? commands::Calls::one_at_a_time : commands::Calls::overlapping);
}

}  // namespace tavolyn::shell
