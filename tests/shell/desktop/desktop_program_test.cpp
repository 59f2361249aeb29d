// The program's own desktop run with the front end it carries, on a private
// X server, looked at as a person would: the main window of a new
// installation shows the set-up wizard, after set-up the sign-in screen, and
// neither picture is one flat colour. Around it: the data folder and every
// file in it are the owner's only, also when an older installation left them
// open, and the page's own store calls cannot reach the program's files.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "db/sqlite.hpp"
#include "lib/window.hpp"
#include "shell/context/application_context.hpp"
#include "shell/desktop/desktop_host.hpp"
#include "call_later.hpp"
#include "testing/temp_dir.hpp"
#include "xvfb.hpp"

namespace tavolyn {
namespace {

using testing::call_later;

// What the main window showed.
struct Look {
  bool shown = false;     // the wanted text appeared
  std::string text;       // the page's visible text when last read
  std::string png;        // a picture of the page once the text had appeared
  std::string in_page;    // what `script` returned
  std::string expo;       // the expo window at the end: "shown", "hidden" or the error
  std::string problem;
};

// Reads the main window's text until `wanted` appears (or a minute passes),
// then takes its picture, runs `script` in the page and ends the program.
class Watcher {
 public:
  Watcher(shell::DesktopHost& host, std::string wanted, std::string script, Look& look)
      : host_(host), wanted_(std::move(wanted)), script_(std::move(script)), look_(look) {}

  void poll() {
    host_.run_in_page("main", "return document.body ? document.body.innerText : '';", [this](Result<std::string> text) {
      if (text) look_.text = *text;
      if (text && text->find(wanted_) != std::string::npos) {
        look_.shown = true;
        // One more moment for the page to paint what its text says.
        call_later(500, [this] { picture(); });
        return;
      }
      if (std::chrono::steady_clock::now() > deadline_) {
        look_.problem = "\"" + wanted_ + "\" did not appear";
        return host_.quit();
      }
      call_later(250, [this] { poll(); });
    });
  }

 private:
  void picture() {
    host_.snapshot("main", [this](Result<std::string> png) {
      if (png) look_.png = *png;
      else look_.problem = "no snapshot: " + png.error();
      if (script_.empty()) return finish();
      host_.run_in_page("main", script_, [this](Result<std::string> r) {
        look_.in_page = r ? *r : "error: " + r.error();
        finish();
      });
    });
  }

  void finish() {
    host_.is_visible("kds-expo", [this](Result<bool> visible) {
      look_.expo = visible ? (*visible ? "shown" : "hidden") : visible.error();
      host_.quit();
    });
  }

  shell::DesktopHost& host_;
  std::string wanted_;
  std::string script_;
  Look& look_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::minutes(1);
};

// The distinct colours of a PNG picture (counting stops at `enough`).
std::size_t colour_count(const std::string& png, std::size_t enough = 256) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
              gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::set<std::uint32_t> colours;
  if (pixbuf != nullptr) {
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf) && colours.size() < enough; ++y) {
      for (int x = 0; x < gdk_pixbuf_get_width(pixbuf); ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
      }
    }
  }
  g_object_unref(loader);
  return colours.size();
}

// Every folder and file below `dir` (itself included) whose mode gives
// anything to the group or others, or a file more than read and write.
std::vector<std::string> open_entries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  auto check = [&](const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    unsigned mode = st.st_mode & 0777;
    bool open = S_ISDIR(st.st_mode) ? mode != 0700 : mode != 0600;
    if (open) out.push_back(p.string() + " " + std::to_string(mode >> 6) + std::to_string((mode >> 3) & 7) +
                            std::to_string(mode & 7));
  };
  check(dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) check(entry.path());
  return out;
}

class DesktopProgram : public ::testing::Test {
 protected:
  explicit DesktopProgram(const std::string& screen = "1440x900x24") : xvfb_(screen) {}

  void SetUp() override {
    if (!xvfb_.running()) GTEST_SKIP() << "no Xvfb";
    // The wizard looks for a primary on the network as it opens: a test
    // sends nothing beyond this machine.
    ::setenv("TAVOLYN_DISCOVERY", "off", 1);
    auto context = shell::create_application_context();
    ASSERT_TRUE(context.ok());
    context_ = std::move(*context);
    options_.data_dir = dir_ / "data";
  }

