#pragma once
// The auth fixture's database with every column that set-up and the settings
// record read, for databases whose migrations do not add them yet.

#include "auth_fixture.hpp"

namespace tavolyn::testing {

void ensure_setup_schema(db::Connection& conn);

class SetupTest : public AuthTest {
 protected:
  void SetUp() override;
};

}  // namespace tavolyn::testing
