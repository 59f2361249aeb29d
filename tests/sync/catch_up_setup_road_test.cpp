// The primary's set-up changes while it answers a till's catch-up: two
// programs of this release on this machine's loopback, the till's web
// traffic to the primary through a proxy of the test's that holds the
// answer to its catch-up's pull once the primary has read and sent it. While
// it is held the primary makes tables and a role, deletes a table and a
// role, and takes a grant from a role; each reaches the till by its live
// entry. Let go, the answer's older copy takes none of that back: the till
// holds the floor plan, the roles and their grants as the primary does.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "program_terminals.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::sync {
namespace {

using namespace std::chrono_literals;
using testing::ProgramTerminal;
using tavolyn::testing::eventually;

std::string this_release() { return TAVOLYN_THIS_RELEASE_PROGRAM; }

// A TCP proxy on loopback from `port()` to `upstream`, byte for byte, that
// can hold the answer to the next catch-up pull ("GET /api/sync/pull") of
// whatever connection asks for one once armed: from the first byte of the
// answer on, nothing more of that connection reaches the till until
// release(). Its threads end with it (every socket shut, every thread
// joined).
class HoldingProxy {
 public:
  explicit HoldingProxy(std::uint16_t upstream) : upstream_(upstream), port_(tavolyn::testing::unused_port()) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in at = loopback(port_);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 16) != 0) {
      throw std::runtime_error("the proxy cannot listen on " + std::to_string(port_));
    }
    accepting_ = std::thread([this] { accept_all(); });
  }
  ~HoldingProxy() {
    release();
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    accepting_.join();
    std::list<Link> links;
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      links.swap(links_);
    }
    for (auto& l : links) {
      ::shutdown(l.till, SHUT_RDWR);
      ::shutdown(l.primary, SHUT_RDWR);
    }
    for (auto& l : links) {
      l.up.join();
      l.down.join();
      ::close(l.till);
      ::close(l.primary);
    }
  }
  HoldingProxy(const HoldingProxy&) = delete;
  HoldingProxy& operator=(const HoldingProxy&) = delete;

  std::uint16_t port() const { return port_; }
  void arm() {
    std::lock_guard lock(mutex_);
    armed_ = true;
  }
  bool wait_until_held(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  struct Link {
    int till = -1;
    int primary = -1;
    bool pull_asked = false;  // guarded by mutex_
    std::thread up, down;
  };

  static sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
  }

  void accept_all() {
    for (;;) {
      const int till = ::accept(listener_, nullptr, nullptr);
      if (till < 0) return;
      const int primary = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in at = loopback(upstream_);
      if (::connect(primary, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(primary);
        ::close(till);
        continue;
      }
      std::lock_guard lock(mutex_);
      if (ending_) {
        ::close(primary);
        ::close(till);
        return;
      }
      Link& l = links_.emplace_back();
      l.till = till;
      l.primary = primary;
      l.up = std::thread([this, &l] { pump(l, l.till, l.primary, true); });
      l.down = std::thread([this, &l] { pump(l, l.primary, l.till, false); });
    }
  }

  void pump(Link& l, int from, int to, bool asking) {
    std::string seen;  // what the till asked on this link, for the request line
    char buf[16384];
    for (;;) {
      const ssize_t n = ::recv(from, buf, sizeof buf, 0);
      if (n <= 0) break;
      if (asking) {
        seen.append(buf, static_cast<std::size_t>(n));
        if (seen.find("GET /api/sync/pull") != std::string::npos) {
          std::lock_guard lock(mutex_);
          if (armed_ && !taken_) {
            taken_ = true;
            l.pull_asked = true;
          }
        }
        if (seen.size() > 65536) seen.erase(0, seen.size() - 64);
      } else {
        std::unique_lock lock(mutex_);
        if (l.pull_asked) {
          held_ = true;
          changed_.notify_all();
          changed_.wait(lock, [&] { return released_; });
        }
      }
      for (ssize_t sent = 0; sent < n;) {
        const ssize_t w = ::send(to, buf + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
        if (w <= 0) return;
        sent += w;
      }
    }
    ::shutdown(to, SHUT_WR);
  }

  std::uint16_t upstream_;
  std::uint16_t port_;
  int listener_ = -1;
  std::thread accepting_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Link> links_;  // guarded by mutex_
  bool ending_ = false;    // guarded by mutex_
  bool armed_ = false;     // guarded by mutex_
  bool taken_ = false;     // guarded by mutex_: the one pull held has been asked
  bool held_ = false;      // guarded by mutex_
  bool released_ = false;  // guarded by mutex_
};

constexpr const char* kFloorPlan = "SELECT id || '|' || table_number || '|' || section FROM tables ORDER BY id";
constexpr const char* kRoles = "SELECT id || '|' || name FROM roles ORDER BY id";
constexpr const char* kGrants =
    "SELECT role_id || '|' || permission_id FROM role_permissions_v2 ORDER BY role_id, permission_id";

std::string id_of(const json::Value& made) {
  const json::Value* id = made.find("id");
  return id != nullptr && id->is_string() ? id->as_string() : std::string();
}

TEST(CatchUpSetUpRoad, TablesRolesAndGrantsChangedWhileACatchUpIsAnsweredStandOnTheTillAsOnThePrimary) {
  tavolyn::testing::TempDir folder;
  const std::uint16_t web_port = tavolyn::testing::unused_port();
  const std::uint16_t sync_port = tavolyn::testing::unused_port();
  HoldingProxy proxy(web_port);
  ProgramTerminal primary("primary", folder.path(), web_port);
  ProgramTerminal terrace("terrace", folder.path(), proxy.port());
  primary.start(this_release());
  primary.set_up_primary(sync_port);

  const json::Value permissions = primary.call("get_permissions");
  ASSERT_TRUE(permissions.is_array() && permissions.as_array().size() >= 3) << json::to_json(permissions);
  std::vector<json::Value> grant;
  for (std::size_t n = 0; n < 3; ++n) grant.push_back(*permissions.as_array()[n].find("id"));
  auto new_role = [&](const std::string& name, std::vector<json::Value> ids) {
    return id_of(primary.call(
        "create_role", {{"input", json::Object{{"name", json::Value(name)},
                                               {"permissionIds", json::Value(json::Array(ids.begin(), ids.end()))}}}}));
  };
  auto new_table = [&](const std::string& number) {
    return id_of(primary.call("create_table", {{"tableNumber", json::Value(number)},
                                               {"section", json::Value("lawn")},
                                               {"capacity", json::Value(std::int64_t{4})}}));
  };
  const std::string gone_table = new_table("L9");
  const std::string gone_role = new_role("Valet", {grant[0]});
  const std::string host = new_role("Host", {grant[0], grant[1]});
  ASSERT_FALSE(::testing::Test::HasFailure());

  terrace.start(this_release());
  ASSERT_EQ(terrace.join(sync_port, "Terrace"), "T2");
  ASSERT_TRUE(eventually([&] { return terrace.rows(kFloorPlan) == primary.rows(kFloorPlan); }, 30s));
  ASSERT_TRUE(eventually([&] { return terrace.rows(kGrants) == primary.rows(kGrants); }, 30s));

  SCOPED_TRACE("the terrace's next catch-up, its answer held");
  terrace.stop();
  proxy.arm();
  const std::uintmax_t mark = terrace.log_size();
  terrace.start(this_release());
  ASSERT_TRUE(proxy.wait_until_held(60s)) << "the terrace asked for no catch-up";

  // Made, deleted and changed after the primary read the answer's copy.
  const std::vector<std::string> made_tables{new_table("L13"), new_table("L14"), new_table("L15")};
  const std::string made_role = new_role("Sommelier", {grant[2]});
  primary.call("delete_table", {{"id", json::Value(gone_table)}});
  primary.call("delete_role", {{"roleId", json::Value(gone_role)}});
  primary.call("update_role", {{"roleId", json::Value(host)}, {"input", json::Object{{"permissionIds", json::Array{grant[1]}}}}});
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(eventually(
      [&] {
        return terrace.rows(kFloorPlan) == primary.rows(kFloorPlan) && terrace.rows(kRoles) == primary.rows(kRoles) &&
               terrace.rows(kGrants) == primary.rows(kGrants);
      },
      30s))
      << "the live entries reach the terrace while its catch-up's answer is held";

  proxy.release();
  ASSERT_TRUE(eventually(
      [&] { return !terrace.log_lines("Cleared stale queue messages after client full sync pull", mark).empty(); },
      60s))
      << "the terrace's catch-up ended";
  EXPECT_EQ(terrace.rows(kFloorPlan), primary.rows(kFloorPlan))
      << ::testing::PrintToString(terrace.log_lines("Full sync", mark));
  EXPECT_EQ(terrace.rows(kRoles), primary.rows(kRoles));
  EXPECT_EQ(terrace.rows(kGrants), primary.rows(kGrants));
  for (const auto& id : made_tables) {
    EXPECT_EQ(terrace.text("SELECT COUNT(*) FROM tables WHERE id = '" + id + "'"), "1") << id;
  }
  EXPECT_EQ(terrace.text("SELECT COUNT(*) FROM roles WHERE id = '" + made_role + "'"), "1");
  EXPECT_EQ(terrace.text("SELECT COUNT(*) FROM tables WHERE id = '" + gone_table + "'"), "0");
  EXPECT_EQ(terrace.text("SELECT COUNT(*) FROM roles WHERE id = '" + gone_role + "'"), "0");
}

}  // namespace
}  // namespace tavolyn::sync
