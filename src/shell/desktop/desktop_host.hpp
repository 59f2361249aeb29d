#pragma once
// The desktop window host: GTK windows with a WebKit web view each, showing
// the embedded front end through the "tavolyn" address scheme. Our own pages
// (and only they) get the bridge: a user script that defines
// window.__TAVOLYN_BRIDGE__ and a script-message handler that answers each
// call. Events reach every window by script evaluation.
//
// Threads: everything GTK happens on the thread that runs run(). Replies and
// events may come from any thread; they are handed to that thread's main
// context. Calls that arrive before the start-up has handed over its target
// wait in order and are delivered once it has.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "shell/context/application_context.hpp"
#include "shell/frontend_call.hpp"

typedef struct _GtkWidget GtkWidget;

namespace tavolyn::shell {

inline constexpr std::string_view kDesktopScheme = "tavolyn";
inline constexpr std::string_view kDesktopOrigin = "tavolyn://localhost";

// Arguments of the file dialogs.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};
struct DialogRequest {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  std::optional<std::string> default_path;
};
// The chosen paths; empty when the user cancelled.
using DialogResult = std::function<void(std::vector<std::string>)>;

// The size a window opens at: its configured size cut to the monitor's work
// area, but never below its minimum. A window that was cut is also opened
// maximised, so that a window manager fits its frame into the work area too.
struct WindowFit {
  int width = 0;
  int height = 0;
  bool maximize = false;
};
WindowFit fit_to_work_area(int width, int height, int min_width, int min_height, int area_width, int area_height);

class DesktopHost {
 public:
  // Initialises GTK; fails when there is no display.
  static Result<std::unique_ptr<DesktopHost>> create(const ApplicationContext& context,
                                                     std::filesystem::path webview_data_dir);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  // Creates every window whose created-at-start flag is set ("main" shown,
  // "kds-expo" hidden), each loading its page.
  Status create_windows();

  // Where calls go once the start-up is done; delivers the calls that waited.
  void set_target(FrontendTarget target);

  // Pushes one event message (JSON text) to every window. Any thread.
  void push_event(std::shared_ptr<const std::string> message);

  // Runs the event loop. `on_ready` runs once the loop has started; when it
  // fails the loop ends and run() returns that error. Returns normally (exit
  // code 0) when a window's close is requested or the last window is gone.
  Status run(std::function<Status()> on_ready);

  // Ends the event loop as a close request would: run() cleans up and
  // returns normally. Any thread.
  void quit();

  // Window operations for the framework layer; any thread. `label` is the
  // window that asks. Unknown labels fail with "Window not found: " + label.
  void is_visible(std::string label, std::function<void(Result<bool>)> done);
  void show(std::string label, std::function<void(Status)> done);
  void hide(std::string label, std::function<void(Status)> done);
  void set_focus(std::string label, std::function<void(Status)> done);
  void destroy(std::string label, std::function<void(Status)> done);
  void open_dialog(std::string label, DialogRequest request, DialogResult done);

  // Looking into a window, for tests and diagnostics; any thread, `done`
  // runs on the window thread. run_in_page runs `function_body` as the body
  // of an async function in the page of window `label` and hands back what it
  // returns (awaited) as text, or the exception's message; snapshot gives a
  // picture of the window's web view as PNG bytes.
  void run_in_page(std::string label, std::string function_body, std::function<void(Result<std::string>)> done);
  void snapshot(std::string label, std::function<void(Result<std::string>)> done);

  // Calls `f` on the window thread (at once when already on it).
  void on_window_thread(std::function<void()> f);

  struct State;

 private:
  explicit DesktopHost(std::unique_ptr<State> state);
  void change_window(std::string label, std::function<void(Status)> done, std::function<void(GtkWidget*)> change,
                     bool answer_first = false);
  std::unique_ptr<State> state_;
};

// The bridge script for a window label.
std::string desktop_bridge_script(std::string_view window_label);

}  // namespace tavolyn::shell
