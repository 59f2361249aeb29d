#pragma once
// The installation's audit key as the primary hands it to a terminal of its
// installation that holds none (one that joined while joiners could not
// take it), so that every terminal signs and verifies the entries it writes
// under the one key:
//
//   GET /api/sync/audit-key   authorization as the other sync routes
//     200 {"seed":TEXT,"wrapped":TEXT}   a portable backup of the key
//                                        (crypto::portable_audit_key_backup)
//     404 {"success":false,"message":TEXT}  the primary holds no audit key
//                                        (a primary of an earlier release:
//                                        404 with no such body)
//
// The taker wraps the key under its own data key before it uses it
// (KeyCustody::take_audit_key).

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace tavolyn::sync {

inline constexpr std::string_view kAuditKeyPath = "/api/sync/audit-key";

struct AuditKeyOffer {
  std::string seed;
  std::string wrapped;
};

template <class = void>
constexpr auto json_record(std::type_identity<AuditKeyOffer>) {
  using namespace json;
  return record<AuditKeyOffer>("AuditKeyOffer", field("seed", &AuditKeyOffer::seed),
                               field("wrapped", &AuditKeyOffer::wrapped));
}

}  // namespace tavolyn::sync
