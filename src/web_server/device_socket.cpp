#include "web_server/device_socket.hpp"

#include <utility>

namespace tavolyn::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

std::optional<Response> upgrade_refusal(const Request& req) {
  if (websocket::is_upgrade(req)) return std::nullopt;
  return text_reply(400, "Connection header did not include 'upgrade' or the request is no WebSocket upgrade");
}

DeviceSocket::DeviceSocket(asio::ip::tcp::socket&& socket) : ws_(std::move(socket)) {}

void DeviceSocket::run(Request req, std::optional<std::string> subprotocol) {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds(30);
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws_.set_option(timeouts);
  if (subprotocol) {
    ws_.set_option(websocket::stream_base::decorator([protocol = *subprotocol](websocket::response_type& res) {
      res.set(http::field::sec_websocket_protocol, protocol);
    }));
  }
  // Devices send nothing that matters; anything large is not theirs.
  ws_.read_message_max(64 * 1024);
  ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
    touch();
    if (kind == websocket::frame_type::pong) pong_received();
  });
  auto req_held = std::make_shared<Request>(std::move(req));
  ws_.async_accept(*req_held, [self = shared_from_this(), req_held](beast::error_code ec) {
    if (ec) return;
    self->touch();
    self->opened();
  });
}

void DeviceSocket::start_reading() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->touch();
    if (ec) return self->end();
    if (self->ws_.got_text()) {
      auto data = self->buffer_.cdata();
      self->text_received(std::string_view(static_cast<const char*>(data.data()), data.size()));
    }
    self->buffer_.clear();
    if (self->ended_) return;
    self->start_reading();
  });
}

void DeviceSocket::send_text(std::string text, Sent sent) {
  queue(Outgoing{Outgoing::Text, std::move(text), {}, std::move(sent)});
}

void DeviceSocket::send_ping(Sent sent) { queue(Outgoing{Outgoing::Ping, {}, {}, std::move(sent)}); }

void DeviceSocket::send_close(std::uint16_t code, std::string reason) {
  queue(Outgoing{Outgoing::Close, {}, websocket::close_reason(static_cast<websocket::close_code>(code), reason), {}});
}

void DeviceSocket::queue(Outgoing out) {
  if (ended_ || closing_) return;
  if (out.kind == Outgoing::Close) closing_ = true;
  queue_.push_back(std::move(out));
  if (!writing_) write_next();
}

void DeviceSocket::write_next() {
  if (queue_.empty() || ended_) {
    writing_ = false;
    if (!ended_) writes_done();
    return;
  }
  writing_ = true;
  Outgoing& next = queue_.front();
  auto self = shared_from_this();
  switch (next.kind) {
    case Outgoing::Text:
      ws_.text(true);
      ws_.async_write(asio::buffer(next.text), [self](beast::error_code ec, std::size_t) {
        if (!ec) self->touch();
        self->written(!ec);
      });
      break;
    case Outgoing::Ping:
      ws_.async_ping({}, [self](beast::error_code ec) { self->written(!ec); });
      break;
    case Outgoing::Close:
      ws_.async_close(next.reason, [self](beast::error_code) { self->end(); });
      break;
  }
}

void DeviceSocket::written(bool ok) {
  Sent sent = std::move(queue_.front().sent);
  queue_.pop_front();
  if (ended_) return;
  if (sent) {
    sent(ok);
  } else if (!ok) {
    return end();
  }
  write_next();
}

std::optional<double> DeviceSocket::idle_hours_beyond(Clock::duration limit) const {
  auto idle = Clock::now() - last_activity_;
  if (idle <= limit) return std::nullopt;
  return std::chrono::duration<double>(idle).count() / 3600.0;
}

void DeviceSocket::end() {
  if (ended_) return;
  ended_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
  ended();
}

}  // namespace tavolyn::web
