#include "web_server/http.hpp"

#include "assets/content_coding.hpp"
#include "common/utf8.hpp"

namespace tavolyn::web {

Response text_reply(unsigned status, std::string body) {
  Response res{static_cast<http::status>(status), 11};
  res.set(http::field::content_type, kTextPlain);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response json_reply(unsigned status, std::string body) {
  Response res{static_cast<http::status>(status), 11};
  res.set(http::field::content_type, kApplicationJson);
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

Response api_error_response(const ApiError& e) {
  std::string out = "{\"error\":";
  json::write_string(out, e.error);
  out += ",\"code\":";
  json::write_string(out, e.code);
  if (e.retry_after) {
    out += ",\"retryAfter\":";
    json::write_int(out, *e.retry_after);
  }
  if (e.remaining_attempts) {
    out += ",\"remainingAttempts\":";
    json::write_int(out, *e.remaining_attempts);
  }
  out += '}';
  return json_reply(e.status, std::move(out));
}

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view target_query(std::string_view target) {
  auto q = target.find('?');
  return q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode(std::string_view text, bool plus_is_blank) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plus_is_blank) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  if (first_invalid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) { return decode(text, false); }

std::variant<QueryValues, Response> read_query(const Request& req, std::initializer_list<QueryKey> keys) {
  auto refuse = [](std::string reason) {
    return text_reply(400, "Failed to deserialize query string: " + reason);
  };
  QueryValues values;
  std::string_view query = target_query(std::string_view(req.target().data(), req.target().size()));
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto name = decode(pair.substr(0, eq), true);
    auto value = decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
    if (!name || !value) return refuse("invalid percent-encoding");
    bool known = false;
    for (const auto& k : keys) known = known || k.name == *name;
    if (!known) continue;
    if (values.contains(*name)) return refuse("duplicate field `" + *name + "`");
    values.emplace(std::move(*name), std::move(*value));
  }
  for (const auto& k : keys) {
    if (k.required && !values.contains(k.name)) return refuse("missing field `" + std::string(k.name) + "`");
  }
  return values;
}

Response body_refusal(const json::BodyRejection& rejection) {
  return text_reply(static_cast<unsigned>(rejection.status), rejection.text);
}

namespace {

bool compressible_type(std::string_view type) {
  for (std::string_view kind : {"text/", "application/json", "application/javascript", "image/svg+xml"}) {
    if (type.starts_with(kind)) return true;
  }
  return false;
}

// Quick settings: an answer is compressed on every request, and a board or a
// bundle is read far more often than it changes.
constexpr int kBrotliQuality = 4;
constexpr int kBrotliWindowBits = 20;
constexpr int kGzipLevel = 6;

}  // namespace

void compress_for(const Request& req, Response& res) {
  if (res.find(http::field::content_encoding) != res.end()) return;
  const auto type = res[http::field::content_type];
  if (!compressible_type(std::string_view(type.data(), type.size()))) return;
  const std::size_t size = res.body().size();
  if (size < kCompressFromBytes || size > kCompressUpToBytes) return;
  const auto vary = res[http::field::vary];
  res.set(http::field::vary, vary.empty() ? std::string("accept-encoding")
                                          : std::string(vary.data(), vary.size()) + ", accept-encoding");
  const auto accepted = req[http::field::accept_encoding];
  const auto coding = assets::preferred_coding(std::string_view(accepted.data(), accepted.size()));
  std::string packed;
  switch (coding) {
    case assets::ContentCoding::brotli:
      packed = assets::brotli_encode(res.body(), kBrotliQuality, kBrotliWindowBits);
      break;
    case assets::ContentCoding::gzip: packed = assets::gzip_encode(res.body(), kGzipLevel); break;
    case assets::ContentCoding::identity: return;
  }
  if (packed.empty()) return;
  res.body() = std::move(packed);
  const auto name = assets::coding_name(coding);
  res.set(http::field::content_encoding, boost::beast::string_view(name.data(), name.size()));
  res.prepare_payload();
}

std::optional<std::string_view> first_header(const Request& req, std::string_view name) {
  auto it = req.find(boost::beast::string_view(name.data(), name.size()));
  if (it == req.end()) return std::nullopt;
  return std::string_view(it->value().data(), it->value().size());
}

void set_peer_address(Request& req, std::string_view address) {
  req.erase(kPeerAddressHeader);
  req.set(kPeerAddressHeader, boost::beast::string_view(address.data(), address.size()));
}

std::string peer_address(const Request& req) { return std::string(first_header(req, kPeerAddressHeader).value_or("")); }

}  // namespace tavolyn::web
