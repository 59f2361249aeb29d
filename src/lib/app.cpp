#include "lib/app.hpp"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "commands/backups/scheduled.hpp"
#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/platform_orders/event_processor.hpp"
#include "commands/kit/event_bus.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"
#include "common/open_files.hpp"
#include "common/paths.hpp"
#include "lib/background_loops.hpp"
#include "lib/options.hpp"
#include "lib/program_services.hpp"
#include "lib/relaunch.hpp"
#include "lib/run_env.hpp"
#include "lib/serve.hpp"
#include "lib/startup.hpp"
#include "lib/stock_hooks.hpp"
#include "lib/sync_wiring.hpp"
#include "lib/task_runtime.hpp"
#include "lib/window.hpp"
#include "sync/manager_slot.hpp"
#include "shell/context/application_context.hpp"
#include "sync/cloud/cloud_loop.hpp"

namespace tavolyn::app {
namespace {

// The platforms' event processor with what it announces through: its own
// live outbox over the run's event bus and sync sender (declared first, so
// that it outlives the outbox's last send).
struct RunningEventProcessor {
  RunningEventProcessor(std::shared_ptr<db::Database> db, commands::EventBus& events,
                        std::shared_ptr<sync::SyncSender> sender)
      : sync(std::move(sender)),
        outbox(&events, sync.get()),
        audit_keys(crypto::process_key_custody()),
        processor(std::move(db), services(), platform_orders::system_platform_clients()) {}

  commands::Services services() {
    commands::Services s;
    s.outbox = &outbox;
    s.keys = &crypto::process_key_custody();
    s.audit_keys = &audit_keys;
    return s;
  }

