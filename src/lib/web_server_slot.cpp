#include "lib/web_server_slot.hpp"

#include "common/log.hpp"
#include "common/web_port.hpp"
#include "sync/manager_slot.hpp"

namespace tavolyn::app {
namespace {

constexpr std::string_view kName = "Local web server";

}  // namespace

WebServerSlot::WebServerSlot(std::shared_ptr<sync::SyncSender> next, web::KitchenFeed::TerminalId terminal_id)
    : next_(std::move(next)), feed_(std::make_shared<web::KitchenFeed>(next_.get(), std::move(terminal_id))) {}

WebServerSlot::~WebServerSlot() { stop(); }

void WebServerSlot::plug(StartupHooks& hooks) {
  std::weak_ptr<WebServerSlot> weak = weak_from_this();
  hooks.start_web_server = [weak](std::shared_ptr<db::Database> db, const StartupFacts& facts) -> Status {
    auto self = weak.lock();
    if (!self) return err("the program is stopping");
    return self->serve(std::move(db), facts.sync_token.empty() ? std::nullopt
                                                               : std::optional<std::string>(facts.sync_token));
  };
}

void WebServerSlot::provide(commands::Services services, std::shared_ptr<db::Database> tills_db) {
  {
    std::lock_guard lock(mutex_);
    services_ = services;
    tills_db_ = std::move(tills_db);
  }
  ready_.notify_all();
}

Status WebServerSlot::serve(std::shared_ptr<db::Database> db, std::optional<std::string> sync_token) {
  commands::Services services;
  std::shared_ptr<db::Database> tills_db;
  {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return services_.has_value() || stopped_; });
    if (stopped_) return err("the program is stopping");
    if (server_ || trying_) return {};
    trying_ = true;
    services = *services_;
    tills_db = tills_db_;
  }
  // The routes' own connection writes orders and KOTs too (a waiter's, a
  // kitchen display's, a platform's): what it commits is logged alike.
  if (services.sync_slot != nullptr && db) {
    if (auto captured = services.sync_slot->capture_writes_of(*db); !captured) {
      log::get("tavolyn_lib::sync::log")->error("The web server's changes travel through the full sync alone: {}",
                                                captured.error());
    }
  }
  auto state = std::make_shared<web::WebServerState>();
  state->db = std::move(db);
  state->tills_db = std::move(tills_db);
  state->services = services;
  state->sync_token = std::move(sync_token);
  state->feed = feed_.get();
  web::WebServerOptions options;
  options.port = primary_web_port();
  sync::ServiceBoard* board = services.sync_slot != nullptr ? &services.sync_slot->service_board() : nullptr;
  const auto retry_seconds =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(retry_).count());
  if (board) board->starting(sync::kWebServerService, kName, options.port);
  // One try; true once it serves. A failure is reported, never kept quiet.
  auto attempt = [this, options, state, board, retry_seconds]() -> Status {
    auto server = web::WebServer::start(options, state);
    if (!server) {
      if (board) {
        board->failed(sync::kWebServerService, kName, options.port, server.error(),
                      sync::web_server_advice(server.error(), options.port), retry_seconds);
      }
      return err(server.error());
    }
    std::lock_guard lock(mutex_);
    trying_ = false;
    if (stopped_) return err("the program is stopping");
    server_ = std::move(*server);
    if (board) board->running(sync::kWebServerService, kName, options.port);
    return {};
  };
  Status first = attempt();
  if (first) return first;
  log::get("tavolyn_lib")->error("Failed to start KDS web server: {} (trying again every {} s)", first.error(),
                                 retry_seconds);
  std::lock_guard lock(mutex_);
  if (stopped_) {
    trying_ = false;
    return first;
  }
  // A thread of earlier tries has ended: it let go of `trying_` as its last
  // hold of the lock.
  if (retry_thread_.joinable()) retry_thread_.join();
  retry_thread_ = std::thread([this, attempt] {
    for (;;) {
      {
        std::unique_lock wait(mutex_);
        if (ready_.wait_for(wait, retry_, [this] { return stopped_; })) {
          trying_ = false;
          return;
        }
      }
      if (attempt()) {
        log::get("tavolyn_lib")->info("KDS web server started on port {} on a later try", primary_web_port());
        return;
      }
    }
  });
  return first;
}

void WebServerSlot::stop() {
  std::unique_ptr<web::WebServer> server;
  std::thread tries;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    server = std::move(server_);
    tries = std::move(retry_thread_);
  }
  ready_.notify_all();
  if (tries.joinable()) tries.join();
  server.reset();
}

std::uint16_t WebServerSlot::port() const {
  std::lock_guard lock(mutex_);
  return server_ ? server_->port() : 0;
}

}  // namespace tavolyn::app
