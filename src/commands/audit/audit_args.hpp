/*
 * Declares what the audit-log commands take from their caller. Each argument record carries a
 * kParams tuple that ties the outside name of a parameter to its member, with "token" read first;
 * AuditLogFilter is a nested value and is described by json_record instead. The outside names are
 * camelCase and independent of the member names, so a member can be renamed freely while a changed
 * string changes what callers must send.
 */
#pragma once
// Argument records of the commands of Audit log, backups and data retention, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

// A default-built filter has every criterion absent.
struct AuditLogFilter {
  std::optional<std::string> user_id = std::nullopt;
  std::optional<std::string> action = std::nullopt;
  std::optional<std::string> entity_type = std::nullopt;
  // Both dates are plain text here; their form is not checked by this record.
  std::optional<std::string> date_from = std::nullopt;
  std::optional<std::string> date_to = std::nullopt;
  std::optional<std::int32_t> limit = std::nullopt;
};
template <class = void>
constexpr auto json_record(std::type_identity<AuditLogFilter>) {
  using namespace tavolyn::json;
  // The order of the fields matters as well as their names, because the array form is read from
  // this same list.
  return record<AuditLogFilter>("AuditLogFilter",
      field("userId", &AuditLogFilter::user_id),
      field("action", &AuditLogFilter::action),
      field("entityType", &AuditLogFilter::entity_type),
      field("dateFrom", &AuditLogFilter::date_from),
      field("dateTo", &AuditLogFilter::date_to),
      field("limit", &AuditLogFilter::limit));
}

// Parameters, in the order in which they are read.

struct GetAuditLogsArgs {
  std::string token;
  // The whole filter may be absent, which is distinct from a filter that is present with no
  // criterion set.
  std::optional<AuditLogFilter> filter;
  static constexpr auto kParams =
      std::tuple{param("token", &GetAuditLogsArgs::token), param("filter", &GetAuditLogsArgs::filter)};
};

// The entity's type and id are both required here, unlike the optional entity_type of
// AuditLogFilter.
struct GetEntityAuditLogsArgs {
  std::string token;
  std::string entity_type;
  std::string entity_id;
  std::optional<std::int32_t> limit;
  static constexpr auto kParams = std::tuple{
      param("token", &GetEntityAuditLogsArgs::token), param("entityType", &GetEntityAuditLogsArgs::entity_type),
      param("entityId", &GetEntityAuditLogsArgs::entity_id), param("limit", &GetEntityAuditLogsArgs::limit)};
};

// Only the token and the action are required, so an entry can be made without a user, an entity or
// details.
struct CreateAuditLogArgs {
  std::string token;
  std::optional<std::string> user_id;
  std::string action;
  std::optional<std::string> entity_type;
  std::optional<std::string> entity_id;
  std::optional<std::string> details;
  static constexpr auto kParams = std::tuple{
      param("token", &CreateAuditLogArgs::token),          param("userId", &CreateAuditLogArgs::user_id),
      param("action", &CreateAuditLogArgs::action),        param("entityType", &CreateAuditLogArgs::entity_type),
      param("entityId", &CreateAuditLogArgs::entity_id),   param("details", &CreateAuditLogArgs::details)};
};

// No member is optional: the acknowledgement needs the PIN, the reason and the failure's id
// together.
struct AcknowledgeAuditIntegrityFailureArgs {
  std::string token;
  std::string manager_pin;
  std::string failure_reason;
  std::string failure_id;
  static constexpr auto kParams = std::tuple{param("token", &AcknowledgeAuditIntegrityFailureArgs::token),
                                             param("managerPin", &AcknowledgeAuditIntegrityFailureArgs::manager_pin),
                                             param("failureReason",
                                                   &AcknowledgeAuditIntegrityFailureArgs::failure_reason),
                                             param("failureId", &AcknowledgeAuditIntegrityFailureArgs::failure_id)};
};

}  // namespace tavolyn::commands
