#pragma once
// The event that tells the day-close screens their figures moved: a payment
// taken or cancelled, cash put in or taken out, a refund given. The drawer
// count compares with expected cash, so it must hear of every such change
// while it is open.

#include <string_view>

#include "commands/kit/services.hpp"
#include "json/value.hpp"

namespace tavolyn::commands {

inline constexpr std::string_view kDayFiguresChangedEvent = "day:figures_changed";

// `cause`: "payment", "payment_cancelled", "cash_entry" or "refund".
inline void emit_day_figures_changed(const Services& services, std::string_view cause) {
  json::Object payload;
  payload.push_back({"cause", json::Value(std::string(cause))});
  services.emit(kDayFiguresChangedEvent, json::Value(std::move(payload)));
}

}  // namespace tavolyn::commands
