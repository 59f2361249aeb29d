#include "assets/content_coding.hpp"

#include <cstdint>
#include <limits>

#include <brotli/encode.h>
#include <zlib.h>

namespace tavolyn::assets {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The weight of one item's parameters: "q=0", "q=0.0" and the like weigh
// nothing; anything else (no weight given among them) counts.
bool weighs_something(std::string_view params) {
  while (!params.empty()) {
    std::size_t semi = params.find(';');
    std::string_view param = trimmed(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    std::string_view weight = trimmed(param.substr(2));
    return !(weight.starts_with("0") && weight.find_first_not_of("0.") == std::string_view::npos);
  }
  return true;
}

}  // namespace

bool accepts_coding(std::string_view header, std::string_view coding) {
  bool named = false;
  bool any = false;
  while (!header.empty()) {
    std::size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
    std::size_t semi = item.find(';');
    std::string_view name = trimmed(item.substr(0, semi));
    std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
    if (same_letters(name, coding)) {
      named = true;
      if (weighs_something(params)) return true;
    } else if (name == "*") {
      any = weighs_something(params);
    }
  }
  return !named && any;
}

ContentCoding preferred_coding(std::string_view accept_encoding) {
  if (accepts_coding(accept_encoding, "br")) return ContentCoding::brotli;
  if (accepts_coding(accept_encoding, "gzip")) return ContentCoding::gzip;
  return ContentCoding::identity;
}

std::string_view coding_name(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::brotli: return "br";
    case ContentCoding::gzip: return "gzip";
    case ContentCoding::identity: break;
  }
  return "";
}

std::string brotli_encode(std::string_view data, int quality, int window_bits) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, data.size(),
                            reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data())) == BROTLI_FALSE) {
    return {};
  }
  out.resize(size);
  return out;
}

std::string gzip_encode(std::string_view data, int level) {
  if (data.size() > std::numeric_limits<uInt>::max()) return {};
  z_stream stream{};
  // 15 window bits, and 16 more for the gzip header and trailer.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  const std::size_t written = stream.total_out;
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return {};
  out.resize(written);
  return out;
}

}  // namespace tavolyn::assets
