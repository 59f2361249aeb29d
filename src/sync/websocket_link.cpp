// What both sides of the sync link do with its WebSocket: its settings, its
// messages and its close (see websocket_stream.hpp).
#include "sync/websocket_link.hpp"

#include <utility>

#include "sync/websocket_stream.hpp"

namespace tavolyn::sync::link {

namespace {

websocket::close_reason policy_close(std::string_view reason) {
  return websocket::close_reason(websocket::close_code::policy_error, reason);
}

}  // namespace

WebSocket::WebSocket(tcp::socket socket) : stream_(std::make_unique<Stream>(std::move(socket))) {}

WebSocket::WebSocket(asio::io_context& io) : stream_(std::make_unique<Stream>(io)) {}

WebSocket::~WebSocket() = default;

tcp::socket& WebSocket::socket() { return beast::get_lowest_layer(stream_->ws).socket(); }

void WebSocket::read_message_max(std::size_t bytes) { stream_->ws.read_message_max(bytes); }

void WebSocket::use_server_timeouts() {
  stream_->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
}

void WebSocket::on_control(std::function<void(Control kind, std::string_view payload)> callback) {
  stream_->ws.control_callback([callback = std::move(callback)](websocket::frame_type kind, beast::string_view payload) {
    Control control = kind == websocket::frame_type::ping   ? Control::ping
                      : kind == websocket::frame_type::pong ? Control::pong
                                                            : Control::close;
    callback(control, std::string_view(payload.data(), payload.size()));
  });
}

asio::awaitable<WebSocket::Message> WebSocket::read() {
  beast::flat_buffer buffer;
  auto [ec, n] = co_await stream_->ws.async_read(buffer, nothrow);
  Message message{ec, !ec && stream_->ws.got_text(), {}};
  if (message.text) message.data = beast::buffers_to_string(buffer.data());
  co_return message;
}

asio::awaitable<error_code> WebSocket::write(std::string_view text) {
  auto [ec, n] = co_await stream_->ws.async_write(asio::buffer(text.data(), text.size()), nothrow);
  co_return ec;
}

asio::awaitable<error_code> WebSocket::close(std::string_view reason) {
  auto [ec] = co_await stream_->ws.async_close(policy_close(reason), nothrow);
  co_return ec;
}

void WebSocket::close_then(std::string_view reason, std::function<void(error_code)> done) {
  stream_->ws.async_close(policy_close(reason), std::move(done));
}

bool WebSocket::is_open() const { return stream_->ws.is_open(); }

std::uint16_t WebSocket::peer_close_code() const { return stream_->ws.reason().code; }

std::string WebSocket::peer_close_reason() const {
  const auto& reason = stream_->ws.reason().reason;
  return std::string(reason.data(), reason.size());
}

}  // namespace tavolyn::sync::link
