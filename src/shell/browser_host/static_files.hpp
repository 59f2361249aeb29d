#pragma once
// The front end's built files (its dist folder), served read-only. Paths are
// resolved inside the folder only; index.html is served with the bridge
// script tag injected, also for the routes of the single-page application.
//
// Each file is read once and kept with its Brotli form (for the text types),
// and read again when its size or time changes (a rebuilt front end). The
// page also carries the hashes of every script it may run, for its content
// security policy: the hash of each ".js" file of the folder in path order,
// then those of the page's own inline scripts.
//
// Thread safety: lookup may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "assets/caching.hpp"

namespace tavolyn::shell {

struct StaticFile {
  std::string content_type;
  std::string body;
  std::string brotli;  // the body compressed; empty when not worth it
  assets::Caching caching = assets::Caching::revalidate;
  std::string etag;                         // quoted; empty for the page
  bool is_page = false;
  std::vector<std::string> script_hashes;  // the page only
};

class StaticFiles {
 public:
  // `root` may not exist (the front end is not built): every lookup then
  // gives the host's own small page.
  explicit StaticFiles(std::filesystem::path root);

  // The file for a decoded request path ("/", "/assets/app.js", "/orders/12").
  // A path with an extension that names no file gives nothing (404); other
  // paths give index.html. Never reads outside the root.
  std::shared_ptr<const StaticFile> lookup(std::string_view path) const;

  bool has_front_end() const { return has_index_; }

 private:
  struct Cached {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    std::shared_ptr<const StaticFile> file;
  };
  std::shared_ptr<const StaticFile> load(const std::filesystem::path& file, bool page) const;
  std::shared_ptr<const StaticFile> page() const;

  std::filesystem::path root_;
  bool has_index_ = false;
  mutable std::mutex mutex_;
  mutable std::map<std::filesystem::path, Cached> cache_;  // guarded by mutex_
};

std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace tavolyn::shell
