#pragma once
// The front end's built files (its dist folder), served read-only. Paths are
// resolved inside the folder only; index.html is served with the bridge
// script tag injected, also for the routes of the single-page application.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavolyn::shell {

struct StaticFile {
  std::string content_type;
  std::string body;
};

class StaticFiles {
 public:
  // `root` may not exist (the front end is not built): every lookup then
  // gives the host's own small page.
  explicit StaticFiles(std::filesystem::path root);

  // The file for a decoded request path ("/", "/assets/app.js", "/orders/12").
  // A path with an extension that names no file gives nothing (404); other
  // paths give index.html. Never reads outside the root.
  std::optional<StaticFile> lookup(std::string_view path) const;

  bool has_front_end() const { return has_index_; }

 private:
  std::filesystem::path root_;
  bool has_index_ = false;
};

std::string_view content_type_for(const std::filesystem::path& file);

}  // namespace tavolyn::shell
