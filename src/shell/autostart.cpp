/*
 * Writes, checks and removes the desktop entry that makes the session start this program at login.
 * The entry on disk is the only on/off state: is_enabled reads it anew at each call, so changes
 * made by other means show too.
 */
#include "shell/autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/paths.hpp"

namespace tavolyn::shell {

Autostart::Autostart(std::filesystem::path entry, std::filesystem::path program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

std::filesystem::path Autostart::default_entry_path() {
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is passed over, as the XDG rules ask, and HOME is tried next. With
  // neither, the entry lands in .config under the working directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::filesystem::path(home) / ".config";
  } else {
    config = ".config";
  }
  return config / "autostart" / "tavolyn.desktop";
}

Autostart Autostart::for_current_user() {
  std::error_code ec;
  // The link gives the running binary's path; if it cannot be read, the bare name is left to be
  // found on the session's PATH.
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) program = "tavolyn";
  return Autostart(default_entry_path(), program);
}

std::string desktop_exec_value(std::string_view program) {
  // Inside double quotes the characters " ` $ \ take a backslash; a field
  // code character % is written twice wherever it appears.
  std::string out = "\"";
  // For example /opt/a$b/50% becomes "/opt/a\$b/50%%".
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

Result<bool> Autostart::is_enabled() const {
  std::error_code ec;
  if (!std::filesystem::exists(entry_, ec)) {
    // A missing file leaves ec clear, so an error here means the check itself failed.
    if (ec) return err("Failed to read autostart entry: " + ec.message());
    return false;
  }
  std::ifstream in(entry_);
  if (!in) return err("Failed to read autostart entry: " + entry_.string());
  for (std::string line; std::getline(in, line);) {
    if (line == "Hidden=true") return false;
  }
  return true;
}

Status Autostart::enable() const {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) return err("Failed to create autostart folder: " + ec.message());
  std::ostringstream entry;
  // No Hidden line is written, so is_enabled then finds the entry on.
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=Tavolyn\n"
        << "Comment=Start Tavolyn at login\n"
        << "Exec=" << desktop_exec_value(program_.string()) << "\n"
        << "StartupNotify=false\n"
        << "Terminal=false\n";
  auto written = write_private_file(entry_, entry.str());
  if (!written) return err("Failed to write autostart entry: " + written.error());
  return {};
}

Status Autostart::disable() const {
  std::error_code ec;
  std::filesystem::remove(entry_, ec);
  if (ec) return err("Failed to remove autostart entry: " + ec.message());
  return {};
}

}  // namespace tavolyn::shell
