// Every codec of the family is compiled here once (see customers.cpp).
#include "models/offers/discount.hpp"
#include "models/offers/offer.hpp"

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
template class RowReader<models::Offer>;
template class RowReader<models::OfferRule>;
template class RowReader<models::OfferReward>;
template class RowReader<models::OfferDetail>;

template struct Codec<models::Coupon>;
template struct Codec<models::CouponValidation>;
template struct Codec<models::DiscountReason>;
template struct Codec<models::DiscountLimits>;
template class RowReader<models::Coupon>;
template class RowReader<models::DiscountReason>;
template class RowReader<models::DiscountLimits>;
}  // namespace tavolyn::json
