// Build step: writes the C++ source of the embedded front end.
//   embed_frontend <front end output folder> <output .cpp>
// A missing folder gives the placeholder page, so the program builds before
// (and without) the front end's own build.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "shell/context/asset_build.hpp"

int main(int argc, char** argv) {
  using namespace tavolyn::shell;
  if (argc != 3) {
    std::cerr << "usage: embed_frontend <dist folder> <output.cpp>\n";
    return 2;
  }
  std::filesystem::path dir = argv[1];
  BuiltAssets built;
  std::error_code ec;
  if (std::filesystem::is_regular_file(dir / "index.html", ec)) {
    auto r = build_assets_from_folder(dir);
    if (!r) {
      std::cerr << r.error() << "\n";
      return 1;
    }
    built = std::move(*r);
  } else {
    built = build_placeholder_assets();
  }
  std::string source = write_embedded_source(built);
  std::filesystem::path out = argv[2];
  std::filesystem::path tmp = out;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << source;
    if (!f) {
      std::cerr << "Failed to write " << tmp << "\n";
      return 1;
    }
  }
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "Failed to write " << out << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
