#pragma once
// What the checks of the sync messages' event records share. They run in two
// units, a half of the event families each (event_records_test.cpp,
// event_records_links_test.cpp), that compile side by side: every record is
// checked on every reading path, and all thirty-three took one unit over a
// minute.
#include <string>
#include <string_view>
#include <utility>

#include "models/record_checks.hpp"
#include "sync/messages/sync_message.hpp"
#include "sync_testing.hpp"

namespace tavolyn::sync::testing {

using models::testing::expect_read_rules;
using models::testing::expect_written_and_read_back;
using models::testing::strict_lengths;

inline std::string payload_reason(std::string_view text) { return reason_of(json::from_json<SyncPayload>(text)); }

// The payload written for `event`.
template <class E>
std::string payload_of(E event) {
  return serialize_sync_payload(SyncPayload(std::move(event)));
}

}  // namespace tavolyn::sync::testing
