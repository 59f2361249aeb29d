#pragma once
// The program's entry: parses the options and runs the start-up in one of
// the two hosts, the desktop window or the browser host (lib/serve.hpp).

#include <functional>

#include "lib/options.hpp"

namespace tavolyn::shell {
class DesktopHost;
struct ApplicationContext;
}  // namespace tavolyn::shell

namespace tavolyn::app {

int run_main(int argc, char** argv);

// The program in its windows until a window is closed; returns the exit
// code. `on_serving`, when given, runs on the window thread once the start-up
// has handed the windows' calls to the back end (tests look at the windows
// from there). A restart starts `argv` again.
int run_desktop(const Options& options, const shell::ApplicationContext& context, char** argv,
                std::function<void(shell::DesktopHost&)> on_serving = {});

}  // namespace tavolyn::app