  Look run_until_shown(const std::string& wanted, const std::string& script = "") {
    Look look;
    std::unique_ptr<Watcher> watcher;
    std::string program = "tavolyn";
    char* argv[] = {program.data(), nullptr};
    int code = app::run_desktop(options_, *context_, argv, [&](shell::DesktopHost& host) {
      watcher = std::make_unique<Watcher>(host, wanted, script, look);
      watcher->poll();
    });
    EXPECT_EQ(code, 0);
    return look;
  }

  static void keep_picture(const Look& look, const std::string& name) {
    std::filesystem::path folder = TAVOLYN_TEST_ARTIFACTS;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << look.png;
  }

  testing::Xvfb xvfb_;
  testing::TempDir dir_;
  std::unique_ptr<shell::ApplicationContext> context_;
  app::Options options_;
};

TEST_F(DesktopProgram, ShowsTheWizardThenTheSignInScreenInAnOwnerOnlyFolder) {
  // A new installation: the main window greets with the set-up wizard.
  Look fresh = run_until_shown("Welcome to Tavolyn");
  EXPECT_TRUE(fresh.shown) << fresh.problem << "\nThe window showed:\n" << fresh.text;
  EXPECT_NE(fresh.text.find("Get Started"), std::string::npos) << fresh.text;
  EXPECT_EQ(fresh.expo, "hidden");
  keep_picture(fresh, "desktop-new-installation.png");
  EXPECT_GT(colour_count(fresh.png), 16u) << "the window's picture is (nearly) one flat colour";
  EXPECT_EQ(open_entries(options_.data_dir), std::vector<std::string>{});

  // The set-up done (as another terminal's join would leave it), and the
  // folder opened up as an older version left it.
  {
    auto db = db::Connection::open(options_.data_dir / "pos.db");
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("INSERT INTO terminal_config (id, terminal_id, terminal_name, role) "
                            "VALUES (1, 'T2', 'Bar', 'client')")
                    .ok());
    ASSERT_TRUE(db->execute("UPDATE settings SET setup_completed = 1, restaurant_name = 'Spice Route' WHERE id = 1").ok());
  }
  namespace fs = std::filesystem;
  fs::permissions(options_.data_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(options_.data_dir / "pos.db", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
  fs::permissions(options_.data_dir / "webview", fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);

  // The page's own store calls, through the window's bridge, name the
  // program's files: each is refused.
  const std::string attempts = R"(
    const names = ['pos.db', 'pos.db-wal', 'pos.db-shm', 'data.key', 'audit_hmac.key.enc', 'queue.db',
                   'demo-credentials.txt', 'webview', '../pos.db', 'stores/../pos.db'];
    const refused = [];
    for (const path of names) {
      await window.__TAVOLYN_BRIDGE__.invoke('plugin:store|load', { path }).then(
        () => undefined, (e) => { if (String(e).startsWith('Invalid store name')) refused.push(path); });
    }
    const expo = await window.__TAVOLYN_BRIDGE__.invoke('open_expo_window', {}).then(
      (r) => String(r), (e) => 'refused: ' + e);
    return refused.join(',') + ' expo:' + expo;)";
  Look done = run_until_shown("Sign in to continue", attempts);
  EXPECT_TRUE(done.shown) << done.problem << "\nThe window showed:\n" << done.text;
  keep_picture(done, "desktop-sign-in.png");
  EXPECT_GT(colour_count(done.png), 16u) << "the window's picture is (nearly) one flat colour";
  EXPECT_EQ(done.in_page,
            "pos.db,pos.db-wal,pos.db-shm,data.key,audit_hmac.key.enc,queue.db,demo-credentials.txt,webview,"
            "../pos.db,stores/../pos.db expo:null");
  EXPECT_EQ(done.expo, "shown");
  EXPECT_EQ(open_entries(options_.data_dir), std::vector<std::string>{});
}

