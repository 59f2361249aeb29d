/*
 * Connects the front end's window and dialog calls to the desktop host, and lets commands work the
 * same windows through a blocking interface. A front-end call returns at once and its reply is
 * sent from the host's callback, while a command waits on a future for that callback. Both paths
 * rely on the host to reach the window thread, so no GTK call is made here.
 */
#include "shell/desktop/desktop_operations.hpp"

#include <chrono>
#include <future>

#include "json/value.hpp"
#include "json/write.hpp"

namespace tavolyn::shell {
namespace {

using commands::InvocationBody;
using commands::ReplyChannel;

// std::function needs a copyable callable, so the callbacks capture a shared pointer; all their
// copies then refer to the one reply.
std::shared_ptr<ReplyChannel> share(ReplyChannel reply) { return std::make_shared<ReplyChannel>(std::move(reply)); }

FrontendCalls::WindowOperation status_operation(DesktopHost& host,
                                                void (DesktopHost::*op)(std::string, std::function<void(Status)>)) {
  return [&host, op](const std::string& label, const InvocationBody&, ReplyChannel reply) {
    auto shared = share(std::move(reply));
    (host.*op)(label, [shared](Status s) {
      if (s) shared->resolve_json("null");
      else shared->reject(s.error());
    });
  };
}

// `chosen` (save dialogs only) learns every path the dialog returns.
FrontendCalls::WindowOperation dialog_operation(DesktopHost& host, bool save,
                                                std::shared_ptr<SaveDialogPaths> chosen = nullptr) {
  return [&host, save, chosen](const std::string& label, const InvocationBody& body, ReplyChannel reply) {
    // A raw-bytes body has no arguments to read; it counts as an empty object, so the dialog opens
    // with the defaults.
    const json::Value empty(json::Object{});
    const json::Value& args = std::holds_alternative<json::Value>(body) ? std::get<json::Value>(body) : empty;
    DialogRequest request = read_dialog_request(args, save);
    auto shared = share(std::move(reply));
    // The request is copied, not moved: the capture in the same call reads request.multiple, and
    // the evaluation order of arguments is unspecified.
    host.open_dialog(label, request, [shared, chosen, multiple = request.multiple && !save](std::vector<std::string> paths) {
      if (paths.empty()) return shared->resolve_json("null");
      if (chosen) {
        // This has to come before the loop below, which moves the strings out of `paths`.
        for (const auto& p : paths) chosen->remember(p);
      }
      // The shape follows the request, not the number of paths: with `multiple` set, one chosen
      // file still comes back as a list of one.
      if (!multiple) return shared->resolve(json::Value(paths.front()));
      json::Array list;
      for (auto& p : paths) list.emplace_back(std::move(p));
      shared->resolve(json::Value(std::move(list)));
    });
  };
}

}  // namespace

DialogRequest read_dialog_request(const json::Value& args, bool save) {
  DialogRequest r;
  r.save = save;
  auto flag = [&](const char* key) {
    const json::Value* v = args.find(key);
    return v != nullptr && v->is_bool() && v->as_bool();
  };
  auto text = [&](const char* key) -> std::optional<std::string> {
    const json::Value* v = args.find(key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->as_string();
  };
  // A save dialog drops both flags, so {"multiple": true} still yields a single path there.
  r.directory = !save && flag("directory");
  r.multiple = !save && flag("multiple");
  r.title = text("title");
  r.default_path = text("defaultPath");
  if (const json::Value* filters = args.find("filters"); filters != nullptr && filters->is_array()) {
    for (const auto& f : filters->as_array()) {
      const json::Value* name = f.find("name");
      const json::Value* extensions = f.find("extensions");
      // A filter without a usable name or list is skipped whole, whereas a bad extension is
      // dropped alone: ["png", 5] keeps "png".
      if (name == nullptr || !name->is_string() || extensions == nullptr || !extensions->is_array()) continue;
      DialogFilter filter{name->as_string(), {}};
      for (const auto& e : extensions->as_array()) {
        if (e.is_string()) filter.extensions.push_back(e.as_string());
      }
      r.filters.push_back(std::move(filter));
    }
  }
  return r;
}

// Registering under an existing name replaces its entry, so these take the place of the fixed
// answers that the FrontendCalls constructor sets for windowless use.
void add_desktop_operations(FrontendCalls& calls, DesktopHost& host) {
  calls.set_window_operation(
      "plugin:window|is_visible", [&host](const std::string& label, const InvocationBody&, ReplyChannel reply) {
        auto shared = share(std::move(reply));
        host.is_visible(label, [shared](Result<bool> visible) {
          if (visible) shared->resolve_json(*visible ? "true" : "false");
          else shared->reject(visible.error());
        });
      });
  calls.set_window_operation("plugin:window|show", status_operation(host, &DesktopHost::show));
  calls.set_window_operation("plugin:window|hide", status_operation(host, &DesktopHost::hide));
  calls.set_window_operation("plugin:window|set_focus", status_operation(host, &DesktopHost::set_focus));
  calls.set_window_operation("plugin:window|destroy", status_operation(host, &DesktopHost::destroy));
  calls.set_window_operation("plugin:dialog|open", dialog_operation(host, false));
  calls.set_window_operation("plugin:dialog|save", dialog_operation(host, true, calls.save_dialog_paths()));
}

namespace {
constexpr auto kWindowAnswer = std::chrono::seconds(5);
}  // namespace

// The callback shares ownership of the promise because it may run after the wait has timed out and
// this frame is gone. A timeout does not withdraw the request, so the window may still change
// after the error is returned.
Status DesktopWindows::wait(std::string_view label,
                            void (DesktopHost::*op)(std::string, std::function<void(Status)>)) const {
  auto answer = std::make_shared<std::promise<Status>>();
  auto future = answer->get_future();
  (host_.*op)(std::string(label), [answer](Status s) { answer->set_value(std::move(s)); });
  if (future.wait_for(kWindowAnswer) != std::future_status::ready) {
    return err(std::string("the window did not answer"));
  }
  return future.get();
}

bool DesktopWindows::exists(std::string_view label) const {
  auto answer = std::make_shared<std::promise<bool>>();
  auto future = answer->get_future();
  // Only success counts, not the value: a hidden window answers false yet exists, while an unknown
  // label fails. No answer in time also reads as not existing.
  host_.is_visible(std::string(label), [answer](Result<bool> r) { answer->set_value(r.ok()); });
  return future.wait_for(kWindowAnswer) == std::future_status::ready && future.get();
}

Status DesktopWindows::show(std::string_view label) const { return wait(label, &DesktopHost::show); }
Status DesktopWindows::focus(std::string_view label) const { return wait(label, &DesktopHost::set_focus); }
Status DesktopWindows::hide(std::string_view label) const { return wait(label, &DesktopHost::hide); }

}  // namespace tavolyn::shell
