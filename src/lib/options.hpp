#pragma once
// Command-line options of the tavolyn program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::app {

struct Options {
  std::filesystem::path data_dir;      // --data-dir DIR, else the default data folder
  bool serve = false;                  // --serve: browser host instead of a window
  std::optional<std::uint16_t> port;   // --port N (browser host)
  bool help = false;
};

Result<Options> parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace tavolyn::app
