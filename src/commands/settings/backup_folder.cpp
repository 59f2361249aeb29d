#include "commands/settings/backup_folder.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavolyn::settings {
namespace {

Status not_writable(std::string_view folder, const std::error_code& cause) {
  return err("Backup folder is not writable: " + std::string(folder) + " (" + cause.message() + ")");
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

Status check_backup_folder_writable(std::string_view folder) {
  namespace fs = std::filesystem;
  const fs::path dir(std::u8string(folder.begin(), folder.end()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return not_writable(folder, ec);

  const fs::path probe = dir / kBackupProbeFileName;
  std::FILE* out = std::fopen(probe.c_str(), "wb");
  if (out == nullptr) return not_writable(folder, last_error());
  bool written = std::fwrite("test", 1, 4, out) == 4;
  std::error_code write_error = written ? std::error_code{} : last_error();
  if (std::fclose(out) != 0 && written) {
    written = false;
    write_error = last_error();
  }
  if (!written) {
    fs::remove(probe, ec);
    return not_writable(folder, write_error);
  }

  if (std::FILE* in = std::fopen(probe.c_str(), "rb")) {
    char back[4];
    (void)std::fread(back, 1, sizeof back, in);
    std::fclose(in);
  }
  fs::remove(probe, ec);
  return {};
}

}  // namespace tavolyn::settings
