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

struct AuditLogFilter {
  std::optional<std::string> user_id;
  std::optional<std::string> action;
  std::optional<std::string> entity_type;
  std::optional<std::string> date_from;
  std::optional<std::string> date_to;
  std::optional<std::int32_t> limit;
};
constexpr auto json_record(std::type_identity<AuditLogFilter>) {
  using namespace tavolyn::json;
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
  std::optional<AuditLogFilter> filter;
  static constexpr auto kParams = std::tuple{param("filter", &GetAuditLogsArgs::filter)};
};

}  // namespace tavolyn::commands
