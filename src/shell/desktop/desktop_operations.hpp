#pragma once
// The framework operations that need the desktop's windows: the window
// queries and changes on the calling window, and the native file dialogs.

#include "commands/kit/context.hpp"
#include "shell/desktop/desktop_host.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::shell {

// The desktop's windows as commands move them (the expo window). Each call
// waits for the window thread, at most a few seconds (a loop that has ended
// answers nothing). `host` must outlive it.
class DesktopWindows final : public commands::WindowControl {
 public:
  explicit DesktopWindows(DesktopHost& host) : host_(host) {}
  bool exists(std::string_view label) const override;
  Status show(std::string_view label) const override;
  Status focus(std::string_view label) const override;
  Status hide(std::string_view label) const override;

 private:
  Status wait(std::string_view label, void (DesktopHost::*op)(std::string, std::function<void(Status)>)) const;
  DesktopHost& host_;
};

// `host` must outlive `calls`' use.
void add_desktop_operations(FrontendCalls& calls, DesktopHost& host);

// The dialog arguments {directory?, multiple?, title?, filters?, defaultPath?};
// members of the wrong type are ignored.
DialogRequest read_dialog_request(const json::Value& args, bool save);

}  // namespace tavolyn::shell