  std::shared_ptr<sync::SyncSender> sync;
  commands::LiveOutbox outbox;
  commands::CustodyAuditKeys audit_keys;
  platform_orders::EventProcessor processor;
};

// The processor runs on a loop of the run's own, so that the run's stop
// wakes its waits (a retry's pause too) and joins it before the bus goes.
void install_aggregator_hooks(StartupHooks& hooks, commands::EventBus& events,
                              std::shared_ptr<sync::SyncSender> sender, const std::shared_ptr<BackgroundLoops>& loops,
                              const std::shared_ptr<commands::EventProcessorSlot>& processors) {
  std::weak_ptr<BackgroundLoops> weak_loops = loops;
  std::weak_ptr<commands::EventProcessorSlot> weak_slot = processors;
  hooks.start_aggregator_event_processor = [&events, sender, weak_loops,
                                            weak_slot](std::shared_ptr<db::Database> db) -> Status {
    auto held_loops = weak_loops.lock();
    if (!held_loops) return err("the program is stopping");
    // The processor's connection writes platform orders and their tickets:
    // what it commits is logged for the other terminals as the tills' is.
    if (auto slot = std::dynamic_pointer_cast<sync::SyncManagerSlot>(sender); slot && db) {
      if (auto captured = slot->capture_writes_of(*db); !captured) return err(captured.error());
    }
    auto running = std::make_shared<RunningEventProcessor>(std::move(db), events, sender);
    if (auto slot = weak_slot.lock()) {
      slot->fill(std::shared_ptr<const commands::EventProcessorView>(running, &running->processor));
    }
    bool started = held_loops->start("aggregator_event_processor", [running](const BackgroundLoops::Wait& wait) {
      running->processor.run(wait);
    });
    if (!started) return err("the event processor's loop could not start");
    return {};
  };
}

}  // namespace

StartupEnv startup_env(const Options& options, boost::asio::io_context& io, commands::EventBus& events,
                       std::shared_ptr<sync::SyncManagerSlot> sync_slot, const std::shared_ptr<WebServerSlot>& web,
                       const std::shared_ptr<BackgroundLoops>& loops,
                       const std::shared_ptr<commands::EventProcessorSlot>& processors) {
  StartupEnv env;
  // Held weakly: the sync services may outlive the run's web slot by a moment.
  std::weak_ptr<WebServerSlot> weak_web = web;
  auto web_server = [weak_web](std::shared_ptr<db::Database> db, std::optional<std::string> token) -> Status {
    auto held = weak_web.lock();
    if (!held) return err("the program is stopping");
    return held->serve(std::move(db), std::move(token));
  };
  install_sync_hooks(
      env.hooks, std::move(sync_slot),
      [&events](std::string_view event, std::string payload) -> Status {
        events.emit(event, payload);
        return {};
      },
      web_server);
  // The loop sleeps for hours and blocks during a copy: a thread of its own,
  // so that it never holds one of the runtime's workers. Held weakly: the
  // run's loops end with the run.
  std::weak_ptr<BackgroundLoops> weak_loops = loops;
  env.hooks.scheduled_backup_loop = [weak_loops](const StartupFacts& facts) {
    if (auto held = weak_loops.lock()) {
      held->start("scheduled_backup", [path = facts.db_path](const BackgroundLoops::Wait& wait) {
        auto loop_env = backups::system_backup_loop_env();
        loop_env.wait = wait;
        backups::scheduled_backup_loop(path, loop_env);
      });
    }
  };
  // The same for the cloud pushes: a thread of their own, for the loop's
  // waits and for each push's time-out.
  env.hooks.run_cloud_sync_loop = [weak_loops](const StartupFacts& facts) {
    if (auto held = weak_loops.lock()) {
      held->start("cloud_sync", [path = facts.db_path, id = facts.config.terminal_id](const BackgroundLoops::Wait& wait) {
        auto loop_env = sync::cloud::system_cloud_loop_env();
        loop_env.wait = wait;
        sync::cloud::run_cloud_sync_loop(path, id, loop_env);
      });
    }
  };
  install_aggregator_hooks(env.hooks, events, web ? web->sender() : nullptr, loops, processors);
  install_stock_hooks(env.hooks);
  env.data_dir = options.data_dir;
  env.emit = [&events](std::string_view event, std::string payload) -> Status {
    events.emit(event, payload);
    return {};
  };
  env.emit_held = [&events](std::string_view event, std::string payload) -> Status {
    events.emit_held(event, payload);
    return {};
  };
  env.spawn = [&io](std::function<void()> task) { boost::asio::post(io, std::move(task)); };
  return env;
}

// The run's web server in front of its sync slot: the displays hear of every
// kitchen change as the other terminals do.
std::shared_ptr<WebServerSlot> make_web_server_slot(const std::shared_ptr<sync::SyncManagerSlot>& sync_slot) {
  std::weak_ptr<sync::SyncManagerSlot> weak = sync_slot;
  auto web = std::make_shared<WebServerSlot>(sync_slot, [weak] {
    auto slot = weak.lock();
    if (!slot) return std::string("T1");
    return slot->with_manager(
        [](sync::SyncManager* m) { return m != nullptr ? m->current_terminal_id() : std::string("T1"); });
  });
  // Held weakly: the web slot may go before the sync slot.
  std::weak_ptr<web::KitchenFeed> feed = web->feed();
  sync_slot->set_received_listener([feed](const sync::SyncMessage& message) {
    if (auto held = feed.lock()) held->publish(message);
  });
  return web;
}

namespace {

int run_browser_host(const Options& options) {
  // The managed state "syncManager" of the current run; a restart starts a new one.
  std::shared_ptr<sync::SyncManagerSlot> sync_slot;
  return serve_browser_host(options, [&options, &sync_slot](boost::asio::io_context& io, commands::EventBus& events,
                                                            printing::PrintRelay& relay) -> Result<StartedRun> {
    sync_slot = std::make_shared<sync::SyncManagerSlot>();
    auto web = make_web_server_slot(sync_slot);
    auto loops = std::make_shared<BackgroundLoops>();
    auto processors = std::make_shared<commands::EventProcessorSlot>();
    StartupEnv env = startup_env(options, io, events, sync_slot, web, loops, processors);
    plug_relay_start(env.hooks, relay);
    web->plug(env.hooks);
    auto started = setup_application(env);
    if (!started) {
      log::get("tavolyn_lib")->error("Failed to setup app: {}", started.error());
      StartedRun failed{nullptr, nullptr, sync_slot, web, loops, processors, nullptr};
      stop_started_run(failed);  // a start already waiting for the services gives up
      return err(started.error());
    }
    auto till_tasks = std::make_shared<TasksAfterSetup>(env.hooks, env.spawn, started->db, env.data_dir,
                                                        crypto::process_key_custody(), started->facts.setup_completed);
    return StartedRun{std::move(started->db), web->sender(), sync_slot, web, loops, processors, std::move(till_tasks)};
  });
}

// The window library lies beside this one (both are built into one folder);
// it is opened only now, so that the browser host never loads the toolkit.
// It stays open to the end: the toolkit's threads may outlive its windows.
int run_window(const Options& options, const shell::ApplicationContext& context, char** argv) {
#ifdef TAVOLYN_WINDOW_LINKED
  return tavolyn_run_window(&options, &context, argv);
#else
  static const char anchor = 0;
  Dl_info self{};
  std::filesystem::path library(TAVOLYN_WINDOW_LIBRARY);
  if (dladdr(&anchor, &self) != 0 && self.dli_fname != nullptr) {
    library = std::filesystem::path(self.dli_fname).parent_path() / library;
  }
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* failure = handle == nullptr ? dlerror() : nullptr;
  auto entry = handle == nullptr ? nullptr : reinterpret_cast<WindowEntry>(dlsym(handle, kWindowEntry));
  if (entry == nullptr) {
    std::string why = failure != nullptr ? failure : "no entry " + std::string(kWindowEntry) + " in " + library.string();
    log::get("tavolyn_lib")->error("Failed to run application: cannot load the window: {}", why);
    std::cerr << "Error: Failed to run application: cannot load the window: " << why << "\n";
    return 1;
  }
  return entry(&options, &context, argv);
#endif
}

}  // namespace

int run_main(int argc, char** argv) {
  log::init_from_environment();
  raise_open_file_limit();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::cerr << options.error() << "\n" << usage_text();
    return 2;
  }
  if (options->help) {
    std::cout << usage_text();
    return 0;
  }
  if (options->version) {
    std::cout << version_text();
    return 0;
  }

  auto context = shell::create_application_context();
  if (!context) {
    if (context.error() == shell::ContextFailure::thread_refused) {
      std::cerr << "unable to create thread with 8MiB stack\n";
    } else {
      std::cerr << "Creating the application context failed\n";
    }
    return 101;
  }

  if (options->serve) return run_browser_host(*options);
  return run_window(*options, **context, argv);
}

}  // namespace tavolyn::app
