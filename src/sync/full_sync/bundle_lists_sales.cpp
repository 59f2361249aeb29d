// The readers of the bundle's lists of orders, their lines and logs, and the
// aggregators' orders and payouts.
#include "sync/full_sync/bundle_lists.hpp"

namespace tavolyn::sync::full_sync {

template struct BundleListReader<models::Order>;
template struct BundleListReader<models::OrderItem>;
template struct BundleListReader<models::OrderTaxBreakdown>;
template struct BundleListReader<models::SyncOrderItemAddon>;
template struct BundleListReader<models::SyncOrderOffer>;
template struct BundleListReader<models::SyncOrderCancellation>;
template struct BundleListReader<models::SyncCouponUsage>;
template struct BundleListReader<models::SyncOfferUsage>;
template struct BundleListReader<models::SyncDiscountLog>;
template struct BundleListReader<models::AggregatorOrder>;
template struct BundleListReader<models::SyncAggregatorEvent>;
template struct BundleListReader<models::SyncAggregatorReconciliation>;
template struct BundleListReader<models::SyncAggregatorPayoutRow>;
template struct BundleListReader<models::SyncAggregatorReconResult>;

}  // namespace tavolyn::sync::full_sync
