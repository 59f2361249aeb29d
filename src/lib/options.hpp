#pragma once
// Command-line options of the tavolyn program, and the text of --help.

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
  bool help = false;                   // --help, -h: print usage_text() and end
  bool version = false;                // --version: print version_text() and end
};

// Errors: "Missing value for --data-dir", "Missing value for --port",
// "Invalid port: " + value, "Unknown option: " + option.
Result<Options> parse_options(const std::vector<std::string>& args);

// The options, their defaults and the environment variables the program reads.
std::string usage_text();

// "Tavolyn " + the product's version, and a line feed.
std::string version_text();

}  // namespace tavolyn::app
