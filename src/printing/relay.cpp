#include "printing/relay.hpp"

#include <array>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "common/log.hpp"

namespace tavolyn::printing {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kChunk = 8192;
constexpr auto kLoopEndWait = std::chrono::seconds(5);

auto logger() { return log::get("tavolyn_lib::printing::relay"); }

std::string peer_text(const tcp::endpoint& e) {
  if (e.address().is_v6()) return "[" + e.address().to_string() + "]:" + std::to_string(e.port());
  return e.address().to_string() + ":" + std::to_string(e.port());
}

}  // namespace

bool is_relay_peer_allowed(const asio::ip::address& peer) {
  asio::ip::address_v4 v4;
  if (peer.is_v6()) {
    auto v6 = peer.to_v6();
    if (v6.is_loopback()) return true;
    if (!v6.is_v4_mapped()) return false;
    v4 = asio::ip::make_address_v4(asio::ip::v4_mapped, v6);
  } else {
    v4 = peer.to_v4();
  }
  auto b = v4.to_bytes();
  return b[0] == 127 || b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
}

// ---- runtime ----

struct RelayRuntime::Impl {
  explicit Impl(RelayOptions o) : options(std::move(o)) {
    network = std::thread([this] { io.run(); });
  }
  ~Impl() {
    work.reset();
    io.stop();
    network.join();
    prints.stop();
    prints.join();
  }

  RelayOptions options;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::thread network;
  // One thread: jobs print one at a time, in the order they were handed over.
  asio::thread_pool prints{1};
};

RelayRuntime::RelayRuntime(RelayOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
RelayRuntime::~RelayRuntime() = default;

// ---- one server ----

struct PrintRelayServer::State : std::enable_shared_from_this<State> {
  State(RelayRuntime::Impl& rt, std::uint16_t p, std::string name) : runtime(rt), port(p), printer(std::move(name)) {}

  RelayRuntime::Impl& runtime;
  const std::uint16_t port;
  const std::string printer;

  mutable std::mutex running_mutex;
  bool running = false;  // guarded by running_mutex
  // Set when the accept loop of the latest start has ended; guarded by running_mutex.
  std::shared_ptr<std::promise<void>> loop_ended;

  mutable std::mutex stats_mutex;
  RelayStats stats;  // guarded by stats_mutex

  // Touched only on the network thread once the loop runs.
  std::optional<tcp::acceptor> acceptor;
  std::optional<asio::steady_timer> pause;

  bool is_running() const {
    std::lock_guard lock(running_mutex);
    return running;
  }

  void accept();
  void on_accept(const boost::system::error_code& ec, tcp::socket socket);
  void end_loop();
  void finish_job(const std::string& peer, std::size_t bytes, const std::optional<std::string>& failure);
};

namespace {

// One connection: reads the whole document, then hands it to the print
// thread, then closes and counts.
class RelayJob : public std::enable_shared_from_this<RelayJob> {
 public:
  RelayJob(std::shared_ptr<PrintRelayServer::State> state, tcp::socket socket, std::string peer)
      : state_(std::move(state)), stream_(std::move(socket)), peer_(std::move(peer)) {
    job_.reserve(kChunk);
  }

  void read() {
    stream_.expires_after(state_->runtime.options.read_timeout);
    stream_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->on_read(ec, n);
    });
  }

 private:
  void on_read(beast::error_code ec, std::size_t n) {
    job_.insert(job_.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(n));
    if (job_.size() > kRelayMaxJobBytes) {
      return fail("Print job exceeds maximum size (" + std::to_string(kRelayMaxJobBytes) + " bytes)");
    }
    if (ec == beast::error::timeout) {
      if (job_.empty()) return fail("Read timeout with no data received");
      return print();
    }
    if (ec == asio::error::eof) {
      if (job_.empty()) return fail("Empty print job received");
      return print();
    }
    if (ec) return fail("Read error: " + ec.message());
    read();
  }

  void print() {
    stream_.expires_never();
    asio::post(state_->runtime.prints, [self = shared_from_this()] {
      std::optional<std::string> failure;
      try {
        auto printed = self->state_->runtime.options.print(self->state_->printer, self->job_);
        if (!printed) failure = "USB print error: " + printed.error().display();
      } catch (const std::exception& e) {
        failure = std::string("Spawn blocking error: ") + e.what();
      }
      asio::post(self->state_->runtime.io, [self, failure] { self->finish(failure); });
    });
  }

  void fail(std::string text) { finish(std::move(text)); }

  void finish(const std::optional<std::string>& failure) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
    state_->finish_job(peer_, job_.size(), failure);
  }

  std::shared_ptr<PrintRelayServer::State> state_;
  beast::tcp_stream stream_;
  std::string peer_;
  std::array<std::uint8_t, kChunk> chunk_{};
  std::vector<std::uint8_t> job_;
};

}  // namespace

void PrintRelayServer::State::accept() {
  acceptor->async_accept([self = shared_from_this()](const boost::system::error_code& ec, tcp::socket socket) {
    self->on_accept(ec, std::move(socket));
  });
}

