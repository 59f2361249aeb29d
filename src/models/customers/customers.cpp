// Every codec of the family is compiled here once, the paths that no caller
// uses yet included, so that a declaration that does not fit its readers or
// writers fails in this library rather than in a later user.
#include "models/customers/credit.hpp"
#include "models/customers/customer.hpp"
#include "models/customers/loyalty.hpp"
#include "models/customers/loyalty_programme.hpp"
#include "models/row.hpp"

namespace tavolyn::json {
template struct Codec<models::Customer>;
template struct Codec<models::CustomerSummary>;
template struct Codec<models::CustomerPage>;

template struct Codec<models::SyncLoyaltyTransaction>;
template struct Codec<models::LoyaltyTransaction>;
template struct Codec<models::LoyaltySettings>;
template struct Codec<models::LoyaltyTier>;
template struct Codec<models::PointsExpiryCandidate>;
template struct Codec<models::CustomerLoyalty>;
template struct Codec<models::PointsPreview>;
template struct Codec<models::CustomerPointsExpiry>;
template struct Codec<models::PointsExpiryResult>;
template struct Codec<models::RedemptionEligibility>;
template struct Codec<models::LoyaltyReversalReconciliation>;

template struct Codec<models::CreditTransaction>;
template struct Codec<models::CreditStatementEntry>;
template struct Codec<models::CreditStatement>;
template struct Codec<models::CreditReportBucket>;
template struct Codec<models::OutstandingAccount>;
template struct Codec<models::CreditReport>;
template struct Codec<models::CreditEligibility>;
template struct Codec<models::CreditAccountSummary>;
}  // namespace tavolyn::json

namespace tavolyn::models {
template class RowReader<Customer>;
template class RowReader<CustomerSummary>;
template class RowReader<SyncLoyaltyTransaction>;
template class RowReader<LoyaltyTransaction>;
template class RowReader<LoyaltySettings>;
template class RowReader<LoyaltyTier>;
template class RowReader<PointsExpiryCandidate>;
template class RowReader<CreditTransaction>;
}  // namespace tavolyn::models
