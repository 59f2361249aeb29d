#pragma once
// The program in its windows (GTK and WebKitGTK). This is a library of its
// own that the program opens only when it shows a window: linked into the
// program, the toolkit's two hundred shared objects and their hundred
// thousand relocations were most of every start, `--serve` and `--version`
// included.

#include <functional>

#include "lib/options.hpp"

namespace tavolyn::shell {
class DesktopHost;
struct ApplicationContext;
}  // namespace tavolyn::shell

namespace tavolyn::app {

// The program in its windows until a window is closed; returns the exit
// code. `on_serving`, when given, runs on the window thread once the start-up
// has handed the windows' calls to the back end (tests look at the windows
// from there). A restart starts `argv` again.
int run_desktop(const Options& options, const shell::ApplicationContext& context, char** argv,
                std::function<void(shell::DesktopHost&)> on_serving = {});

// The name the program looks the library's entry up by.
inline constexpr const char* kWindowEntry = "tavolyn_run_window";
using WindowEntry = int (*)(const Options* options, const shell::ApplicationContext* context, char** argv);

}  // namespace tavolyn::app

// run_desktop without `on_serving`, by a name that dlsym finds.
extern "C" int tavolyn_run_window(const tavolyn::app::Options* options,
                                  const tavolyn::shell::ApplicationContext* context, char** argv);
