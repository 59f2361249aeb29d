/*
 * Fills a new database with its default settings and counters, a placeholder menu item, the sample
 * menu and six sample accounts. The account credentials come from the environment, else from a
 * file in the data directory, else from random draws that are saved to that file. They are hashed
 * on background tasks held by PendingDemoUsers, whose results the user seed collects and inserts.
 * The sample menu and the accounts are each guarded by a check of what the database already holds,
 * so a repeated call adds nothing to a filled one.
 */
#include "db/seed.hpp"

#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <vector>

#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/random.hpp"
#include "crypto/credentials.hpp"
#include "crypto/password_hash.hpp"

namespace tavolyn::embedded {
extern const std::string_view demo_data_sql;
}

namespace tavolyn::db {
namespace {

struct DemoAccount {
  const char* id;
  const char* username;
  const char* display_name;
  const char* role;
};

// The position ties each account to its credentials: entry i takes pins[i] and the i-th pair of
// hashes, and entry 0 alone takes the owner password. Reordering the rows hands PINs to other
// accounts.
constexpr DemoAccount kDemoAccounts[6] = {
    {"user_default_owner", "owner", "Owner", "owner"},
    {"user-mgr-1", "manager", "Manager", "manager"},
    {"user-kitchen-1", "kitchen1", "Kitchen", "kitchen"},
    {"user-bar-1", "bar1", "Bar", "bar"},
    {"user-waiter-1", "waiter1", "Waiter 1", "waiter"},
    {"user-waiter-2", "waiter2", "Waiter 2", "waiter"},
};

Status check_pins(const std::array<std::string, 6>& pins) {
  std::set<std::string> seen;
  for (const auto& p : pins) {
    if (p.size() != 4 || p.find_first_not_of("0123456789") != std::string::npos) {
      return err("Invalid demonstration PINs: expected six four-digit PINs separated by commas");
    }
    if (!seen.insert(p).second) return err("Invalid demonstration PINs: each account needs a different PIN");
  }
  return {};
}

// Blanks around an item are trimmed, so spaces after the commas do no harm. An item of blanks
// alone becomes empty, still fills a place and is then refused by check_pins for its length.
Result<std::array<std::string, 6>> parse_pins(std::string_view text) {
  std::array<std::string, 6> pins;
  std::size_t n = 0;
  std::string item;
  std::istringstream in{std::string(text)};
  while (std::getline(in, item, ',')) {
    auto b = item.find_first_not_of(" \t");
    auto e = item.find_last_not_of(" \t\r\n");
    item = b == std::string::npos ? "" : item.substr(b, e - b + 1);
    // Checked before the store, since a seventh item would be written past the end of the array.
    if (n == 6) return err("Invalid demonstration PINs: expected six four-digit PINs separated by commas");
    pins[n++] = item;
  }
  if (n != 6) return err("Invalid demonstration PINs: expected six four-digit PINs separated by commas");
  TRY(check_pins(pins));
  return pins;
}

// Eight letters and digits with at least one upper-case letter, one lower-case
// letter and one digit, so a demonstration password meets the password rules.
Result<std::string> draw_password() {
  // I, O, l, o, 0 and 1 are left out, being easily misread when a password is copied by hand.
  static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
  for (;;) {
    auto bytes = TRY(random_bytes(8));
    std::string pw;
    for (auto b : bytes) pw.push_back(alphabet[b % alphabet.size()]);
    // A draw that misses a required kind of character, such as eight letters without a digit, is
    // thrown away whole and drawn again.
    if (crypto::validate_password_strength(pw).ok()) return pw;
  }
}

Result<std::array<std::string, 6>> draw_pins() {
  std::array<std::string, 6> pins;
  std::set<std::string> seen;
  std::size_t n = 0;
  while (n < 6) {
    auto bytes = TRY(random_bytes(2));
    // Two bytes give 0 to 65535, cut to four digits: 0x30 and 0x39 make 12345, which becomes 2345.
    // The zero padding below keeps small values four digits long, 42 becoming "0042".
    unsigned v = (static_cast<unsigned>(bytes[0]) << 8 | bytes[1]) % 10000u;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04u", v);
    std::string pin(buf);
    // A refused or repeated PIN leaves n as it is, so the loop goes on until six different ones
    // are stored.
    if (!crypto::validate_pin_strength(pin).ok() || !seen.insert(pin).second) continue;
    pins[n++] = pin;
  }
  return pins;
}

// The keys and the comma-separated PINs must stay readable by parse_demo_credentials_file, which
// skips the '#' lines; the next load reads this text back.
std::string credentials_file_text(const DemoCredentials& c) {
  std::ostringstream out;
  out << "# Sign-in for the sample accounts of a new installation (removed by the set-up wizard).\n"
      << "# Accounts: owner, manager, kitchen1, bar1, waiter1, waiter2.\n"
      << "owner_password=" << c.owner_password << "\n"
      << "staff_password=" << c.staff_password << "\n"
      << "pins=";
  for (std::size_t i = 0; i < c.pins.size(); ++i) out << (i ? "," : "") << c.pins[i];
  out << "\n";
  return out.str();
}

}  // namespace

// Unknown keys and lines without '=' are ignored, and a repeated key takes its last value.
// Malformed PINs end the parse at once with their own error.
Result<DemoCredentials> parse_demo_credentials_file(std::string_view text) {
  DemoCredentials c;
  bool has_owner = false, has_staff = false, has_pins = false;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first '=' only, so a password may itself contain one: "owner_password=a=b"
    // gives "a=b". Blanks are kept as part of the key or value.
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "owner_password") c.owner_password = value, has_owner = true;
    else if (key == "staff_password") c.staff_password = value, has_staff = true;
    else if (key == "pins") c.pins = TRY(parse_pins(value)), has_pins = true;
  }
  if (!has_owner || !has_staff || !has_pins || c.owner_password.empty() || c.staff_password.empty()) {
    return err(std::string("Invalid demonstration credentials file: expected owner_password, staff_password and pins"));
  }
  return c;
}

