/*
 * Builds the application context and checks the two windows, the policy and the assets it holds,
 * then makes the build fail in two ways. Failures come back as a ContextFailure in the result, so
 * callers test ok() before they reach for the context.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/context/application_context.hpp"

namespace tavolyn::shell {
namespace {

TEST(ApplicationContext, HoldsTheTwoWindows) {
  auto ctx = create_application_context();
  ASSERT_TRUE(ctx.ok());
  const auto& config = (*ctx)->config;
  // Stops the test here if the count is wrong, as the two references below index the list
  // directly.
  ASSERT_EQ(config.windows.size(), 2u);
  const auto& main = config.windows[0];
  const auto& expo = config.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Tavolyn");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(1280.0, 800.0));
  EXPECT_EQ(std::pair(*main.min_width, *main.min_height), std::pair(1024.0, 768.0));
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(expo.label, "kds-expo");
  EXPECT_EQ(expo.url, "/kds?mode=expo");
  EXPECT_EQ(expo.title, "Expo Station - Food Pass");
  EXPECT_EQ(std::pair(expo.width, expo.height), std::pair(1024.0, 768.0));
  EXPECT_EQ(std::pair(*expo.min_width, *expo.min_height), std::pair(800.0, 600.0));
  EXPECT_FALSE(expo.visible);
  EXPECT_TRUE(main.created_at_start && expo.created_at_start && main.centered && expo.centered);
  // Only the length is held, so an edit of the policy that changes it must change this number too.
  EXPECT_EQ(config.content_security_policy.size(), 197u);
  EXPECT_NE((*ctx)->assets, nullptr);
  EXPECT_TRUE((*ctx)->assets->contains("/index.html"));
}

TEST(ApplicationContext, BuilderFailureAndRefusedThreadAreReported) {
  auto failing = create_application_context(
      [](std::unique_ptr<ApplicationContext>) -> std::unique_ptr<ApplicationContext> {
        // The exception must not leave create_application_context; it comes back as
        // builder_failed.
        throw std::runtime_error("boom");
      });
  ASSERT_FALSE(failing.ok());
  EXPECT_EQ(failing.error(), ContextFailure::builder_failed);

  // The second argument is too small for the thread to be made, so the failure is a different one
  // from a builder that throws.
  auto refused = create_application_context(run_context_builder, 1);  // below the system's minimum
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ContextFailure::thread_refused);
}

}  // namespace
}  // namespace tavolyn::shell
