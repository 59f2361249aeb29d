#pragma once
// Helpers of the printer tests: a readable form of ESC/POS bytes, a log
// capture for one target, a loopback TCP listener that keeps what each
// connection sent, and a time zone set for a test's life.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <spdlog/sinks/base_sink.h>

#include "common/log.hpp"
#include "testing/log_capture.hpp"
#include "printing/escpos.hpp"
#include "testing/time_zone.hpp"
#include "testing/ports.hpp"

namespace tavolyn::printing::testing {

// 2025-03-05 08:37:00 UTC, 14:07 in Kolkata: the moment the printed layouts
// are drawn at.
inline const auto kAt = std::chrono::system_clock::from_time_t(1741163820);

// n spaces, as a layout pads its columns.
inline std::string sp(std::size_t n) { return std::string(n, ' '); }


// The document with its control sequences as tokens: {INIT} for the 12 bytes
// every document starts with, {B1}/{B0} bold, {A0}/{A1} alignment, {M00},
// {M10}, {M30} print mode, {CUT} for GS V 66 3; LF stays a line break and
// every other byte below 0x20 shows as {xx}; a byte from 0x80 up as the
// character the printer's code page (PC437) shows for it.
inline std::string render(const Document& doc) {
  static const Document init = EscPosBuilder(0).bytes();
  std::string out;
  std::size_t i = 0;
  if (doc.size() >= init.size() && std::equal(init.begin(), init.end(), doc.begin())) {
    out += "{INIT}";
    i = init.size();
  }
  auto hex = [](unsigned v) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[v >> 4], digits[v & 15]};
  };
  while (i < doc.size()) {
    std::uint8_t b = doc[i];
    if (b == 0x1B && i + 2 < doc.size() && (doc[i + 1] == 0x45 || doc[i + 1] == 0x61 || doc[i + 1] == 0x21)) {
      char kind = doc[i + 1] == 0x45 ? 'B' : doc[i + 1] == 0x61 ? 'A' : 'M';
      out += std::string("{") + kind + (kind == 'M' ? hex(doc[i + 2]) : std::to_string(doc[i + 2])) + "}";
      i += 3;
    } else if (b == 0x1D && i + 3 < doc.size() && doc[i + 1] == 0x56 && doc[i + 2] == 0x42 && doc[i + 3] == 0x03) {
      out += "{CUT}";
      i += 4;
    } else if (b < 0x20 && b != 0x0A) {
      out += "{" + hex(b) + "}";
      ++i;
    } else {
      out += decode_pc437(std::string(1, static_cast<char>(b)));
      ++i;
    }
  }
  return out;
}

// The amount at the end of a printed line, with its sign ("-Rs.52.50" is
// -52.50); none when the line ends in no amount.
inline std::optional<double> amount_at_end(const std::string& line) {
  const auto at = line.rfind("Rs.");
  if (at == std::string::npos) return std::nullopt;
  std::string digits;
  for (char c : line.substr(at + 3)) {
    if (c != ',') digits += c;
  }
  const double value = std::stod(digits);
  return at > 0 && line[at - 1] == '-' ? -value : value;
}

// What the lines that are no part of another (not indented) add up to by
// their signs.
inline double signed_sum(const std::vector<std::string>& lines) {
  double sum = 0;
  for (const auto& line : lines) {
    if (!line.empty() && line[0] != ' ') sum += amount_at_end(line).value_or(0);
  }
  return sum;
}

