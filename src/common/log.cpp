#include "common/log.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace tavolyn::log {
namespace {

std::mutex g_mutex;

spdlog::level::level_enum configured_level() {
  const char* v = std::getenv("TAVOLYN_LOG");
  if (v == nullptr) return spdlog::level::info;
  return spdlog::level::from_str(v);
}

template <class Out>
void append_hex_escape(Out& out, const char* prefix, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char* p = prefix; *p != '\0'; ++p) out.push_back(*p);
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// The length of the well-formed UTF-8 sequence at the start of `s` and its
// code point, or 0 when the first byte does not start one.
std::size_t utf8_sequence(std::string_view s, char32_t& code) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  std::size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 0;
  if (len == 0 || s.size() < len) return 0;
  code = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  bool overlong = (len == 3 && code < 0x800) || (len == 4 && code < 0x10000);
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (overlong || surrogate || code > 0x10FFFF) return 0;
  return len;
}

template <class Out>
void append_escaped(Out& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '\n': out.push_back('\\'); out.push_back('n'); break;
        case '\r': out.push_back('\\'); out.push_back('r'); break;
        case '\t': out.push_back('\\'); out.push_back('t'); break;
        default:
          if (c < 0x20 || c == 0x7F) append_hex_escape(out, "\\x", c, 2);
          else out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t len = utf8_sequence(text.substr(i), code);
    if (len == 0) {
      append_hex_escape(out, "\\x", c, 2);
      ++i;
    } else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
      append_hex_escape(out, "\\u", static_cast<unsigned>(code), 4);
      i += len;
    } else {
      for (std::size_t k = 0; k < len; ++k) out.push_back(text[i + k]);
      i += len;
    }
  }
}

// The "%*" flag: the message with its control characters escaped.
class EscapedMessage final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    append_escaped(dest, std::string_view(msg.payload.data(), msg.payload.size()));
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessage>(); }
};

spdlog::sink_ptr shared_sink() {
  static spdlog::sink_ptr sink = [] {
    auto s = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    s->set_formatter(line_formatter());
    return s;
  }();
  return sink;
}

}  // namespace

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::unique_ptr<spdlog::formatter> line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  formatter->add_flag<EscapedMessage>('*').set_pattern(kLinePattern);
  return formatter;
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  std::string name(target);
  std::lock_guard lock(g_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, shared_sink());
  logger->set_level(configured_level());
  spdlog::register_logger(logger);
  return logger;
}

void init_from_environment() {
  std::lock_guard lock(g_mutex);
  spdlog::set_level(configured_level());
}

}  // namespace tavolyn::log
