#pragma once
// The offer commands as the command table calls them: each is one call of a
// helper of commands/kit/run.hpp.

#include <span>
#include <vector>

#include "commands/kit/command_row.hpp"
#include "commands/kit/context.hpp"
#include "commands/offers/offers_args.hpp"
#include "common/result.hpp"
#include "models/offers/offer.hpp"
#include "models/orders/order.hpp"

namespace tavolyn::offers {

using commands::CommandContext;

Result<std::vector<models::OfferDetail>> get_offers_command(CommandContext& ctx, commands::GetOffersArgs args);
Result<models::OfferDetail> get_offer_command(CommandContext& ctx, commands::OfferIdArgs args);
Result<models::OfferDetail> create_offer_command(CommandContext& ctx, commands::CreateOfferArgs args);
Result<models::OfferDetail> update_offer_command(CommandContext& ctx, commands::UpdateOfferArgs args);
Status delete_offer_command(CommandContext& ctx, commands::OfferIdArgs args);
Result<std::vector<models::ApplicableOffer>> get_applicable_offers_command(CommandContext& ctx,
                                                                           commands::GetApplicableOffersArgs args);
Result<bool> record_offer_usage_command(CommandContext& ctx, commands::OfferOrderArgs args);
Result<models::Order> apply_offer_command(CommandContext& ctx, commands::ApplyOfferArgs args);
Result<models::Order> remove_offer_command(CommandContext& ctx, commands::OfferOrderArgs args);

// The rows of offers (rows.hpp), as the command table reads them.
std::span<const commands::CommandRow> command_rows();

}  // namespace tavolyn::offers
