#include "commands/setup/join.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "commands/setup/bootstrap_import.hpp"
#include "commands/setup/setup_wizard.hpp"
#include "common/log.hpp"
#include "keys/keys.hpp"
#include "json/reader.hpp"
#include "json/write.hpp"

namespace tavolyn::setup {
namespace {

constexpr const char* kLogTarget = "tavolyn_lib::commands::settings";
// A bundle carries the whole menu and every user; far below this in practice.
constexpr std::uint64_t kAnswerBodyLimit = 64ull * 1024 * 1024;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// One exchange on its own io_context, so that a deadline can end it whole.
class BootstrapExchange {
 public:
  BootstrapExchange(const std::string& host, std::uint16_t port, const std::string& path, const std::string& body)
      : resolver_(io_), stream_(io_), host_(host), port_(port) {
    request_.method(http::verb::post);
    request_.target(path);
    request_.version(11);
    request_.set(http::field::host, host + ":" + std::to_string(port));
    request_.set(http::field::content_type, "application/json");
    request_.set(http::field::connection, "close");
    request_.body() = body;
    request_.prepare_payload();
    parser_.body_limit(kAnswerBodyLimit);
  }

  Result<HttpAnswer> run(std::chrono::milliseconds timeout) {
    resolver_.async_resolve(host_, std::to_string(port_), [this](beast::error_code ec, tcp::resolver::results_type r) {
      if (ec) return finish(ec);
      stream_.async_connect(r, [this](beast::error_code ec2, const tcp::endpoint&) {
        if (ec2) return finish(ec2);
        http::async_write(stream_, request_, [this](beast::error_code ec3, std::size_t) {
          if (ec3) return finish(ec3);
          http::async_read(stream_, buffer_, parser_, [this](beast::error_code ec4, std::size_t) { finish(ec4); });
        });
      });
    });
    io_.run_for(timeout);
    if (!done_) {
      return err(std::string("Failed to connect to primary terminal: no answer within ") +
                 std::to_string(timeout.count()) + " ms");
    }
    if (failure_) return err("Failed to connect to primary terminal: " + failure_.message());
    const auto& res = parser_.get();
    return HttpAnswer{res.result_int(), res.body()};
  }

