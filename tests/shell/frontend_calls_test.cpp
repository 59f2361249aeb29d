/*
 * Drives FrontendCalls as a page in a window would: a command name, a JSON body and a window label
 * go in, and a reply comes back with an ok flag and JSON text, errors being JSON strings. The
 * fixture runs an io_context on its own thread for the command runtime, and its call() turns the
 * asynchronous reply into a plain return value. Events are watched through a subscription to the
 * shared bus, stores through the files they leave in a temporary folder. Error texts are mostly
 * compared word for word. The last test uses the start-at-login entry directly.
 */
#include "shell/frontend_calls.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <future>
#include <sstream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include "json/value.hpp"
#include "json/write.hpp"
#include "shell/autostart.hpp"
#include "testing/temp_dir.hpp"

namespace tavolyn::shell {
namespace {

// The runtime gets an empty CommandContext, so a command that needs the database stops with a
// "state not managed" error. Tests use that error as proof that a call got as far as the command.
class FrontendCallsTest : public ::testing::Test {
 protected:
  // The thread starts in the body, when all members exist, as it runs io_ at once.
  FrontendCallsTest() : runtime_(io_, commands::CommandContext{}) {
    thread_ = std::thread([this] { io_.run(); });
  }
  // The thread must be joined before the members go: destroying a std::thread that is still
  // joinable ends the program. Dropping the work guard and stopping io_ makes run() return, so
  // that join() does not hang.
  ~FrontendCallsTest() override {
    work_.reset();
    io_.stop();
    thread_.join();
  }

  // Makes one call and blocks until its reply, so consecutive calls in a test run strictly one
  // after another. With `raw` the body counts as a bytes payload instead of JSON.
  FrontendReply call(FrontendCalls& calls, std::string name, std::string body, bool raw = false,
                     std::string window = "main") {
    // Shared with the callback, because a reply that comes after the time limit would otherwise
    // write to a promise that is already gone.
    auto promise = std::make_shared<std::promise<FrontendReply>>();
    FrontendCall c{std::move(name), raw, std::move(body)};
    c.window_label = std::move(window);
    calls.call(std::move(c), [promise](FrontendReply r) { promise->set_value(std::move(r)); });
    auto future = promise->get_future();
    // A call that never answers fails the test's comparison with a readable text instead of
    // hanging the whole run.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "<no reply>"};
    return future.get();
  }

  testing::TempDir dir_;
  boost::asio::io_context io_;
  // Keeps run() from returning while no work is queued. It is optional so that the destructor can
  // release it early.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  commands::EventBus events_;
  commands::CommandRuntime runtime_;
  std::thread thread_;
};

TEST_F(FrontendCallsTest, CommandsAndTheirErrors) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  auto missing = call(calls, "link_aggregator_order", R"({"token":"t"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json,
            R"("invalid args `input` for command `link_aggregator_order`: command link_aggregator_order missing required key input")");
  // The same command now complains about `token`, not `input`: a bytes payload has no keys, so the
  // first argument already fails.
  EXPECT_EQ(call(calls, "link_aggregator_order", "", true).json,
            R"("invalid args `token` for command `link_aggregator_order`: command link_aggregator_order expected a value for key token but the IPC call used a bytes payload")");
  EXPECT_EQ(call(calls, "nope", "{}").json, R"("Command nope not found")");
  EXPECT_EQ(call(calls, "get_all_kitchen_stations", "").json,
            R"("state not managed for field `db` on command `get_all_kitchen_stations`")");
  auto bad = call(calls, "get_all_kitchen_stations", "{\"a\":");
  EXPECT_FALSE(bad.ok);
  // Only the form is checked here, a JSON string, so the wording of the parse error may change
  // freely.
  EXPECT_EQ(bad.json.front(), '"');
  EXPECT_EQ(call(calls, "plugin:window|close", "{}").json, R"("Command plugin:window|close not allowed by ACL")");
}

TEST_F(FrontendCallsTest, EventOperations) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  std::vector<std::string> seen;
  // Collects the messages that reach the bus. The checks below read `seen` straight after call()
  // returns, so they rely on a message being delivered before the reply.
  auto sub = events_.subscribe([&](const commands::EventBus::Message& m) { seen.push_back(*m); });
  auto first = call(calls, "plugin:event|listen", R"({"event":"kot:created"})");
  auto second = call(calls, "plugin:event|listen", R"({"event":"kot:created"})");
  EXPECT_TRUE(first.ok);
  // Two listeners for one event must get different ids, or the page could not tell them apart.
  EXPECT_NE(first.json, second.json);
  EXPECT_EQ(call(calls, "plugin:event|unlisten", R"({"event":"kot:created"})").json, "null");
  EXPECT_EQ(call(calls, "plugin:event|emit", R"({"event":"theme:changed","payload":{"theme":"dark"}})").json, "null");
  EXPECT_EQ(call(calls, "plugin:event|emit", R"({"event":"ping"})").json, "null");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], R"({"event":"theme:changed","id":1,"payload":{"theme":"dark"}})");
  // An emit without a payload is passed on with an explicit null.
  EXPECT_EQ(seen[1], R"({"event":"ping","id":2,"payload":null})");
  EXPECT_EQ(call(calls, "plugin:event|emit", "{}").json,
            R"("invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing required key event")");
}

