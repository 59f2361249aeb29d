#pragma once
// The rows of offers in the command table: each command's name, the
// subsystem that owns it, how it runs and the permission it needs.
// commands.cpp hands them to the dispatcher and its bodies read their
// permission from them (commands/kit/command_row.hpp).

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/offers/commands.hpp"
#include "commands/offers/offers_args.hpp"

namespace tavolyn::offers {

inline constexpr auto kRows = [] {
  using namespace commands;
  return std::array{
      // 20 Offers and discounts
      command<ApplyOfferArgs, &apply_offer_command>("apply_offer", 20, Mode::task),
      command<CreateOfferArgs, &create_offer_command>("create_offer", 20, Mode::sync, needs("offer:create")),
      command<OfferIdArgs, &delete_offer_command>("delete_offer", 20, Mode::sync, needs("offer:delete")),
      command<GetApplicableOffersArgs, &get_applicable_offers_command>("get_applicable_offers", 20, Mode::sync),
      command<OfferIdArgs, &get_offer_command>("get_offer", 20, Mode::sync),
      command<GetOffersArgs, &get_offers_command>("get_offers", 20, Mode::sync),
      command<OfferOrderArgs, &record_offer_usage_command>("record_offer_usage", 20, Mode::sync),
      command<OfferOrderArgs, &remove_offer_command>("remove_offer", 20, Mode::task),
      command<UpdateOfferArgs, &update_offer_command>("update_offer", 20, Mode::sync, needs("offer:edit")),
  };
}();

}  // namespace tavolyn::offers
