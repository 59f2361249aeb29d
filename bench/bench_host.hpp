#pragma once
// A benchmark database seeded by the benchmark, with the browser host over it:
// calls go as the page sends them (HTTP request, dispatcher, lock, session
// check, body, reply), always with the owner's live session.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench_database.hpp"
#include "commands/orders/host_harness.hpp"

namespace tavolyn::commands {

struct BenchHost {
  BenchHost(const std::string& name, const std::function<void(db::Connection&)>& seed) : base(name) {
    {
      auto conn = base.context.db->lock();
      seed(**conn);
    }
    harness = std::make_unique<testing::HostHarness>(base.context.db, base.dir);
  }
  ~BenchHost() { harness.reset(); }

  // `args` are the call's further keys, without braces; the token goes first.
  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& args) {
    return harness->invoke(command, R"({"token":")" + base.token + "\"," + args + "}");
  }
  db::Database& database() { return *base.context.db; }

  BenchDatabase base;
  std::unique_ptr<testing::HostHarness> harness;
};

}  // namespace tavolyn::commands
