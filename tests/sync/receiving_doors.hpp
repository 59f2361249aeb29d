#pragma once
// The doors a copy of a row from another terminal comes in by, as the tests
// of what a received copy leaves run through each: the bar's live link entry
// and its push, both to the primary, and a till's catch-up pull from it.

#include <gtest/gtest.h>

#include <string>

namespace tavolyn::sync::testing {

enum class ReceivingDoor { entry, push, pull };

inline std::string receiving_door_name(const ::testing::TestParamInfo<ReceivingDoor>& door) {
  switch (door.param) {
    case ReceivingDoor::entry:
      return "LiveEntry";
    case ReceivingDoor::push:
      return "Push";
    case ReceivingDoor::pull:
      return "Pull";
  }
  return "Unknown";
}

}  // namespace tavolyn::sync::testing
