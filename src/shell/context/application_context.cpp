/*
 * Fills the application context from constants, on a thread of its own so that the stack size can
 * be chosen. create_application_context passes a BuilderJob to that thread, joins it and turns the
 * outcome into a result or a ContextFailure.
 */
#include "shell/context/application_context.hpp"

#include <pthread.h>

namespace tavolyn::shell {

void build_application_context(ApplicationContext& storage) {
  storage.config = app_config();
  storage.assets = &assets::embedded_frontend();
  storage.identity = product_identity();
  storage.access = AccessTable::standard();
}

std::unique_ptr<ApplicationContext> run_context_builder(std::unique_ptr<ApplicationContext> storage) {
  build_application_context(*storage);
  return storage;
}

namespace {

struct BuilderJob {
  ContextBuilder builder;
  std::unique_ptr<ApplicationContext> result;
  bool failed = false;
};

void* run_builder_job(void* arg) {
  auto* job = static_cast<BuilderJob*>(arg);
  try {
    job->result = job->builder(std::make_unique<ApplicationContext>());
    // A builder that returns null counts as failed, so a successful result is never null.
    if (!job->result) job->failed = true;
  } catch (...) {
    // An exception leaving a thread's start function would end the program.
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

Result<std::unique_ptr<ApplicationContext>, ContextFailure> create_application_context(ContextBuilder builder,
                                                                                        std::size_t stack_size) {
  BuilderJob job{std::move(builder), nullptr, false};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return err(ContextFailure::thread_refused);
  pthread_t thread;
  // A refused stack size stops here, before any thread is started.
  bool created = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                 pthread_create(&thread, &attr, run_builder_job, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!created) return err(ContextFailure::thread_refused);
  // job lives on this stack and the thread writes to it, so the join must come before job is read
  // or goes away.
  pthread_join(thread, nullptr);
  if (job.failed) return err(ContextFailure::builder_failed);
  return std::move(job.result);
}

}  // namespace tavolyn::shell
