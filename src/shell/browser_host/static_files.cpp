/*
 * Turns a decoded request path into a file held in memory, with its type, caching rule and
 * optional Brotli form. lookup refuses malformed paths, resolves the rest below root_ and goes on
 * to page or load. load answers from cache_ while the size and time on disk still match, and
 * otherwise reads the file and stores a new entry. Results are shared pointers to const, so a
 * caller may keep one after its entry is replaced. mutex_ covers the map alone.
 */
#include "shell/browser_host/static_files.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "shell/bridge_script.hpp"
#include "shell/context/asset_build.hpp"

namespace tavolyn::shell {
namespace {

constexpr std::string_view kPlaceholderPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavolyn</title></head>"
    "<body><p>Tavolyn's browser host is running. The front end has not been built yet.</p></body></html>";

// Quick enough to compress the whole front end on its first load, and within
// a few per cent of the best ratio.
constexpr int kBrotliQuality = 7;
constexpr std::size_t kSmallestCompressed = 256;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  // An empty file inserts nothing and sets the stream's failbit, but str() still gives an empty
  // string, so the file counts as read.
  buffer << in.rdbuf();
  return buffer.str();
}

// The file `relative` names below `root` once links are resolved, when it
// is a regular file there.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::error_code ec;
  // For a request "//etc/hosts", `relative` is the absolute "/etc/hosts", which replaces root in
  // the join; the prefix test below then refuses it.
  auto canonical = std::filesystem::weakly_canonical(root / relative, ec);
  if (ec) return std::nullopt;
  // Compared part by part, not as text: with root "/srv/dist", "/srv/dist2/a.js" differs at the
  // last root part and is refused. root must already be canonical, as the constructor makes it.
  auto [r, p] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
  if (r != root.end() || !std::filesystem::is_regular_file(canonical, ec)) return std::nullopt;
  return canonical;
}

bool worth_compressing(std::string_view content_type) {
  return content_type.starts_with("text/") || content_type.starts_with("application/json") ||
         content_type.starts_with("image/svg+xml") || content_type.starts_with("application/wasm");
}

// Needs body and content_type filled in first. A body of 255 bytes is left alone, one of 256 is
// tried, and the result is kept only when it is shorter than the body.
void compress(StaticFile& file) {
  if (file.body.size() < kSmallestCompressed || !worth_compressing(file.content_type)) return;
  std::string packed = brotli_encode(file.body, kBrotliQuality);
  if (!packed.empty() && packed.size() < file.body.size()) file.brotli = std::move(packed);
}

// The hash of every ".js" file below `root`, in path order.
std::vector<std::string> script_file_hashes(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> scripts;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".js" && it->is_regular_file(ec)) scripts.push_back(it->path());
  }
  // Directory order is unspecified; sorting gives the same hash list for the same files.
  std::sort(scripts.begin(), scripts.end());
  std::vector<std::string> hashes;
  for (const auto& p : scripts) {
    if (auto bytes = read_file(p)) hashes.push_back(script_hash(*bytes));
  }
  return hashes;
}

// The hashes passed in come first, those of the inline scripts after. The inline ones are taken
// from the body with the bridge already injected, so that they match what is sent.
std::shared_ptr<const StaticFile> make_page(std::string_view html, std::vector<std::string> hashes) {
  auto page = std::make_shared<StaticFile>();
  page->content_type = "text/html; charset=utf-8";
  page->body = inject_bridge_tag(html);
  page->caching = assets::Caching::never;
  page->is_page = true;
  // As the browser reads the page: its inline scripts after the newlines are made plain.
  for (const auto& script : inline_scripts(normalize_newlines(page->body))) hashes.push_back(script_hash(script));
  page->script_hashes = std::move(hashes);
  compress(*page);
  return page;
}

// hex stays set for the second number too: size 255 and a tick count of 4096 give "ff-1000",
// quotes included.
std::string etag_of(std::uintmax_t size, std::filesystem::file_time_type time) {
  std::ostringstream out;
  out << '"' << std::hex << size << '-' << time.time_since_epoch().count() << '"';
  return out.str();
}

}  // namespace

std::string_view content_type_for(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json" || ext == ".map") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff") return "font/woff";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".ttf") return "font/ttf";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".wav") return "audio/wav";
  return "application/octet-stream";
}

StaticFiles::StaticFiles(std::filesystem::path root) {
  std::error_code ec;
  root_ = std::filesystem::weakly_canonical(root, ec);
  has_index_ = !ec && std::filesystem::is_regular_file(root_ / "index.html", ec);
}

std::shared_ptr<const StaticFile> StaticFiles::load(const std::filesystem::path& file, bool page) const {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  // Skipped after a failed size, because a successful call would clear ec and hide the failure.
  auto time = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file, ec);
  if (ec) return nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(file);
    if (it != cache_.end() && it->second.size == size && it->second.time == time) return it->second.file;
  }
  // Read and compressed outside the lock; two first requests may both do it.
  auto body = read_file(file);
  if (!body) return nullptr;
  std::shared_ptr<const StaticFile> loaded;
  if (page) {
    loaded = make_page(*body, script_file_hashes(root_));
  } else {
    auto f = std::make_shared<StaticFile>();
    f->content_type = std::string(content_type_for(file));
    f->body = std::move(*body);
    std::string relative = "/" + file.lexically_relative(root_).generic_string();
    f->caching = assets::has_content_hash(relative) ? assets::Caching::for_good : assets::Caching::revalidate;
    f->etag = etag_of(size, time);
    compress(*f);
    loaded = std::move(f);
  }
  std::lock_guard lock(mutex_);
  // The size and time were taken before the read, so a file changed in the meantime no longer
  // matches its entry and is read again at the next request.
  cache_[file] = Cached{size, time, loaded};
  return loaded;
}

std::shared_ptr<const StaticFile> StaticFiles::page() const {
  if (!has_index_) {
    // Built on first use, once for all instances; the language makes this initialization
    // thread-safe.
    static const std::shared_ptr<const StaticFile> placeholder = make_page(kPlaceholderPage, {});
    return placeholder;
  }
  return load(root_ / "index.html", true);
}

std::shared_ptr<const StaticFile> StaticFiles::lookup(std::string_view path) const {
  // System calls end a path at a nul, so the name checked and the file opened could differ.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos ||
      path.find('\\') != std::string_view::npos) {
    return nullptr;
  }
  std::filesystem::path relative(path.substr(1));
  for (const auto& part : relative) {
    if (part == "..") return nullptr;
  }
  if (relative.empty() || relative == "index.html") return page();
  if (has_index_) {
    // Keyed by the resolved file, so that the spellings of one path share one entry.
    if (auto file = resolve(root_, relative)) return *file == root_ / "index.html" ? page() : load(*file, false);
  }
  // A route of the application ("/orders/12") gets the page; a missing asset does not.
  if (relative.has_extension()) return nullptr;
  return page();
}

}  // namespace tavolyn::shell
