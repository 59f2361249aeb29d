#include "common/log.hpp"
#include "common/log_tap.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace tavolyn::log {
namespace {

std::mutex g_mutex;

// The taps of one logger: its second sink, fixed for the logger's life.
// base_sink's lock is held while a line goes out, so adding or dropping a
// tap waits for every line in flight.
class TapSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void add(spdlog::sink_ptr sink) {
    std::lock_guard lock(mutex_);
    taps_.push_back(std::move(sink));
  }
  void remove(const spdlog::sink_ptr& sink) {
    std::lock_guard lock(mutex_);
    if (auto at = std::find(taps_.begin(), taps_.end(), sink); at != taps_.end()) taps_.erase(at);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    for (auto& tap : taps_) {
      if (tap->should_log(msg.level)) tap->log(msg);
    }
  }
  void flush_() override {
    for (auto& tap : taps_) tap->flush();
  }
  // The taps format their own lines.
  void set_pattern_(const std::string&) override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

 private:
  std::vector<spdlog::sink_ptr> taps_;
};

struct Entry {
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<TapSink> taps;
};

// Never destroyed: threads that outlive main's objects (or a test's) may
// still log on the way out, and static destruction would free the loggers
// under them.
std::map<std::string, Entry, std::less<>>& loggers() {
  static auto* all = new std::map<std::string, Entry, std::less<>>();
  return *all;
}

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

// Appends `text` escaped, stopping before the first character whose escape
// would take the output past `limit` bytes; how many bytes of `text` it wrote.
template <class Out>
std::size_t append_escaped(Out& out, std::string_view text, std::size_t limit = static_cast<std::size_t>(-1)) {
  std::size_t written = 0;
  const auto room = [&](std::size_t n) {
    if (written + n > limit) return false;
    written += n;
    return true;
  };
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool plain = c >= 0x20 && c != 0x7F;
      const bool named = c == '\n' || c == '\r' || c == '\t';
      if (!room(plain ? 1 : named ? 2 : 4)) return i;
      switch (c) {
        case '\n': out.push_back('\\'); out.push_back('n'); break;
        case '\r': out.push_back('\\'); out.push_back('r'); break;
        case '\t': out.push_back('\\'); out.push_back('t'); break;
        default:
          if (!plain) append_hex_escape(out, "\\x", c, 2);
          else out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t len = utf8_sequence(text.substr(i), code);
    if (len == 0) {
      if (!room(4)) return i;
      append_hex_escape(out, "\\x", c, 2);
      ++i;
    } else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029) {
      if (!room(6)) return i;
      append_hex_escape(out, "\\u", static_cast<unsigned>(code), 4);
      i += len;
    } else {
      if (!room(len)) return i;
      for (std::size_t k = 0; k < len; ++k) out.push_back(text[i + k]);
      i += len;
    }
  }
  return i;
}

// Where a text of `text` may be cut at `bound` bytes or before, never inside
// a UTF-8 character.
std::size_t cut_point(std::string_view text, std::size_t bound) {
  if (text.size() <= bound) return text.size();
  std::size_t at = bound;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The "%*" flag: the message with its control characters escaped, at most
// kMaxLogMessageBytes of it, and how much was left out.
class EscapedMessage final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    const std::size_t kept = append_escaped(dest, text, kMaxLogMessageBytes);
    if (kept < text.size()) {
      const std::string mark = "\u2026(+" + std::to_string(text.size() - kept) + " bytes)";
      dest.append(mark.data(), mark.data() + mark.size());
    }
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessage>(); }
};

spdlog::sink_ptr shared_sink() {
  static auto* sink = [] {
    auto s = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    s->set_formatter(line_formatter());
    return new spdlog::sink_ptr(std::move(s));
  }();
  return *sink;
}

// Under g_mutex.
Entry& entry(std::string_view target) {
  auto& all = loggers();
  if (auto found = all.find(target); found != all.end()) return found->second;
  auto taps = std::make_shared<TapSink>();
  spdlog::sinks_init_list sinks{shared_sink(), taps};
  auto logger = std::make_shared<spdlog::logger>(std::string(target), sinks);
  logger->set_level(configured_level());
  return all.emplace(std::string(target), Entry{std::move(logger), std::move(taps)}).first->second;
}

}  // namespace

std::string clip(std::string_view text, std::size_t bound) {
  const std::size_t kept = cut_point(text, bound);
  if (kept == text.size()) return std::string(text);
  return std::string(text.substr(0, kept)) + "\u2026(+" + std::to_string(text.size() - kept) + " bytes)";
}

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
  std::lock_guard lock(g_mutex);
  return entry(target).logger;
}

void init_from_environment() {
  std::lock_guard lock(g_mutex);
  auto level = configured_level();
  for (auto& [name, e] : loggers()) e.logger->set_level(level);
}

Tap::Tap(std::string_view target, spdlog::sink_ptr sink) : sink_(std::move(sink)) {
  std::shared_ptr<TapSink> taps;
  {
    std::lock_guard lock(g_mutex);
    auto& e = entry(target);
    logger_ = e.logger;
    taps = e.taps;
  }
  taps->add(sink_);
}

Tap::~Tap() {
  std::shared_ptr<TapSink> taps;
  {
    std::lock_guard lock(g_mutex);
    taps = entry(logger_->name()).taps;
  }
  taps->remove(sink_);
}

}  // namespace tavolyn::log
