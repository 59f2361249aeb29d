#include "lib/window.hpp"

#include <atomic>
#include <iostream>
#include <memory>
#include <string>

#include "commands/dispatch/dispatcher.hpp"
#include "commands/kit/event_bus.hpp"
#include "commands/kots/kots.hpp"
#include "commands/reports/report_figures.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "lib/program_services.hpp"
#include "lib/relaunch.hpp"
#include "lib/run_env.hpp"
#include "lib/serve.hpp"
#include "lib/task_runtime.hpp"
#include "shell/context/application_context.hpp"
#include "shell/desktop/desktop_host.hpp"
#include "shell/desktop/desktop_operations.hpp"
#include "shell/frontend_calls.hpp"

namespace tavolyn::app {

// The desktop's restart ends the windows and the runtime like a close, then
// starts the program's executable again with the same arguments.
int run_desktop(const Options& options, const shell::ApplicationContext& context, char** argv,
                std::function<void(shell::DesktopHost&)> on_serving) {
  use_owner_only_file_modes();
  auto logger = log::get("tavolyn_lib");
  TaskRuntime tasks;
  commands::EventBus events;
  auto sync_slot = std::make_shared<sync::SyncManagerSlot>();  // the managed state "syncManager"
  auto web = make_web_server_slot(sync_slot);
  auto loops = std::make_shared<BackgroundLoops>();
  auto processors = std::make_shared<commands::EventProcessorSlot>();  // the managed state "processor"
  // Whatever way this ends, what the start-up started stops before the bus
  // and the runtime its threads use.
  StartedRun run{nullptr, nullptr, sync_slot, web, loops, processors, nullptr};
  StopStartedRun stop_run{run};
  StartupEnv env = startup_env(options, tasks.io(), events, sync_slot, web, loops, processors);
  web->plug(env.hooks);
  sync::SyncSender* sync = web->sender().get();
  auto host = shell::DesktopHost::create(context, options.data_dir / "webview");
  if (!host) {
    logger->error("Failed to run application: {}", host.error());
    std::cerr << "Error: Failed to run application: " << host.error() << "\n";
    return 1;
  }
  shell::DesktopHost& desktop = **host;
  auto subscription = events.subscribe([&desktop](const commands::EventBus::Message& m) { desktop.push_event(m); });
  tasks.start();
  if (auto created = desktop.create_windows(); !created) {
    logger->error("Failed to setup app: {}", created.error());
    return 1;
  }

  shell::DesktopWindows windows(desktop);
  std::atomic<bool> restart{false};
  auto request_restart = [&restart, &desktop] {
    if (restart.exchange(true)) return;
    desktop.quit();
  };
  printing::RelaySlot relay;
  plug_relay_start(env.hooks, relay);
  std::unique_ptr<TasksAfterSetup> till_tasks;
  std::unique_ptr<ProgramServices> services;
  // Outlives the runtime, whose reads hand it their stale report days.
  std::unique_ptr<reports::ReportDayRefresher> report_days;
  std::unique_ptr<commands::CommandRuntime> runtime;
  std::unique_ptr<shell::FrontendCalls> calls;
  auto dialog_paths = std::make_shared<SaveDialogPaths>();
  auto status = desktop.run([&]() -> Status {
    auto started = setup_application(env);
    if (!started) return err(started.error());
    till_tasks = std::make_unique<TasksAfterSetup>(env.hooks, env.spawn, started->db, options.data_dir,
                                                   crypto::process_key_custody(), started->facts.setup_completed);
    services = std::make_unique<ProgramServices>(
        options.data_dir, crypto::process_key_custody(), events,
        HostState{sync, sync_slot.get(), &relay, dialog_paths.get(), processors.get(), till_tasks.get()});
    report_days = std::make_unique<reports::ReportDayRefresher>(started->db, reports::kRescanEvery,
                                                                reports::kRefreshDaysPerBatch,
                                                                reports::SettingsTwins::keep);
    commands::Services command_services = services->services();
    command_services.report_days = report_days.get();
    command_services.settings_follow_up = &kots::kitchen_settings_follow_up();
    runtime = std::make_unique<commands::CommandRuntime>(
        tasks.io(),
        commands::CommandContext{started->db, command_services, commands::AppHandle(request_restart, &windows)});
    calls = std::make_unique<shell::FrontendCalls>(*runtime, events, options.data_dir, dialog_paths);
    shell::add_desktop_operations(*calls, desktop);
    desktop.set_target(calls->target());
    web->provide(command_services, started->db);
    if (on_serving) on_serving(desktop);
    return {};
  });
  // The windows are gone; commands still running finish or are dropped,
  // then what the start-up started stops, in the reverse order of its start.
  web->stop();
  if (runtime) runtime->join();
  stop_started_run(run);
  tasks.stop();
  if (!status) {
    logger->error("Failed to setup app: {}", status.error());
    return 1;
  }
  if (restart) {
    calls.reset();
    runtime.reset();
    logger->info("Restarting the application");
    auto relaunched = relaunch_self(argv);
    logger->error("Failed to restart the application: {}", relaunched.error());
    return 1;
  }
  return 0;
}

}  // namespace tavolyn::app

extern "C" int tavolyn_run_window(const tavolyn::app::Options* options,
                                  const tavolyn::shell::ApplicationContext* context, char** argv) {
  return tavolyn::app::run_desktop(*options, *context, argv);
}
