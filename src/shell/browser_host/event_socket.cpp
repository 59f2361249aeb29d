// The browser host's event socket (see host_state.hpp).
#include <deque>
#include <memory>
#include <utility>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "common/log.hpp"
#include "shell/browser_host/host_state.hpp"

namespace tavolyn::shell {

namespace websocket = beast::websocket;

namespace {

using State = BrowserHost::State;

auto logger() { return log::get("tavolyn_lib::shell::browser_host"); }

class EventSocket : public std::enable_shared_from_this<EventSocket>, public Closable {
 public:
  EventSocket(tcp::socket&& socket, std::shared_ptr<State> state) : ws_(std::move(socket)), state_(std::move(state)) {}

  void run(Request req) {
    request_ = std::move(req);
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "tavolyn"); }));
    // The page never talks on this socket; anything large is not ours.
    ws_.read_message_max(4096);
    ws_.async_accept(request_, beast::bind_front_handler(&EventSocket::on_accept, shared_from_this()));
  }

  void close() override {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->shut(); });
  }

 private:
  void on_accept(beast::error_code ec) {
    if (ec) return;
    std::weak_ptr<EventSocket> weak = shared_from_this();
    subscription_ = state_->events.subscribe([weak](const commands::EventBus::Message& message) {
      if (auto self = weak.lock()) {
        asio::post(self->ws_.get_executor(), [self, message] { self->enqueue(message); });
      }
    });
    do_read();
  }

  void enqueue(const commands::EventBus::Message& message) {
    if (closed_) return;
    if (queue_.size() >= state_->options.event_queue_limit) {
      // A page that cannot keep up would otherwise hold an ever-growing
      // queue; closing tells it to reconnect and refetch what it shows.
      logger()->warn("Closing an event socket that fell {} events behind", queue_.size());
      shut();
      return;
    }
    queue_.push_back(message);
    if (queue_.size() == 1) do_write();
  }

  void do_write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*queue_.front()),
                    beast::bind_front_handler(&EventSocket::on_write, shared_from_this()));
  }

  // The front of the queue is the message being written: it stays alive
  // until its write completes, also when the socket is shut meanwhile.
  void on_write(beast::error_code ec, std::size_t) {
    queue_.pop_front();
    if (ec) return shut();
    if (closed_) return queue_.clear();
    if (!queue_.empty()) do_write();
  }

  void do_read() {
    ws_.async_read(incoming_, beast::bind_front_handler(&EventSocket::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) return shut();
    incoming_.consume(incoming_.size());
    do_read();
  }

  void shut() {
    if (closed_) return;
    closed_ = true;
    subscription_ = {};
    // Keep the message in flight (if any) for on_write; drop the rest.
    if (!queue_.empty()) queue_.erase(queue_.begin() + 1, queue_.end());
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::shared_ptr<State> state_;
  Request request_;
  beast::flat_buffer incoming_;
  std::deque<commands::EventBus::Message> queue_;  // front: the one write in flight
  commands::EventBus::Subscription subscription_;
  bool closed_ = false;
};

}  // namespace

void serve_events(tcp::socket&& socket, Request upgrade, std::shared_ptr<State> state) {
  auto events = std::make_shared<EventSocket>(std::move(socket), state);
  if (state->track(events)) events->run(std::move(upgrade));
}

}  // namespace tavolyn::shell