// The lines a printer shows for a document: its control sequences left out
// (the opening bytes, bold, alignment, print mode, a raster image, the cut),
// each byte as PC437 shows it. The feed before the cut gives no lines.
inline std::vector<std::string> paper_lines(const Document& doc) {
  static const Document init = EscPosBuilder(0).bytes();
  std::string text;
  std::size_t i = doc.size() >= init.size() && std::equal(init.begin(), init.end(), doc.begin()) ? init.size() : 0;
  while (i < doc.size()) {
    const std::uint8_t b = doc[i];
    if (b == 0x1B && i + 2 < doc.size()) {
      i += 3;
    } else if (b == 0x1D && i + 3 < doc.size() && doc[i + 1] == 0x56) {
      i += 4;
    } else if (b == 0x1D && i + 7 < doc.size() && doc[i + 1] == 0x76) {
      const std::size_t row = doc[i + 4] + 256u * doc[i + 5];
      const std::size_t rows = doc[i + 6] + 256u * doc[i + 7];
      i += 8 + row * rows;
    } else {
      text += static_cast<char>(b);
      ++i;
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> lines;
  std::istringstream in(decode_pc437(text));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of a preview's section: after the line `heading`, up to the
// next rule or the next line that starts with `until` (the closing line,
// left out).
inline std::vector<std::string> section(const std::string& preview, const std::string& heading,
                                        const std::string& until = "") {
  const auto lines = split_lines(preview);
  auto from = std::find(lines.begin(), lines.end(), heading);
  if (from == lines.end()) return {};
  auto to = std::find_if(from + 1, lines.end(), [&](const std::string& l) {
    const bool rule = !l.empty() && l.find_first_not_of('-') == std::string::npos;
    return rule || (!until.empty() && l.rfind(until, 0) == 0);
  });
  return std::vector<std::string>(from + 1, to);
}

// A section as a reader adds it up by hand: the signed lines after the line
// `heading` (those no part of another, up to the line that starts with
// `closing`) and the amount of that closing line; NaN for a closing line
// that is missing or ends in no amount.
struct SectionSum {
  double lines = 0;
  double closing = 0;
};
inline SectionSum adds_up(const std::string& preview, const std::string& heading, const std::string& closing) {
  const auto lines = split_lines(preview);
  auto from = std::find(lines.begin(), lines.end(), heading);
  auto at = std::find_if(from, lines.end(), [&](const std::string& l) { return l.rfind(closing, 0) == 0; });
  const double close = at == lines.end() ? std::nan("") : amount_at_end(*at).value_or(std::nan(""));
  return {signed_sum(section(preview, heading, closing)), close};
}

// The first line of a preview that starts with `start`; empty when none does.
inline std::string line_starting(const std::string& preview, const std::string& start) {
  for (const auto& l : split_lines(preview)) {
    if (l.rfind(start, 0) == 0) return l;
  }
  return "";
}

// Lines as a reader compares a ticket with its preview, whose widths differ:
// runs of spaces as one, none at the ends, empty lines left out, a rule of
// '=' or '-' as that character once.
inline std::vector<std::string> reading_of(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string squeezed;
    for (char c : line) {
      if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
      squeezed += c;
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (squeezed.empty()) continue;
    if (squeezed.find_first_not_of('=') == std::string::npos) squeezed = "=";
    if (squeezed.find_first_not_of('-') == std::string::npos) squeezed = "-";
    out.push_back(std::move(squeezed));
  }
  return out;
}

inline std::string as_text(const Document& doc) { return std::string(doc.begin(), doc.end()); }

// Keeps the lines ("level message") that one log target writes while alive.
using tavolyn::testing::KeepingSink;
using LogCapture = tavolyn::testing::LogCapture;

// A TCP listener on 127.0.0.1 that reads each connection to its end and
// keeps the bytes, one entry per connection.
class LoopbackPrinter {
 public:
  LoopbackPrinter() : acceptor_(io_, {boost::asio::ip::address_v4::loopback(), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackPrinter() {
    stopping_ = true;
    boost::system::error_code ignored;
    // Wakes the blocking accept with a connection of our own.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket poke(io);
    poke.connect({boost::asio::ip::address_v4::loopback(), port()}, ignored);
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

  // Waits for `n` finished connections.
  std::vector<std::string> jobs(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, tavolyn::testing::kPatience, [&] { return jobs_.size() >= n; });
    return jobs_;
  }

 private:
  void serve() {
    for (;;) {
      boost::asio::ip::tcp::socket s(io_);
      boost::system::error_code ec;
      acceptor_.accept(s, ec);
      if (stopping_) return;
      if (ec) continue;
      std::string data;
      char buf[4096];
      for (;;) {
        std::size_t n = s.read_some(boost::asio::buffer(buf), ec);
        data.append(buf, n);
        if (ec) break;
      }
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(data));
      changed_.notify_all();
    }
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> jobs_;
};

// A port on 127.0.0.1 that nothing listens on (taken and let go at once).
inline std::uint16_t closed_port() { return tavolyn::testing::unused_port(); }

// Sets TZ for the life of the object.
using tavolyn::testing::ZoneFor;

}  // namespace tavolyn::printing::testing
