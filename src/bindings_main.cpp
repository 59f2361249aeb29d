// Writes the front end's command types (frontend/src/lib/bindings.ts) to the
// file named by the one argument, or to standard output.
#include <fstream>
#include <iostream>

#include "commands/dispatch/typescript.hpp"

int main(int argc, char** argv) {
  auto text = tavolyn::commands::typescript_bindings();
  if (!text) {
    std::cerr << text.error() << "\n";
    return 1;
  }
  if (argc < 2) {
    std::cout << *text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *text;
  return out.good() ? 0 : 1;
}
