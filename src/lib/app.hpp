#pragma once
// The program's entry: parses the options and runs the start-up.

namespace tavolyn::app {

int run_main(int argc, char** argv);

}  // namespace tavolyn::app
