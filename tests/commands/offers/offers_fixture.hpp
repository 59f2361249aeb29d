#pragma once
// Offers over the orders fixture's menu and payments: an offer made through
// `create_offer` from its JSON input, and carts written as JSON.

#include <string>
#include <vector>

#include "../payments/payments_fixture.hpp"
#include "commands/offers/commands.hpp"
#include "commands/offers/offers_args.hpp"
#include "json/json.hpp"
#include "models/offers/offer.hpp"

namespace tavolyn::testing {

// Cart lines from their JSON array.
inline std::vector<commands::CartItemForEvaluation> cart(const std::string& items) {
  auto read = json::from_json<std::vector<commands::CartItemForEvaluation>>(items);
  EXPECT_TRUE(read.ok()) << items;
  return read.ok() ? *read : std::vector<commands::CartItemForEvaluation>{};
}

class OffersTest : public PaymentsTest {
 protected:
  // The offer written by `create_offer` from `input` (JSON), as the owner.
  models::OfferDetail make_offer(const std::string& input) {
    auto in = json::from_json<models::CreateOfferInput>(input);
    EXPECT_TRUE(in.ok()) << input;
    auto made = offers::create_offer_command(ctx_, {owner_, in.ok() ? *in : models::CreateOfferInput{}});
    EXPECT_TRUE(made.ok()) << made.error();
    return made.ok() ? *made : models::OfferDetail{};
  }
};

}  // namespace tavolyn::testing