// A till with a 1024 x 768 screen: the window fits it, and the cart shows
// several lines with "Pay" on screen.
class SmallScreenProgram : public DesktopProgram {
 protected:
  SmallScreenProgram() : DesktopProgram("1024x768x24") {}
};

TEST_F(SmallScreenProgram, WindowFitsTheScreenWithTheCartAndPayInView) {
  ::setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Owner1234", 1);
  ::setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Staff1234", 1);
  ::setenv("TAVOLYN_DEMO_PINS", "2580,3691,4702,5813,6924,7035", 1);
  Look fresh = run_until_shown("Welcome to Tavolyn");
  ASSERT_TRUE(fresh.shown) << fresh.problem << "\nThe window showed:\n" << fresh.text;
  {
    auto db = db::Connection::open(options_.data_dir / "pos.db");
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->execute("UPDATE settings SET setup_completed = 1, restaurant_name = 'Spice Route' WHERE id = 1").ok());
  }
  // Signed in through the window's own bridge; the next start finds the session.
  Look sign_in = run_until_shown("Sign in to continue", R"(
    const bridge = window.__TAVOLYN_BRIDGE__;
    const r = await bridge.invoke('pin_login', { input: { username: 'owner', pin: '2580' } });
    const rid = await bridge.invoke('plugin:store|load', { path: '.auth.dat' });
    await bridge.invoke('plugin:store|set', { rid, key: 'auth', value: { user: r.user, token: r.token, permissions: r.permissions, expiresAt: r.expiresAt } });
    await bridge.invoke('plugin:store|save', { rid });
    return 'signed in';)");
  ASSERT_EQ(sign_in.in_page, "signed in") << sign_in.problem;

  // Six lines tapped in as a cashier would, then what the screen shows of them.
  Look billing = run_until_shown("Current Order", R"(
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    const open = () => document.querySelector('[role="dialog"]:not([data-state="closed"])');
    const until = async (what, f) => {
      for (let i = 0; i < 100; i += 1) { const v = f(); if (v) return v; await sleep(100); }
      throw new Error('no ' + what + ' (' + (open() ? open().innerText : 'no dialog') + ')');
    };
    (await until('Takeaway', () => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === 'Takeaway'))).click();
    for (let i = 0; i < 6; i += 1) {
      const tiles = await until('tiles', () => { const t = document.querySelectorAll('[data-testid="menu-tile"]'); return t.length > i && t; });
      tiles[i].click();
      (await until('Add to Cart', () => open() && [...open().querySelectorAll('button')].find((b) => b.textContent.includes('Add to Cart') && !b.disabled))).click();
      await until('the dialog to close', () => !open());
    }
    await until('six lines', () => document.querySelectorAll('[data-testid="cart-line"]').length === 6);
    await sleep(500);
    const list = document.querySelector('[data-testid="cart-panel"] ul').parentElement.getBoundingClientRect();
    const lines = [...document.querySelectorAll('[data-testid="cart-line"]')].filter((l) => {
      const r = l.getBoundingClientRect();
      return r.top >= list.top - 0.5 && r.bottom <= list.bottom + 0.5;
    }).length;
    const pay = [...document.querySelectorAll('[data-testid="cart-panel"] button')].find((b) => b.textContent.trim().startsWith('Pay'));
    const p = pay.getBoundingClientRect();
    const inView = p.top >= 0 && p.left >= 0 && p.bottom <= screen.height && p.right <= screen.width;
    return `window ${innerWidth}x${innerHeight} on ${screen.width}x${screen.height}, ${lines} lines in view, Pay ${inView ? 'in view' : 'off screen'}`;)");
  EXPECT_TRUE(billing.shown) << billing.problem << "\nThe window showed:\n" << billing.text;
  keep_picture(billing, "desktop-billing-1024x768.png");
  EXPECT_GT(colour_count(billing.png), 16u);
  // At least five lines: the screen's height goes to the cart, not to rows of buttons.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(billing.in_page, m,
                               std::regex(R"(window 1024x768 on 1024x768, (\d+) lines in view, Pay in view)")))
      << billing.in_page;
  EXPECT_GE(std::stoi(m[1]), 5) << billing.in_page;
}

}  // namespace
}  // namespace tavolyn