// A page that opens after the start-up reported a broken audit chain still
// gets the report when it registers its listener, and only that once.
TEST_F(FrontendCallsTest, ListenHandsOverTheKeptStartUpReport) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  // Emitted before anyone subscribes, so the subscription below cannot see this first sending,
  // only a later handing over.
  events_.emit_held("audit:integrity-failure", R"({"isValid":false})");
  std::vector<std::string> seen;
  auto sub = events_.subscribe([&](const commands::EventBus::Message& m) { seen.push_back(*m); });
  EXPECT_TRUE(call(calls, "plugin:event|listen", R"({"event":"kot:created"})").ok);
  // Listening to another event must not release the kept report.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(call(calls, "plugin:event|listen", R"({"event":"audit:integrity-failure"})").ok);
  ASSERT_EQ(seen.size(), 1u);
  // The id is 2 although this is the first message the subscriber gets: it joined after the report
  // was first emitted.
  EXPECT_EQ(seen[0], R"({"event":"audit:integrity-failure","id":2,"payload":{"isValid":false}})");
  // Unlistened and listened again (the screen remounts): not handed out twice.
  EXPECT_EQ(call(calls, "plugin:event|unlisten", R"({"event":"audit:integrity-failure"})").json, "null");
  EXPECT_TRUE(call(calls, "plugin:event|listen", R"({"event":"audit:integrity-failure"})").ok);
  EXPECT_EQ(seen.size(), 1u);
}

