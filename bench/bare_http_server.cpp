// The yardstick of the host benchmark (bench-host.sh): a bare HTTP server on
// 127.0.0.1 with plain sockets and nothing else, answering every request with
// the same small JSON body, so that what the program's own host adds to a
// call (parsing, dispatch, the database, the threads between them) can be told
// from what any loopback server pays for the trip.
//
//   bare_http_server PORT [THREADS]
//
// Each thread has a listening socket of its own on the port (SO_REUSEPORT)
// and an epoll loop; requests are read up to the end of their header and as
// much body as Content-Length names, and connections are kept alive. Runs
// until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::string_view kAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 24\r\n\r\n{\"setupCompleted\":false}";

struct Connection {
  std::string in;
};

// The length of the first whole request in `in`, or 0 while it is incomplete.
std::size_t whole_request(const std::string& in) {
  std::size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  std::size_t body = 0;
  std::string_view head(in.data(), end);
  for (std::size_t at = 0; at < head.size();) {
    std::size_t eol = head.find("\r\n", at);
    std::string_view line = head.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at);
    if (line.size() > 15 && strncasecmp(line.data(), "content-length:", 15) == 0) {
      body = std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10);
    }
    if (eol == std::string_view::npos) break;
    at = eol + 2;
  }
  std::size_t total = end + 4 + body;
  return in.size() >= total ? total : 0;
}

int listen_on(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0) {
    std::perror("bare_http_server: bind/listen");
    std::exit(1);
  }
  return fd;
}

void serve(int port) {
  int listener = listen_on(port);
  int ep = epoll_create1(0);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  std::unordered_map<int, Connection> open;
  std::vector<epoll_event> ready(256);
  char buf[16384];
  for (;;) {
    int n = epoll_wait(ep, ready.data(), static_cast<int>(ready.size()), -1);
    for (int i = 0; i < n; ++i) {
      int fd = ready[i].data.fd;
      if (fd == listener) {
        for (;;) {
          int c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
          if (c < 0) break;
          int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          epoll_event cev{};
          cev.events = EPOLLIN;
          cev.data.fd = c;
          epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
          open[c];
        }
        continue;
      }
      Connection& conn = open[fd];
      bool closed = false;
      for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
          conn.in.append(buf, static_cast<std::size_t>(got));
          continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
        break;
      }
      std::string out;
      while (std::size_t length = whole_request(conn.in)) {
        conn.in.erase(0, length);
        out += kAnswer;
      }
      if (!out.empty() && write(fd, out.data(), out.size()) < 0) closed = true;
      if (closed) {
        epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        open.erase(fd);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_http_server PORT [THREADS]\n");
    return 2;
  }
  int port = std::atoi(argv[1]);
  int threads = argc > 2 ? std::atoi(argv[2]) : 1;
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(serve, port);
  serve(port);
}
