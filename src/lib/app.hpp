#pragma once
// The program's entry: parses the options and runs the start-up in one of
// the two hosts, the desktop window or the browser host (lib/serve.hpp).

namespace tavolyn::app {

// The window host (lib/window.hpp) is loaded only when the program opens a
// window: started with --serve, --version or --help it never loads GTK.
int run_main(int argc, char** argv);

}  // namespace tavolyn::app
