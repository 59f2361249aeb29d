#pragma once
// The framework operations that need the desktop's windows: the window
// queries and changes on the calling window, and the native file dialogs.

#include "shell/desktop/desktop_host.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::shell {

// `host` must outlive `calls`' use.
void add_desktop_operations(FrontendCalls& calls, DesktopHost& host);

// The dialog arguments {directory?, multiple?, title?, filters?, defaultPath?};
// members of the wrong type are ignored.
DialogRequest read_dialog_request(const json::Value& args, bool save);

}  // namespace tavolyn::shell
