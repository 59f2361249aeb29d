// Every codec of the family is compiled here once (see customers.cpp).
#include "models/offers/discount.hpp"
#include "models/offers/offer.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
template struct Codec<models::Offer>;
template struct Codec<models::OfferRule>;
template struct Codec<models::OfferReward>;
template struct Codec<models::OfferDetail>;
template struct Codec<models::ApplicableOffer>;
template struct Codec<models::ApplicableHours>;
template struct Codec<models::CreateOfferRuleInput>;
template struct Codec<models::CreateOfferRewardInput>;
template struct Codec<models::CreateOfferInput>;
template struct Codec<models::UpdateOfferInput>;
template struct Codec<models::OfferEvaluationContext>;

template struct Codec<models::Coupon>;
template struct Codec<models::CouponValidation>;
template struct Codec<models::DiscountReason>;
template struct Codec<models::DiscountLimits>;
}  // namespace tavolyn::json

namespace tavolyn::models {
template class RowReader<Offer>;
template class RowReader<OfferRule>;
template class RowReader<OfferReward>;
template class RowReader<OfferDetail>;
template class RowReader<Coupon>;
template class RowReader<DiscountReason>;
template class RowReader<DiscountLimits>;
}  // namespace tavolyn::models
