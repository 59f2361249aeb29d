// The readers of the bundle's lists of stock and the bar: suppliers, stock
// and its movements, purchase orders, counts, wastage and bottles.
#include "sync/full_sync/bundle_lists.hpp"

namespace tavolyn::sync::full_sync {

template struct BundleListReader<models::SyncSupplier>;
template struct BundleListReader<models::SyncStockItem>;
template struct BundleListReader<models::SyncStockMovement>;
template struct BundleListReader<models::SyncPurchaseOrder>;
template struct BundleListReader<models::SyncPurchaseOrderItem>;
template struct BundleListReader<models::SyncStockAlert>;
template struct BundleListReader<models::SyncPhysicalCount>;
template struct BundleListReader<models::SyncPhysicalCountItem>;
template struct BundleListReader<models::SyncFoodWastageRecord>;
template struct BundleListReader<models::SyncBarWastageRecord>;
template struct BundleListReader<models::SyncBottlePour>;
template struct BundleListReader<models::SyncOpenBottle>;

}  // namespace tavolyn::sync::full_sync