void PrintRelayServer::State::on_accept(const boost::system::error_code& ec, tcp::socket socket) {
  if (!is_running() || ec == asio::error::operation_aborted) {
    logger()->info("Print relay server shutting down");
    boost::system::error_code ignored;
    socket.close(ignored);  // accepted in the very moment of the stop: closed unread
    return end_loop();
  }
  if (ec) {
    logger()->warn("Print relay accept error: {}", ec.message());
    // A failing accept (out of descriptors, say) fails again at once: pause
    // briefly instead of spinning.
    pause.emplace(runtime.io, std::chrono::milliseconds(100));
    pause->async_wait([self = shared_from_this()](const boost::system::error_code&) {
      if (!self->is_running()) {
        logger()->info("Print relay server shutting down");
        return self->end_loop();
      }
      self->accept();
    });
    return;
  }
  boost::system::error_code peer_ec;
  tcp::endpoint peer = socket.remote_endpoint(peer_ec);
  if (peer_ec) {
    socket.close(peer_ec);
    return accept();
  }
  if (!runtime.options.peer_allowed(peer.address())) {
    logger()->warn("Print relay: refused connection from {} (not on this machine or the local network)",
                   peer_text(peer));
    boost::system::error_code ignored;
    socket.close(ignored);
    return accept();
  }
  std::string who = peer_text(peer);
  logger()->info("Print relay: connection from {}", who);
  {
    std::lock_guard lock(stats_mutex);
    ++stats.active_connections;
  }
  std::make_shared<RelayJob>(shared_from_this(), std::move(socket), std::move(who))->read();
  accept();
}

void PrintRelayServer::State::end_loop() {
  boost::system::error_code ignored;
  if (acceptor) acceptor->close(ignored);
  acceptor.reset();
  pause.reset();
  std::shared_ptr<std::promise<void>> ended;
  {
    std::lock_guard lock(running_mutex);
    ended = std::move(loop_ended);
  }
  if (ended) ended->set_value();
}

void PrintRelayServer::State::finish_job(const std::string& peer, std::size_t bytes,
                                         const std::optional<std::string>& failure) {
  std::lock_guard lock(stats_mutex);
  if (stats.active_connections > 0) --stats.active_connections;
  if (!failure) {
    ++stats.total_jobs;
    logger()->info("Print relay: job from {} completed ({} bytes)", peer, bytes);
  } else {
    stats.last_error = *failure;
    logger()->error("Print relay: job from {} failed: {}", peer, *failure);
  }
}

PrintRelayServer::PrintRelayServer(RelayRuntime& runtime, std::uint16_t port, std::string printer)
    : runtime_(runtime),
      port_(port),
      printer_(std::move(printer)),
      state_(std::make_shared<State>(runtime.impl(), port_, printer_)) {}

PrintRelayServer::~PrintRelayServer() { stop(); }

Status PrintRelayServer::start() {
  if (state_->is_running()) return err("Print relay server is already running");
  const std::string address = "0.0.0.0:" + std::to_string(port_);
  auto& io = runtime_.impl().io;
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  tcp::endpoint endpoint(asio::ip::address_v4::any(), port_);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return err("Failed to bind to " + address + ": " + ec.message());
  logger()->info("Print relay server listening on {}", address);
  {
    std::lock_guard lock(state_->running_mutex);
    state_->running = true;
    state_->loop_ended = std::make_shared<std::promise<void>>();
  }
  asio::post(io, [state = state_, listener = std::move(acceptor)]() mutable {
    state->acceptor.emplace(std::move(listener));
    state->accept();
  });
  return {};
}

void PrintRelayServer::stop() {
  std::future<void> done;
  {
    std::lock_guard lock(state_->running_mutex);
    if (!state_->running) return;
    state_->running = false;
    if (state_->loop_ended) done = state_->loop_ended->get_future();
  }
  logger()->info("Print relay server stop requested");
  auto& io = runtime_.impl().io;
  asio::post(io, [state = state_] {
    boost::system::error_code ignored;
    if (state->acceptor) state->acceptor->cancel(ignored);
    if (state->pause) state->pause->cancel();
  });
  if (!done.valid() || io.get_executor().running_in_this_thread()) return;
  if (done.wait_for(kLoopEndWait) != std::future_status::ready) {
    logger()->warn("Print relay: the listener on port {} did not close in time", port_);
  }
}

bool PrintRelayServer::running() const { return state_->is_running(); }

RelayStats PrintRelayServer::stats() const {
  std::lock_guard lock(state_->stats_mutex);
  return state_->stats;
}

// ---- the slot ----

RelaySlot::RelaySlot(RelayOptions options) : options_(std::move(options)) {}

RelaySlot::~RelaySlot() {
  std::lock_guard change(change_mutex_);
  std::shared_ptr<PrintRelayServer> kept;
  {
    std::unique_lock lock(slot_mutex_);
    kept = std::move(server_);
  }
  if (kept) kept->stop();
  kept.reset();
  runtime_.reset();
}

Status RelaySlot::start(std::uint16_t port, std::string printer) {
  std::lock_guard change(change_mutex_);
  std::shared_ptr<PrintRelayServer> old;
  {
    std::unique_lock lock(slot_mutex_);
    old = std::move(server_);
  }
  if (old) old->stop();  // waits until the old listener has let go of its port
  old.reset();
  if (!runtime_) runtime_ = std::make_unique<RelayRuntime>(options_);
  auto fresh = std::make_shared<PrintRelayServer>(*runtime_, port, std::move(printer));
  TRY(fresh->start());
  std::unique_lock lock(slot_mutex_);
  server_ = std::move(fresh);
  return {};
}

void RelaySlot::stop() {
  std::lock_guard change(change_mutex_);
  std::shared_ptr<PrintRelayServer> kept;
  {
    std::unique_lock lock(slot_mutex_);
    kept = std::move(server_);
  }
  if (kept) kept->stop();
}

PrintRelayStatus RelaySlot::status() const {
  std::shared_ptr<PrintRelayServer> kept;
  {
    std::shared_lock lock(slot_mutex_);
    kept = server_;
  }
  if (!kept) return PrintRelayStatus{};
  RelayStats stats = kept->stats();
  return PrintRelayStatus{kept->running(), kept->port(), stats.active_connections, stats.total_jobs,
                          stats.last_error};
}

}  // namespace tavolyn::printing
