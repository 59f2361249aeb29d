/*
 * Delivers finished documents to a printer and tests whether one answers. The target's connection
 * type picks the path: a network address is parsed as an IP literal, connected to under a time
 * limit and written over TCP, while anything else is handed to the CUPS functions. Sending and
 * testing share the parser and the connect step, so both accept the same addresses. The retry loop
 * sits above both paths and treats their errors alike. Each network attempt opens and closes its
 * own socket.
 */
#include "printing/driver.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "printing/spooler.hpp"

namespace tavolyn::printing {
namespace {

// Bounds the wait for a connection and, divided down to whole seconds, each blocked send. A value
// under 1000 would make the send limit 0, which the socket layer takes as no limit.
constexpr int kTimeoutMs = 5000;

auto logger() { return log::get("tavolyn_lib::printing::driver"); }

std::string errno_text(int e) { return std::generic_category().message(e); }

AppError printer_error(std::string text) { return AppError::of(AppError::Kind::Printer, std::move(text)); }
AppError connection_error(std::string text) {
  return AppError::of(AppError::Kind::PrinterConnection, std::move(text));
}

// Zeroed room for either address family. The family stored inside picks the socket type, and
// `length` tells connect how much of the storage counts.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

std::optional<std::uint16_t> parse_port(std::string_view s) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow before the range
  // check: "9100" passes, "70000" fails below.
  if (s.empty() || s.size() > 5) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// "a.b.c.d:port" or "[v6]:port"; no names, no scopes.
std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  SocketAddress out;
  if (!text.empty() && text.front() == '[') {
    // An IPv6 host has colons of its own, so the bracket marks its end: in "[::1]:9100" `close` is
    // 4, the host is "::1" and the port starts at 6.
    auto close = text.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    std::string host(text.substr(1, close - 1));
    auto port = parse_port(text.substr(close + 2));
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (!port || inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) != 1) return std::nullopt;
    a6->sin6_family = AF_INET6;
    a6->sin6_port = htons(*port);
    out.length = sizeof(sockaddr_in6);
    return out;
  }
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Copied because inet_pton needs a terminated string. An IPv6 address without brackets also
  // lands here and fails as IPv4.
  std::string host(text.substr(0, colon));
  auto port = parse_port(text.substr(colon + 1));
  auto* a4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (!port || inet_pton(AF_INET, host.c_str(), &a4->sin_addr) != 1) return std::nullopt;
  a4->sin_family = AF_INET;
  a4->sin_port = htons(*port);
  out.length = sizeof(sockaddr_in);
  return out;
}

constexpr const char* kAddressSyntax = "invalid socket address syntax";

// Owns one descriptor and closes it on every return path. Copying is deleted because two owners
// would close the same number twice; a negative descriptor from a failed socket call is held but
// not closed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Connects within 5 s; the errno of the failure, or 0.
int connect_with_timeout(const Socket& s, const SocketAddress& addr) {
  int flags = ::fcntl(s.fd(), F_GETFL, 0);
  // Non-blocking mode makes connect return at once, so that poll can limit the wait instead of the
  // system's own, longer time-out.
  if (flags < 0 || ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr.storage), addr.length) < 0) {
    if (errno != EINPROGRESS) return errno;
    pollfd p{s.fd(), POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    // A refused connection also makes the socket writable, so poll's answer alone does not prove
    // success; the result is in SO_ERROR.
    int so_error = 0;
    socklen_t len = sizeof(so_error);
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &so_error, &len) < 0) return errno;
    if (so_error != 0) return so_error;
  }
  // Back to blocking mode, or a send into a full buffer would fail at once instead of waiting for
  // the send time-out.
  if (::fcntl(s.fd(), F_SETFL, flags) < 0) return errno;
  return 0;
}

// Failures up to the connect are connection errors, later ones printer errors. Success means the
// system took every byte, not that the paper came out.
PrintStatus send_over_tcp(const std::string& address, std::span<const std::uint8_t> document) {
  auto addr = parse_socket_address(address);
  if (!addr) return err(connection_error("Invalid printer address '" + address + "': " + kAddressSyntax));
  Socket s(::socket(addr->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0) return err(connection_error("Failed to connect to " + address + ": " + errno_text(errno)));
  if (int e = connect_with_timeout(s, *addr); e != 0) {
    return err(connection_error("Failed to connect to " + address + ": " + errno_text(e)));
  }
  timeval tv{kTimeoutMs / 1000, 0};
  if (::setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) < 0) {
    return err(printer_error("Failed to set timeout: " + errno_text(errno)));
  }
  std::size_t sent = 0;
  while (sent < document.size()) {
    // Without MSG_NOSIGNAL a printer that closes the connection would raise SIGPIPE and by default
    // end the program; this way it is an ordinary error. One call may take only part of the rest,
    // hence the loop.
    ssize_t n = ::send(s.fd(), document.data() + sent, document.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(printer_error("Failed to send data: " + errno_text(errno)));
    }
    sent += static_cast<std::size_t>(n);
  }
  return Sent{};
}

class SystemPrinters final : public Printers {
 public:
  PrintStatus send(const PrinterConfig& target, std::span<const std::uint8_t> document,
                   std::uint32_t attempts) const override {
    return send_to_printer(target, document, attempts);
  }
  Result<bool, AppError> check_online(const PrinterConfig& target) const override {
    return check_printer_online(target);
  }
  Result<std::vector<PrinterInfo>, AppError> list() const override { return list_printers(); }
};

}  // namespace

PrinterConfig make_printer_target(std::string_view label, std::string_view address, bool is_80mm) {
  PrinterConfig c;
  c.name = std::string(label);
  c.connection_type = address.find(':') != std::string_view::npos ? ConnectionType::network : ConnectionType::usb;
  c.address = std::string(address);
  c.paper_width = is_80mm ? PaperWidth::width80mm : PaperWidth::width58mm;
  c.is_active = true;
  return c;
}

PrintStatus send_to_printer(const PrinterConfig& target, std::span<const std::uint8_t> document,
                            std::uint32_t attempts) {
  std::optional<AppError> last;
  // Each attempt starts again from the document's first byte.
  for (std::uint32_t n = 1; n <= attempts; ++n) {
    PrintStatus sent = target.connection_type == ConnectionType::network
                           ? send_over_tcp(target.address, document)
                           : print_raw_to_spooler(target.address, document);
    if (sent) return Sent{};
    last = std::move(sent).error();
    logger()->warn("Print attempt {} failed: {}. Retrying...", n, last->display());
    // The pause doubles from 100 ms, so three failed attempts sleep 100 + 200 + 400 = 700 ms in
    // all. The cap of 20 keeps the shift within the width of the integer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100) * (1u << std::min(n - 1, 20u)));
  }
  if (!last) return err(printer_error("Print failed after retries"));
  return err(std::move(*last));
}

Result<bool, AppError> check_printer_online(const PrinterConfig& target) {
  if (target.connection_type == ConnectionType::network) {
    auto addr = parse_socket_address(target.address);
    if (!addr) return err(printer_error(std::string("Invalid address: ") + kAddressSyntax));
    Socket s(::socket(addr->storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A socket that cannot be created counts as offline too. No byte is sent to the printer.
    return s.fd() >= 0 && connect_with_timeout(s, *addr) == 0;
  }
  return cups_queue_online(target.address);
}

const Printers& system_printers() {
  // Built on the first call, once even when threads race for it; it has no fields, so sharing it
  // needs no lock.
  static const SystemPrinters printers;
  return printers;
}

}  // namespace tavolyn::printing
