#include "common/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tavolyn {

std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "tavolyn";
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr ? home : ".";
  return base / ".local" / "share" / "tavolyn";
}

Status ensure_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  std::filesystem::create_directories(dir, ec);
  if (ec) return err("Failed to create data folder " + dir.string() + ": " + ec.message());
  // The folder holds the database, keys and credentials: owner only.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  if (ec) return err("Failed to restrict data folder " + dir.string() + ": " + ec.message());
  return {};
}

Status write_private_file(const std::filesystem::path& path, std::string_view contents) {
  std::string tmp = path.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return err("Failed to create " + tmp + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // an existing file keeps its mode through O_CREAT
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string cause = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return err("Failed to write " + tmp + ": " + cause);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string cause = std::strerror(errno);
    ::unlink(tmp.c_str());
    return err("Failed to write " + tmp + ": " + cause);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string cause = std::strerror(errno);
    ::unlink(tmp.c_str());
    return err("Failed to replace " + path.string() + ": " + cause);
  }
  return {};
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return err(std::string(std::strerror(errno)));
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return err(std::string("read error"));
  return buf.str();
}

}  // namespace tavolyn
