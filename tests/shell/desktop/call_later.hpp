#pragma once
// Timers on the window thread for tests that drive real windows.

#include <glib.h>

#include <functional>

namespace tavolyn::testing {

// Calls `f` once on the window thread after `ms` milliseconds; the source
// may be removed before it fires.
inline guint call_later(guint ms, std::function<void()> f) {
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(f)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

}  // namespace tavolyn::testing
