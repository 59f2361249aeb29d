#pragma once
// The application data folder: $XDG_DATA_HOME/tavolyn, else ~/.local/share/tavolyn.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn {

std::filesystem::path default_data_dir();

// Creates the folder (and parents) with owner-only permissions when missing.
Status ensure_data_dir(const std::filesystem::path& dir);

// Writes `contents` to `path` readable and writable by the owner only, via a
// temporary file and rename so that a crash never leaves half a file.
Status write_private_file(const std::filesystem::path& path, std::string_view contents);

// The whole content of a file; the error is the operating system's cause.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tavolyn