 private:
  void finish(beast::error_code ec) {
    done_ = true;
    failure_ = ec;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::io_context io_;
  tcp::resolver resolver_;
  beast::tcp_stream stream_;
  std::string host_;
  std::uint16_t port_;
  http::request<http::string_body> request_;
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> parser_;
  bool done_ = false;
  beast::error_code failure_;
};

Result<db::TerminalRole> joining_role(const std::optional<std::string>& role) {
  if (!role || *role == "client") return db::TerminalRole::Client;
  if (*role == "backup") return db::TerminalRole::Backup;
  if (*role == "primary") return err("Cannot join as primary \u2014 use the new setup flow instead");
  return err("Invalid role '" + *role + "': must be 'backup' or 'client'");
}

// The part of the address before its first ":", a port there ignored.
std::string primary_host(const std::string& address) { return address.substr(0, address.find(':')); }

const std::string* text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

Result<std::string> required_text(const json::Value& bundle, std::string_view key) {
  if (const std::string* t = text_member(bundle, key)) return *t;
  return err("Missing " + std::string(key) + " in bundle");
}


}  // namespace

Result<HttpAnswer> post_json(const std::string& host, std::uint16_t port, const std::string& path,
                             const std::string& json_body, std::chrono::milliseconds timeout) {
  BootstrapExchange exchange(host, port, path, json_body);
  return exchange.run(timeout);
}

std::string status_line(unsigned status) {
  auto known = http::int_to_status(status);
  std::string phrase = known == http::status::unknown ? "<unknown status code>"
                                                       : std::string(http::obsolete_reason(known));
  return std::to_string(status) + " " + phrase;
}

Result<BootstrapAnswer> read_bootstrap_answer(const HttpAnswer& answer) {
  if (answer.status < 200 || answer.status > 299) {
    std::string reason = "Unknown error";
    if (auto body = json::parse(answer.body); body.ok()) {
      if (const std::string* message = text_member(*body, "message")) reason = *message;
    }
    return err("Primary rejected request (" + status_line(answer.status) + "): " + reason);
  }
  auto body = json::parse(answer.body);
  if (!body) return err("Failed to parse bootstrap response: " + body.error());
  const json::Value* bundle = body->find("bundle");
  if (bundle == nullptr) return err("Bootstrap response missing bundle");

  BootstrapAnswer out;
  out.assigned_terminal_id = TRY(required_text(*bundle, "assignedTerminalId"));
  out.primary_terminal_id = TRY(required_text(*bundle, "primaryTerminalId"));
  const std::string* name = text_member(*bundle, "primaryTerminalName");
  out.primary_terminal_name = name != nullptr ? *name : out.primary_terminal_id;
  out.primary_address = TRY(required_text(*bundle, "primaryAddress"));
  const json::Value* settings = bundle->find("settings");
  if (settings == nullptr) return err("Missing settings in bundle");
  out.settings = *settings;
  const json::Value* master = bundle->find("masterData");
  if (master == nullptr || !master->is_object()) return err("Missing masterData in bundle");
  out.master_data = *master;
  if (const std::string* token = text_member(*bundle, "syncAuthToken")) out.sync_token = *token;
  return out;
}

Result<JoinSetupResult> join_existing_setup(commands::CommandContext& ctx, const JoinSetupInput& input,
                                            const JoinHooks& hooks) {
  db::Database& database = *ctx.db;
  {
    auto conn = TRY(database.lock());
    if (read_setup_completed(*conn)) return err("Setup has already been completed on this terminal");
  }
  db::TerminalRole role = TRY(joining_role(input.role));

  // The PIN goes to the primary as typed: the primary decides.
  json::Value request = json::Object{{"manager_pin", input.manager_pin}, {"terminal_name", input.terminal_name}};
  std::string host = primary_host(input.primary_address);
  // An empty host would reach this machine itself.
  if (host.empty()) return err("Failed to connect to primary terminal: no host in the primary address");
  auto answer = hooks.post ? hooks.post(host, hooks.primary_port, json::to_string(request))
                           : post_json(host, hooks.primary_port, kBootstrapPath, json::to_string(request),
                                       hooks.timeout);
  if (!answer) return err(answer.error());
  BootstrapAnswer bundle = TRY(read_bootstrap_answer(*answer));

  db::TerminalConfig config;
  {
    auto conn = TRY(database.lock());
    // Another join may have finished while this one waited for the primary.
    if (read_setup_completed(*conn)) return err("Setup has already been completed on this terminal");
    BootstrapImport import{.assigned_terminal_id = bundle.assigned_terminal_id,
                           .primary_address = bundle.primary_address,
                           .terminal_name = input.terminal_name,
                           .role = role,
                           .settings = std::move(bundle.settings),
                           .master_data = std::move(bundle.master_data),
                           .today = ctx.services.now_text().substr(0, 10)};
    TRY(import_setup_bundle(*conn, import));
    config = db::load_terminal_config(*conn);
  }
  if (crypto::KeyCustody* keys = ctx.services.keys) {
    auto conn = TRY(database.lock());
    auto folder = database.path().has_parent_path() ? database.path().parent_path() : std::filesystem::path(".");
    // Without the key the audit entries are written unsigned; the join stands.
    (void)keys->load_audit_hmac_key(folder, *conn);
  }

  auto logger = log::get(kLogTarget);
  logger->info("Join setup complete: this terminal is now {} (client of {})", bundle.assigned_terminal_id,
            bundle.primary_terminal_id);
  logger->info("Post-join: updating SyncManager config to id={}, role={}", config.terminal_id,
            db::terminal_role_text(config.role));
  if (hooks.hand_to_sync) hooks.hand_to_sync(config, bundle.sync_token);

  return JoinSetupResult{true, bundle.assigned_terminal_id, bundle.primary_terminal_id,
                         "Successfully joined " + bundle.primary_terminal_name + ". You can now log in."};
}

}  // namespace tavolyn::setup
