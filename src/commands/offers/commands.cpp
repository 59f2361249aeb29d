/*
 * Connects the offer commands to the functions that do the work, unpacking each argument record on
 * the way. Reading offers, evaluating a cart, recording usage and applying or removing an offer
 * ask for a session, while creating, updating and deleting an offer also ask for a permission.
 * Applying and removing change an order, so they run as a table act as well.
 */
#include "commands/offers/commands.hpp"

#include "commands/kit/run.hpp"
#include "commands/kit/table_locks.hpp"
#include "commands/kit/take_overs.hpp"
#include "commands/offers/offers.hpp"
#include "commands/offers/rows.hpp"

namespace tavolyn::offers {

using namespace commands;

Result<std::vector<OfferDetail>> get_offers_command(CommandContext& ctx, GetOffersArgs args) {
  return with_session(ctx, args.token, get_offers, args.filter);
}

Result<OfferDetail> get_offer_command(CommandContext& ctx, OfferIdArgs args) {
  return with_session(ctx, args.token, get_offer, args.offer_id);
}

Result<OfferDetail> create_offer_command(CommandContext& ctx, CreateOfferArgs args) {
  // The permission is looked up in the table by this function's own address, so it is written in
  // one place and the row and the check cannot drift apart.
  return with_permission(ctx, args.token, row_code<&create_offer_command>(kRows), create_offer, args.input);
}

Result<OfferDetail> update_offer_command(CommandContext& ctx, UpdateOfferArgs args) {
  return with_permission(ctx, args.token, row_code<&update_offer_command>(kRows), update_offer, args.offer_id,
                         args.input);
}

Status delete_offer_command(CommandContext& ctx, OfferIdArgs args) {
  return with_permission(ctx, args.token, row_code<&delete_offer_command>(kRows), delete_offer, args.offer_id);
}

Result<std::vector<ApplicableOffer>> get_applicable_offers_command(CommandContext& ctx, GetApplicableOffersArgs args) {
  return with_session(ctx, args.token, get_applicable_offers, args.context, args.items);
}

Result<bool> record_offer_usage_command(CommandContext& ctx, OfferOrderArgs args) {
  return with_session(ctx, args.token, record_offer_usage, args.order_id);
}

Result<Order> apply_offer_command(CommandContext& ctx, ApplyOfferArgs args) {
  // The act is keyed by the order's id. The test for a held table runs inside it and before the
  // session helper, so a refusal returns without apply_offer being reached.
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_session(ctx, args.token, apply_offer, args.order_id, args.offer_id);
  });
}

Result<Order> remove_offer_command(CommandContext& ctx, OfferOrderArgs args) {
  return run_table_act(ctx, EditOf::order, args.order_id, [&]() -> Result<Order> {
    // Removing an offer edits the order just as applying one does, so it passes the same test
    // first.
    TRY(refuse_edit_on_held_table(ctx, EditOf::order, args.order_id));
    return with_session(ctx, args.token, remove_offer, args.order_id);
  });
}

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace tavolyn::offers
