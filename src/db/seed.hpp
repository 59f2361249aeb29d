#pragma once
// Rows a new "pos.db" starts with: the settings row and counters, the sample
// restaurant, and the six demonstration accounts.

#include <array>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

// The demonstration accounts' credentials are a setting of the installation:
// TAVOLYN_DEMO_OWNER_PASSWORD, TAVOLYN_DEMO_STAFF_PASSWORD and TAVOLYN_DEMO_PINS
// (six four-digit PINs, comma-separated, in account order) set them; without
// them random ones are drawn once and kept in kDemoCredentialsFile in the data
// folder, readable by the owner only.
inline constexpr const char* kDemoCredentialsFile = "demo-credentials.txt";

struct DemoCredentials {
  std::string owner_password;
  std::string staff_password;
  std::array<std::string, 6> pins;  // owner, manager, kitchen1, bar1, waiter1, waiter2
};

// Environment first, then the file in `data_dir`, else drawn and written there.
Result<DemoCredentials> load_demo_credentials(const std::filesystem::path& data_dir);
Result<DemoCredentials> parse_demo_credentials_file(std::string_view text);

DbResult<void> insert_default_rows(Connection& conn);

// The menu item a platform's dish without a mapping is booked as (and its
// category), so that such a line keeps its foreign key here and wherever a
// full sync brings it. Neither is ever offered on a menu: every read that
// lists dishes or categories leaves out kPlaceholderMenuId. Inserted, when
// missing, at every opening.
inline constexpr const char* kPlaceholderMenuId = "unmapped";
// The same id as an SQL literal, for the statements that leave it out.
#define TAVOLYN_PLACEHOLDER_MENU_ID "'unmapped'"
DbResult<void> seed_placeholder_menu_item(Connection& conn);

// The sample restaurant, unless the set-up has completed or a category
// other than the placeholder's exists; true when it was inserted.
DbResult<bool> seed_demo_data(Connection& conn);

// The demonstration accounts' password and PIN hashes (twelve bcrypt hashes
// at cost 12), computed on threads of their own from the moment they are
// started, so that a new file's schema is built meanwhile. Destroying it
// waits for the threads.
class PendingDemoUsers {
 public:
  static PendingDemoUsers start(const std::filesystem::path& data_dir);

  // Waits for the hashes: (password hash, PIN hash) per account in account
  // order, or the error of the credentials or of the hashing.
  Result<std::array<std::pair<std::string, std::string>, 6>> take();

 private:
  Status loaded_;
  std::vector<std::future<Result<std::string>>> hashes_;
};

// The six accounts when the user table is empty; true when they were inserted.
DbResult<bool> seed_demo_users(Connection& conn, const std::filesystem::path& data_dir);
// The same with hashes started earlier; `pending` is spent only when inserting.
DbResult<bool> seed_demo_users(Connection& conn, PendingDemoUsers& pending);

}  // namespace tavolyn::db
