#pragma once
// The application context: everything the window host needs to know about
// the program, built once from constants at start and read-only afterwards
// (from any thread, without a lock).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "assets/asset_table.hpp"
#include "common/result.hpp"
#include "shell/context/access_table.hpp"
#include "shell/context/app_config.hpp"

namespace tavolyn::shell {

struct ApplicationContext {
  AppConfig config;
  const assets::AssetTable* assets = nullptr;  // the embedded front end; lives for the program
  ProductIdentity identity;
  AccessTable access;
};

// Fills `storage` with the program's context.
void build_application_context(ApplicationContext& storage);

// Runs build_application_context on the storage it is given and hands the
// same storage back. Does not catch a failure of the builder.
std::unique_ptr<ApplicationContext> run_context_builder(std::unique_ptr<ApplicationContext> storage);

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

enum class ContextFailure {
  thread_refused,  // "unable to create thread with 8MiB stack"
  builder_failed,  // the builder threw
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for
// it. `builder` defaults to run_context_builder; tests pass failing ones.
// `stack_size` is there for tests (a size the system refuses).
using ContextBuilder = std::function<std::unique_ptr<ApplicationContext>(std::unique_ptr<ApplicationContext>)>;
Result<std::unique_ptr<ApplicationContext>, ContextFailure> create_application_context(
    ContextBuilder builder = run_context_builder, std::size_t stack_size = kContextThreadStack);

}  // namespace tavolyn::shell
