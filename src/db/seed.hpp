#pragma once
// Rows a new "pos.db" starts with: the settings row and counters, the sample
// restaurant, and the six demonstration accounts.

#include <array>
#include <filesystem>
#include <string>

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
DbResult<void> seed_demo_data(Connection& conn);
DbResult<void> seed_demo_users(Connection& conn, const std::filesystem::path& data_dir);

}  // namespace tavolyn::db