Result<DemoCredentials> load_demo_credentials(const std::filesystem::path& data_dir) {
  const char* owner = std::getenv("TAVOLYN_DEMO_OWNER_PASSWORD");
  const char* staff = std::getenv("TAVOLYN_DEMO_STAFF_PASSWORD");
  const char* pins = std::getenv("TAVOLYN_DEMO_PINS");
  // One variable being set is enough to rule out the file and the draw; a partial set is an error
  // rather than being completed from elsewhere. An empty PIN list passes the check below but is
  // refused by parse_pins.
  if (owner != nullptr || staff != nullptr || pins != nullptr) {
    if (owner == nullptr || staff == nullptr || pins == nullptr || owner[0] == '\0' || staff[0] == '\0') {
      return err(std::string(
          "Invalid demonstration credentials: set all of TAVOLYN_DEMO_OWNER_PASSWORD, TAVOLYN_DEMO_STAFF_PASSWORD "
          "and TAVOLYN_DEMO_PINS, or none"));
    }
    auto parsed = TRY(parse_pins(pins));
    return DemoCredentials{owner, staff, std::move(parsed)};
  }

  auto file = data_dir / kDemoCredentialsFile;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // A file that exists but cannot be opened ends the load here, instead of falling through to
    // newly drawn credentials.
    if (!in) return err("Failed to read " + file.string());
    return parse_demo_credentials_file(text.str());
  }

  // Drawn one by one: a TRY leaving an aggregate initialiser would skip
  // destroying the members already made.
  auto owner_password = TRY(draw_password());
  auto staff_password = TRY(draw_password());
  auto drawn_pins = TRY(draw_pins());
  DemoCredentials drawn{std::move(owner_password), std::move(staff_password), std::move(drawn_pins)};
  // Saved before anything is returned: if the write fails the load fails too, so no account is
  // created with a password that nobody can look up.
  TRY(write_private_file(file, credentials_file_text(drawn)));
  log::get("tavolyn_lib::db")->info("Demonstration account credentials written to {}", file.string());
  return drawn;
}

// A new installation takes stock off as it sells from the first day (a dish
// without a recipe takes nothing); an existing one keeps the choice it stored,
// since the row is only ever inserted into a new file.
DbResult<void> insert_default_rows(Connection& conn) {
  return conn.execute_batch(
      "INSERT OR IGNORE INTO settings (id, restaurant_name, currency, bill_prefix, kot_prefix, "
      "auto_deduction_enabled) VALUES (1, 'My Restaurant', 'INR', 'B', 'K', 1);"
      "INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('order_number', 'B', 0, 1);"
      "INSERT OR IGNORE INTO counters (id, prefix, current_value, reset_daily) VALUES ('kot_number', 'K', 0, 1);");
}

