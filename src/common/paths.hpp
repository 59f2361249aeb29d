#pragma once
// The application data folder: $XDG_DATA_HOME/tavolyn, else ~/.local/share/tavolyn.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn {

std::filesystem::path default_data_dir();

// Creates the folder (and parents) owner-only (0700) when missing. An
// existing folder is made owner-only again, and so are the files directly in
// it and the program's own folders in it ("webview", "stores", ...) with all
// they hold: folders 0700, files without any group or other permission (0600
// at most). An installation made by an older version, or opened up by hand,
// is closed again at the next start. Links are neither followed nor changed;
// other folders are left alone. Fails only when the folder itself cannot be
// made or restricted; an entry that cannot be changed is logged and left.
Status ensure_data_dir(const std::filesystem::path& dir);

// From now on the process creates files and folders for its owner only
// (umask 077): the database and its journal files, the web view's data and
// every other file the hosts write get no group or other permission.
void use_owner_only_file_modes();

// Writes `contents` to `path` readable and writable by the owner only, via a
// temporary file and rename so that a crash never leaves half a file.
Status write_private_file(const std::filesystem::path& path, std::string_view contents);

// The whole content of a file; the error is the operating system's cause.
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace tavolyn
