#pragma once
// Logging: one line per event, to standard error, with a level and the module
// path as target ("tavolyn_lib::db"). Loggers are created on first use and
// shared; thread safe.
//
// Every message is written with its control characters escaped, so a text
// that came from outside (a request's path, a header, a command name) can
// neither start a line of its own nor steer the terminal. Servers that log
// outside texts through other channels (their answers, files) use escape_text.
//
// No line is longer than kMaxLogMessageBytes of message, whatever it was
// given: a longer one is cut there and says how much was left out, so that
// no request, however large, writes more than a line's worth to the log.
// A value from outside is cut to a short bound where it is logged (clip),
// so that the line keeps what follows it.

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace tavolyn::log {

// The most of one message a line writes, escaped.
inline constexpr std::size_t kMaxLogMessageBytes = 8 * 1024;
// The most of one outside value (an id, a name) a line shows.
inline constexpr std::size_t kMaxLoggedValueBytes = 96;

// `text` as a line shows a value from outside: whole when it is at most
// `bound` bytes, else its first bytes (never half a UTF-8 character) and
// how many were left out: "abc…(+1900000 bytes)".
std::string clip(std::string_view text, std::size_t bound = kMaxLoggedValueBytes);

// The logger of a module path. Never null.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Applies TAVOLYN_LOG (error, warn, info, debug; default info) to every logger.
void init_from_environment();

// `text` with every control character written as an escape: "\n", "\r" and
// "\t", "\xNN" for the other C0 controls, DEL and bytes that are not UTF-8,
// "\uNNNN" for the C1 controls and the Unicode line and paragraph
// separators. Everything else, the backslash included, stays as it is, so
// escaping twice changes nothing more.
std::string escape_text(std::string_view text);

// The pattern of every log line; "%*" is the escaped message.
inline constexpr const char* kLinePattern = "%Y-%m-%dT%H:%M:%S.%e %^%l%$ %n: %*";

// A formatter for kLinePattern, for sinks of our own (tests capture lines with it).
std::unique_ptr<spdlog::formatter> line_formatter();

}  // namespace tavolyn::log
