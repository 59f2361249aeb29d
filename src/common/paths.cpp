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

#include "common/log.hpp"

namespace tavolyn {

std::filesystem::path default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "tavolyn";
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home != nullptr ? home : ".";
  return base / ".local" / "share" / "tavolyn";
}

namespace {

// The program's own folders inside the data folder, restricted with all they hold.
constexpr const char* kOwnedFolders[] = {"webview", "stores", "wastage-photos", "backups"};

// Takes group and other permissions off one entry (not through a link).
void restrict_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted = S_ISDIR(st.st_mode) ? (mode & ~static_cast<mode_t>(077)) | S_IRWXU : mode & 0600;
  if (mode == wanted) return;
  if (::chmod(path.c_str(), wanted) != 0) {
    log::get("tavolyn_lib")->warn("Could not make {} owner-only: {}", path.string(), std::strerror(errno));
  }
}

// The files directly in `dir`, and the program's own folders with everything
// in them. Other folders are left alone: a data folder given by hand may be a
// place that holds more than ours.
void restrict_contents(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) restrict_entry(it->path());
  }
  for (const char* name : kOwnedFolders) {
    fs::path folder = dir / name;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) continue;
    restrict_entry(folder);
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && walk != fs::recursive_directory_iterator(); walk.increment(ec)) restrict_entry(walk->path());
  }
}

}  // namespace

Status ensure_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return err("Failed to create data folder " + dir.string() + ": " + ec.message());
  }
  // The folder holds the database, keys and credentials: owner only.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  if (ec) return err("Failed to restrict data folder " + dir.string() + ": " + ec.message());
  restrict_contents(dir);
  return {};
}

void use_owner_only_file_modes() { ::umask(077); }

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