// The inner block ends the life of the first FrontendCalls, so the value read at the end can only
// come from the saved file.
TEST_F(FrontendCallsTest, StoreKeepsValuesAndSavesOwnerOnly) {
  {
    FrontendCalls calls(runtime_, events_, dir_.path());
    auto rid = call(calls, "plugin:store|load", R"({"path":".auth.dat"})").json;
    // Loading a store that is already open gives the same handle, not a second copy with its own
    // values.
    EXPECT_EQ(call(calls, "plugin:store|load", R"({"path":".auth.dat"})").json, rid);
    EXPECT_EQ(call(calls, "plugin:store|get", R"({"rid":)" + rid + R"(,"key":"session"})").json, "null");
    EXPECT_EQ(call(calls, "plugin:store|set", R"({"rid":)" + rid + R"(,"key":"session","value":{"token":"t"}})").json,
              "null");
    EXPECT_EQ(call(calls, "plugin:store|has", R"({"rid":)" + rid + R"(,"key":"session"})").json, "true");
    EXPECT_EQ(call(calls, "plugin:store|set", R"({"rid":)" + rid + R"(,"key":"gone","value":1})").json, "null");
    // The reply tells whether the key was there: true the first time, false when it is already
    // gone.
    EXPECT_EQ(call(calls, "plugin:store|delete", R"({"rid":)" + rid + R"(,"key":"gone"})").json, "true");
    EXPECT_EQ(call(calls, "plugin:store|delete", R"({"rid":)" + rid + R"(,"key":"gone"})").json, "false");
    EXPECT_EQ(call(calls, "plugin:store|save", R"({"rid":)" + rid + "}").json, "null");
    EXPECT_EQ(call(calls, "plugin:store|get", R"({"rid":99,"key":"session"})").json, R"("Store not found: 99")");
  }
  struct stat st {};
  // Both modes matter: 0600 keeps other users from reading the session token, 0700 keeps them from
  // listing or entering the folder.
  ASSERT_EQ(stat((dir_ / "stores" / ".auth.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "stores").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  FrontendCalls again(runtime_, events_, dir_.path());
  // The handle is asked for again, as handles are given out by each FrontendCalls object and not
  // stored with the file.
  auto rid = call(again, "plugin:store|load", R"({"path":".auth.dat"})").json;
  EXPECT_EQ(call(again, "plugin:store|get", R"({"rid":)" + rid + R"(,"key":"session"})").json, R"({"token":"t"})");
}

// Every file the program keeps in the data folder, named as a store from
// either window: refused with the same clear error, and nothing is written.
TEST_F(FrontendCallsTest, StoresCannotReachTheProgramsOwnFiles) {
  namespace fs = std::filesystem;
  const char* owned[] = {"pos.db", "pos.db-wal", "pos.db-shm", "pos.db.restoring", "data.key", "audit_hmac.key.enc",
                         "queue.db", "demo-credentials.txt"};
  // Path and contents of each file as planted, nine in all with the one below webview. This is the
  // picture the folder has to match after the refused calls.
  std::map<fs::path, std::string> before;
  for (const char* name : owned) before[dir_ / name] = std::string("contents of ") + name;
  before[dir_ / "webview" / "data" / "localstorage.sqlite3"] = "local storage";
  for (const auto& [path, text] : before) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Reads the folder back in the same form, so one comparison finds a changed, missing or added
  // file. Folders are left out, which is why `stores` is checked separately.
  auto files_now = [&] {
    std::map<fs::path, std::string> now;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      now[entry.path()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return now;
  };

  FrontendCalls calls(runtime_, events_, dir_.path());
  std::vector<std::string> names(std::begin(owned), std::end(owned));
  // Names that fail for different reasons: folders and paths leading elsewhere, an empty name and
  // the dot entries, a trailing slash, an ending in capitals or of another kind, and characters
  // outside the permitted set.
  for (const char* more : {"webview", "webview/data/localstorage.sqlite3", "../pos.db", "stores/../pos.db",
                           "./pos.db", "/etc/passwd", "", ".", "..", "x.json/", "x.JSON", "notes.txt", "a\\b.json",
                           "a:b.json", "caf\u00e9.json"}) {
    names.emplace_back(more);
  }
  names.push_back(std::string(60, 'a') + ".json");  // 65 characters
  for (const std::string& name : names) {
    for (const char* window : {"main", "kds-expo"}) {
      // The arguments are built as a JSON value, not pasted into text, so that the backslash and
      // the accented letter arrive properly escaped.
      json::Object args;
      args.push_back(json::Member{"path", json::Value(name)});
      auto reply = call(calls, "plugin:store|load", json::to_string(json::Value(std::move(args))), false, window);
      EXPECT_FALSE(reply.ok) << name;
      // rfind with position 0 can match only at the start, so this tests the beginning of the
      // message and leaves open what follows the colon.
      EXPECT_EQ(reply.json.rfind("\"Invalid store name (use letters, digits, '-', '_' and '.', ending in .json or .dat): ", 0), 0u)
          << name << ": " << reply.json;
    }
  }
  // No handle was given out, so there is nothing to write through.
  EXPECT_EQ(call(calls, "plugin:store|set", R"({"rid":1,"key":"a","value":1})").json, R"("Store not found: 1")");
  EXPECT_EQ(call(calls, "plugin:store|save", R"({"rid":1})").json, R"("Store not found: 1")");
  EXPECT_EQ(files_now(), before);
  // A refused name must not even create the folder; it first appears with the permitted names
  // below.
  EXPECT_FALSE(fs::exists(dir_ / "stores"));

  // The front end's own names pass, and land in the store folder.
  for (const char* name : {".auth.dat", "settings.json", "a-b_c.1.json", "x.json.json"}) {
    auto rid = call(calls, "plugin:store|load", std::string(R"({"path":")") + name + "\"}");
    ASSERT_TRUE(rid.ok) << name << ": " << rid.json;
    ASSERT_TRUE(call(calls, "plugin:store|save", R"({"rid":)" + rid.json + "}").ok) << name;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "stores" / name)) << name;
  }
}

// The access table by calling window, and start at login.
TEST_F(FrontendCallsTest, AccessTableDecidesByTheCallingWindow) {
  // One call and its expected outcome; the name and window together decide it, since the loop
  // sends the same body each time.
  struct Case {
    const char* name;
    const char* window;
    const char* reply;  // the error text, or nullptr when the call passes
  };
  FrontendCalls calls(runtime_, events_, dir_.path());
  const Case cases[] = {
      {"plugin:window|close", "main", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|close", "kds-expo", "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_title", "kds-expo", "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:store|keys", "main", "Command plugin:store|keys not allowed by ACL"},
      {"plugin:shell|open", "main", "Command plugin:shell|open not allowed by ACL"},
      {"plugin:event|listen", "kds-expo", nullptr},
      {"plugin:event|listen", "kds-station-1", nullptr},
      {"plugin:event|listen", "Main", "Command plugin:event|listen not allowed by ACL"},
      {"plugin:event|listen", "pos", "Command plugin:event|listen not allowed by ACL"},
      {"plugin:window|is_visible", "kds-expo", nullptr},
      // Granted, but not an operation this program offers.
      {"plugin:tray|new", "main", "Command plugin:tray|new not found"},
      // The program's own commands are outside the table whatever the window.
      {"check_low_stock_alerts", "pos", "state not managed for field `db` on command `check_low_stock_alerts`"},
      {"no_such_command", "pos", "Command no_such_command not found"},
  };
  for (const auto& c : cases) {
    // The event argument is there for the listen calls, which need it to pass. The refusals and
    // the other calls give the same reply with it present.
    auto reply = call(calls, c.name, R"({"event":"kot:created"})", false, c.window);
    if (c.reply == nullptr) {
      EXPECT_TRUE(reply.ok) << c.name << " from " << c.window << ": " << reply.json;
    } else {
      // The name and window are printed because several rows share a command and differ only in
      // the window.
      EXPECT_FALSE(reply.ok) << c.name << " from " << c.window;
      EXPECT_EQ(reply.json, std::string("\"") + c.reply + "\"") << c.name << " from " << c.window;
    }
  }
}

// Written from one window and read from the other without a save in between, so both must work on
// the same values in memory. A sign-in stored by the main window is thus visible in the expo
// window too.
TEST_F(FrontendCallsTest, StoreFromTheExpoWindowIsTheSameStore) {
  FrontendCalls calls(runtime_, events_, dir_.path());
  auto rid = call(calls, "plugin:store|load", R"({"path":".auth.dat"})", false, "kds-expo");
  ASSERT_TRUE(rid.ok) << rid.json;
  ASSERT_TRUE(call(calls, "plugin:store|set", R"({"rid":)" + rid.json + R"(,"key":"auth","value":{"t":1}})", false, "kds-expo").ok);
  auto main_rid = call(calls, "plugin:store|load", R"({"path":".auth.dat"})");
  EXPECT_EQ(call(calls, "plugin:store|get", R"({"rid":)" + main_rid.json + R"(,"key":"auth"})").json, R"({"t":1})");
}

TEST_F(FrontendCallsTest, StartAtLoginWritesAndRemovesTheAutostartEntry) {
  // Has to come before the object is made and the path is asked for, so that the entry lands in
  // the temporary folder and not in the autostart folder of whoever runs the test.
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  FrontendCalls calls(runtime_, events_, dir_.path());
  const auto entry = dir_ / "config" / "autostart" / "tavolyn.desktop";
  EXPECT_EQ(Autostart::default_entry_path(), entry);
  EXPECT_EQ(call(calls, "plugin:autostart|is_enabled", "{}").json, "false");
  ASSERT_TRUE(call(calls, "plugin:autostart|enable", "{}").ok);
  EXPECT_EQ(call(calls, "plugin:autostart|is_enabled", "{}").json, "true");
  std::ifstream in(entry);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  // Only the opening quote is checked, as the path of the running test program differs from
  // machine to machine.
  EXPECT_NE(text.str().find("\nExec=\""), std::string::npos) << text.str();
  ASSERT_TRUE(call(calls, "plugin:autostart|disable", "{}").ok);
  EXPECT_EQ(call(calls, "plugin:autostart|is_enabled", "{}").json, "false");
  // Switching off twice is no error, so the page need not ask for the state first.
  EXPECT_TRUE(call(calls, "plugin:autostart|disable", "{}").ok);  // already off
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, HiddenEntryCountsAsOffAndExecIsQuoted) {
  testing::TempDir dir;
  Autostart autostart(dir / "tavolyn.desktop", "/opt/my apps/tavolyn");
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(autostart.is_enabled().value_or(false));
  std::ofstream(dir / "tavolyn.desktop", std::ios::app) << "Hidden=true\n";
  // The fallback is the opposite of the wanted answer, here and above, so an error from is_enabled
  // fails the test instead of passing as a result.
  EXPECT_FALSE(autostart.is_enabled().value_or(true));
  EXPECT_EQ(desktop_exec_value("/opt/my apps/tavolyn"), "\"/opt/my apps/tavolyn\"");
  // The path is /a/$b"c`d\e%f: dollar, quote, backtick and backslash each get a backslash, while
  // the percent sign is doubled because a desktop entry reads a single one as the start of a field
  // code.
  EXPECT_EQ(desktop_exec_value("/a/$b\"c`d\\e%f"), "\"/a/\\$b\\\"c\\`d\\\\e%%f\"");
}

}  // namespace
}  // namespace tavolyn::shell
