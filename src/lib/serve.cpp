#include "lib/serve.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/event_bus.hpp"
#include "commands/kots/kots.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "lib/program_services.hpp"
#include "lib/task_runtime.hpp"
#include "shell/browser_host/server.hpp"
#include "shell/frontend_calls.hpp"
#include "sync/sync_services.hpp"

namespace tavolyn::app {
namespace {

// The front end's built files: TAVOLYN_FRONTEND_DIR, else frontend/dist of
// the source tree the program was built in (build/src/tavolyn), else of the
// working folder.
std::filesystem::path find_frontend_dir() {
  if (const char* env = std::getenv("TAVOLYN_FRONTEND_DIR"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (auto dir = exe.parent_path(); dir.has_relative_path(); dir = dir.parent_path()) {
      auto candidate = dir / "frontend" / "dist";
      if (std::filesystem::is_regular_file(candidate / "index.html", ec)) return candidate;
    }
  }
  return std::filesystem::current_path(ec) / "frontend" / "dist";
}

enum class ServeEnd { stopped, restart, failed };

ServeEnd serve_once(const Options& options, const StartApplication& start, const shell::HostSecrets& secrets) {
  auto logger = log::get("tavolyn_lib::shell");
  TaskRuntime tasks;
  boost::asio::io_context& io = tasks.io();
  commands::EventBus events;
  printing::RelaySlot relay;
  auto run = start(io, events, relay);
  if (!run) return ServeEnd::failed;
  // Whatever way this run ends, what its start-up started stops before the
  // bus and the runtime that its threads use (declared before it) go.
  StopStartedRun stop_run{*run};
  std::atomic<bool> restart{false};
  std::unique_ptr<shell::BrowserHost> host;
  auto stop_all = [&] {
    if (host) host->stop();
    io.stop();
  };
  // Runs on a command's thread: the stop itself is posted to the event loop.
  auto request_restart = [&] {
    if (restart.exchange(true)) return;
    boost::asio::post(io, stop_all);
  };
  // This host has no save dialogs (the browser downloads instead): the
  // commands hear so, and the record of dialog paths stays empty.
  auto dialog_paths = std::make_shared<SaveDialogPaths>();
  ProgramServices services(options.data_dir, crypto::process_key_custody(), events,
                           HostState{run->sync.get(), run->sync_slot.get(), &relay, nullptr, run->processors.get(),
                                     run->till_tasks.get()});
  // Outlives the runtime, whose reads hand it their stale report days.
  reports::ReportDayRefresher report_days(run->db, reports::kRescanEvery, reports::kRefreshDaysPerBatch,
                                          reports::SettingsTwins::keep);
  commands::Services command_services = services.services();
  command_services.report_days = &report_days;
  command_services.settings_follow_up = &kots::kitchen_settings_follow_up();
  commands::CommandRuntime runtime(io,
                                   commands::CommandContext{run->db, command_services, commands::AppHandle(request_restart)});
  if (run->web) run->web->provide(command_services, run->db);
  shell::FrontendCalls calls(runtime, events, options.data_dir, dialog_paths);

  // The connections' own loops, stopped before anything they call into goes.
  EventLoops connection_loops;
  shell::BrowserHostOptions host_options;
  host_options.port = options.port.value_or(shell::kDefaultBrowserHostPort);
  host_options.frontend_dir = find_frontend_dir();
  host_options.connection_loops = connection_loops.contexts();
  auto started = shell::BrowserHost::start(io, host_options, secrets, calls.target(), events);
  if (!started) {
    logger->error("Failed to start the browser host: {}", started.error());
    return ServeEnd::failed;
  }
  host = std::move(*started);
  // The one log line that shows the key: the user must open this address
  // once, and the host trades the key for a cookie. Nothing else logs it.
  logger->info("Browser host ready: open {}", host->open_address());
  if (!std::filesystem::exists(host_options.frontend_dir / "index.html")) {
    logger->warn("No front end at {}; serving a placeholder page", host_options.frontend_dir.string());
  }

  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (ec) return;
    logger->info("Stopping the browser host");
    stop_all();
  });

  // This thread serves beside the pool until a signal or a restart stops the loop.
  tasks.start(TaskRuntime::default_threads() - 1);
  io.run();
  if (run->web) run->web->stop();
  runtime.join();
  stop_started_run(*run);
  tasks.stop();
  return restart ? ServeEnd::restart : ServeEnd::stopped;
}

}  // namespace

void stop_started_run(StartedRun& run) {
  if (run.web) run.web->stop();
  if (run.loops) run.loops->stop();
  if (run.processors) run.processors->clear();
  if (!run.sync_slot) return;
  if (auto services = run.sync_slot->services()) services->stop();
  run.sync_slot->with_manager([](sync::SyncManager* manager) {
    if (manager != nullptr && manager->get_connection_state() != sync::ConnectionState::Disconnected) {
      sync::stop_sync_manager(*manager);
    }
  });
}

int serve_browser_host(const Options& options, const StartApplication& start) {
  use_owner_only_file_modes();
  auto logger = log::get("tavolyn_lib::shell");
  auto secrets = shell::HostSecrets::from_environment();
  if (!secrets) {
    logger->error("Failed to setup app: {}", secrets.error());
    return 1;
  }
  for (;;) {
    switch (serve_once(options, start, *secrets)) {
      case ServeEnd::stopped: return 0;
      case ServeEnd::failed: return 1;
      case ServeEnd::restart: logger->info("Restarting the application"); break;
    }
  }
}

}  // namespace tavolyn::app
