#include "shell/context/asset_build.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tavolyn::shell {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool iequals_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[pos + i]) != word[i]) return false;
  }
  return true;
}

std::size_t ifind(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    if (iequals_at(text, i, word)) return i;
  }
  return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Parses the attributes of a start tag from `pos` (just after the tag name)
// up to its '>'. Returns the position after '>' and whether "src" was seen.
std::pair<std::size_t, bool> scan_start_tag(std::string_view html, std::size_t pos) {
  bool has_src = false;
  while (pos < html.size()) {
    while (pos < html.size() && (is_space(html[pos]) || html[pos] == '/')) ++pos;
    if (pos >= html.size()) break;
    if (html[pos] == '>') return {pos + 1, has_src};
    std::size_t name_start = pos;
    while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/') ++pos;
    std::string name;
    for (std::size_t i = name_start; i < pos; ++i) name.push_back(lower(html[i]));
    if (name == "src") has_src = true;
    while (pos < html.size() && is_space(html[pos])) ++pos;
    if (pos < html.size() && html[pos] == '=') {
      ++pos;
      while (pos < html.size() && is_space(html[pos])) ++pos;
      if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
        char q = html[pos++];
        while (pos < html.size() && html[pos] != q) ++pos;
        if (pos < html.size()) ++pos;
      } else {
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
      }
    }
  }
  return {html.size(), has_src};
}

std::string encode_base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(len));
  return out;
}

Result<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return err("Failed to read " + p.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < html.size()) {
    std::size_t lt = html.find('<', pos);
    if (lt == std::string_view::npos) break;
    if (html.compare(lt, 4, "<!--") == 0) {
      std::size_t end = html.find("-->", lt + 4);
      pos = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (iequals_at(html, lt + 1, "script") &&
        (lt + 7 >= html.size() || is_space(html[lt + 7]) || html[lt + 7] == '>' || html[lt + 7] == '/')) {
      auto [body_start, has_src] = scan_start_tag(html, lt + 7);
      std::size_t close = ifind(html, "</script", body_start);
      std::size_t body_end = close == std::string_view::npos ? html.size() : close;
      if (!has_src) out.emplace_back(html.substr(body_start, body_end - body_start));
      pos = close == std::string_view::npos ? html.size() : close + 8;
      continue;
    }
    pos = lt + 1;
  }
  return out;
}

std::string script_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return "'sha256-" + encode_base64(digest, sizeof digest) + "'";
}

BuiltAssets build_assets(std::vector<std::pair<std::string, std::string>> files) {
  std::sort(files.begin(), files.end());
  BuiltAssets built;
  std::map<std::string, std::size_t> stream_of;  // decoded bytes -> stream
  for (auto& [path, bytes] : files) {
    if (ends_with(path, ".html")) {
      bytes = normalize_newlines(bytes);
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(bytes)) hashes.push_back(script_hash(script));
      if (!hashes.empty()) built.page_script_hashes.emplace_back(path, std::move(hashes));
    }
    if (ends_with(path, ".js")) built.global_script_hashes.push_back(script_hash(bytes));
    auto [it, fresh] = stream_of.emplace(bytes, built.streams.size());
    if (fresh) built.streams.push_back(brotli_encode(bytes));
    built.files.emplace_back(path, it->second);
  }
  return built;
}

Result<BuiltAssets> build_assets_from_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return err("Not a folder: " + dir.string());
  std::vector<std::pair<std::string, std::string>> files;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = std::filesystem::relative(it->path(), dir).generic_string();
    files.emplace_back("/" + rel, TRY(read_file(it->path())));
  }
  if (ec) return err("Failed to walk " + dir.string() + ": " + ec.message());
  return build_assets(std::move(files));
}

BuiltAssets build_placeholder_assets() {
  return build_assets({{"/index.html",
                        "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\" />\n"
                        "<title>Tavolyn</title>\n</head>\n<body style=\"font-family: sans-serif; margin: 3em\">\n"
                        "<h1>Tavolyn</h1>\n<p>This program was built without its front end. Run <code>make build</code>"
                        " (which builds <code>frontend/dist</code>) and start it again.</p>\n</body>\n</html>\n"}});
}

assets::AssetTable to_table(const BuiltAssets& built) {
  assets::AssetTable table;
  std::vector<std::string_view> streams;
  for (const auto& s : built.streams) streams.push_back(table.keep(s));
  for (const auto& [path, index] : built.files) table.add_file(table.keep(path), streams[index]);
  for (const auto& h : built.global_script_hashes) table.add_global_script_hash(table.keep(h));
  for (const auto& [page, hashes] : built.page_script_hashes) {
    auto key = table.keep(page);
    for (const auto& h : hashes) table.add_page_script_hash(key, table.keep(h));
  }
  return table;
}

namespace {

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string write_embedded_source(const BuiltAssets& built) {
  std::ostringstream out;
  out << "// Generated by embed_frontend from the front end's output folder. Do not edit.\n"
      << "#include \"assets/asset_table.hpp\"\n\nnamespace tavolyn::assets {\nnamespace {\n";
  for (std::size_t i = 0; i < built.streams.size(); ++i) {
    out << "const unsigned char kStream" << i << "[] = {";
    const auto& s = built.streams[i];
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (j % 24 == 0) out << "\n";
      out << static_cast<unsigned>(static_cast<unsigned char>(s[j])) << ",";
    }
    out << "};\n";
  }
  out << "\nstd::string_view stream(const unsigned char* data, std::size_t size) {\n"
      << "  return {reinterpret_cast<const char*>(data), size};\n}\n\n"
      << "AssetTable make_table() {\n  AssetTable t;\n";
  for (const auto& [path, index] : built.files) {
    out << "  t.add_file(" << cpp_string(path) << ", stream(kStream" << index << ", sizeof kStream" << index
        << "));\n";
  }
  for (const auto& h : built.global_script_hashes) out << "  t.add_global_script_hash(" << cpp_string(h) << ");\n";
  for (const auto& [page, hashes] : built.page_script_hashes) {
    for (const auto& h : hashes) {
      out << "  t.add_page_script_hash(" << cpp_string(page) << ", " << cpp_string(h) << ");\n";
    }
  }
  out << "  return t;\n}\n\n}  // namespace\n\n"
      << "const AssetTable& embedded_frontend() {\n  static const AssetTable table = make_table();\n  return table;\n}\n\n"
      << "}  // namespace tavolyn::assets\n";
  return out.str();
}

}  // namespace tavolyn::shell