DbResult<void> seed_placeholder_menu_item(Connection& conn) {
  // Switched off and unavailable, so that a read which forgets the id still
  // offers neither; its station is the kitchen's, where a ticket can route it.
  TRY(conn.execute(
      "INSERT OR IGNORE INTO categories (id, name, is_active) VALUES (?1, 'Unmapped platform items', 0)",
      kPlaceholderMenuId));
  // The same id serves as the item's own and as its category's, which is why the category is
  // inserted first.
  TRY(conn.execute(
      "INSERT OR IGNORE INTO menu_items (id, category_id, name, price, tax_rate, is_available, station) "
      "VALUES (?1, ?1, 'Unmapped platform item', 0, 5, 0, 'kitchen')",
      kPlaceholderMenuId));
  return {};
}

DbResult<bool> seed_demo_data(Connection& conn) {
  // A failed read is not passed on; it counts as a set-up not completed, and the category count
  // below decides.
  auto completed = conn.query_one<std::int64_t>("SELECT COALESCE(setup_completed, 0) FROM settings WHERE id = 1");
  if (completed.ok() && *completed == 1) return false;
  // The placeholder's category is left out of the count, or its presence alone would keep the
  // sample menu from being inserted.
  auto categories = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM categories WHERE id <> ?1", kPlaceholderMenuId));
  if (categories > 0) return false;
  TRY(conn.execute_batch(embedded::demo_data_sql));
  return true;
}

// Credentials are loaded before this returns, while the hashing goes on behind it. A load error is
// kept in loaded_ and reported by take().
PendingDemoUsers PendingDemoUsers::start(const std::filesystem::path& data_dir) {
  PendingDemoUsers pending;
  auto creds = load_demo_credentials(data_dir);
  if (!creds) {
    pending.loaded_ = err(creds.error());
    return pending;
  }
  // The hashes are independent: they run side by side and the rows go in in order.
  for (std::size_t i = 0; i < 6; ++i) {
    const std::string& pw = i == 0 ? creds->owner_password : creds->staff_password;
    // Each task captures its own copy of the text, since creds is gone once start returns. The
    // password goes in before the PIN, giving places 2i and 2i+1, which take() relies on.
    pending.hashes_.push_back(std::async(std::launch::async, [pw] { return crypto::hash_password(pw); }));
    pending.hashes_.push_back(std::async(std::launch::async, [pin = creds->pins[i]] { return crypto::hash_pin(pin); }));
  }
  return pending;
}

// Waits for the hashes still being computed. The account at index 3, bar1, gets results 6 and 7.
// Success empties the list, so a second call fails the size check.
Result<std::array<std::pair<std::string, std::string>, 6>> PendingDemoUsers::take() {
  if (!loaded_) return err(loaded_.error());
  if (hashes_.size() != 12) return err(std::string("The demonstration accounts' hashes were already taken"));
  std::array<std::pair<std::string, std::string>, 6> out;
  for (std::size_t i = 0; i < 6; ++i) {
    auto pw = hashes_[2 * i].get();
    auto pin = hashes_[2 * i + 1].get();
    if (!pw) return err(pw.error());
    if (!pin) return err(pin.error());
    out[i] = {std::move(*pw), std::move(*pin)};
  }
  hashes_.clear();
  return out;
}

DbResult<bool> seed_demo_users(Connection& conn, const std::filesystem::path& data_dir) {
  auto users = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM users"));
  // Tested before start, so that a database with users neither loads or writes credentials nor
  // spends time on hashing.
  if (users > 0) return false;
  auto pending = PendingDemoUsers::start(data_dir);
  return seed_demo_users(conn, pending);
}

DbResult<bool> seed_demo_users(Connection& conn, PendingDemoUsers& pending) {
  auto users = TRY(conn.query_one<std::int64_t>("SELECT COUNT(*) FROM users"));
  // Repeated here because a caller may have started the hashing itself before knowing whether
  // users exist; in that case the hashes are left untaken.
  if (users > 0) return false;
  auto hashes = pending.take();
  if (!hashes) return err(DbError::other(hashes.error()));
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& a = kDemoAccounts[i];
    TRY(conn.execute(
        "INSERT OR IGNORE INTO users (id, username, display_name, role, password_hash, pin, is_active, "
        "must_change_password, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, 0, datetime('now'), datetime('now'))",
        a.id, a.username, a.display_name, a.role, (*hashes)[i].first, (*hashes)[i].second));
  }
  return true;
}

}  // namespace tavolyn::db
