// The readers of the bundle's lists of the kitchen, the floor, the menu and
// the people: KOTs, reservations, the menu, users, customers and their
// ledgers, and the audit logs.
#include "sync/full_sync/bundle_lists.hpp"

namespace tavolyn::sync::full_sync {

template struct BundleListReader<models::SyncKot>;
template struct BundleListReader<models::SyncKotItem>;
template struct BundleListReader<models::SyncKotStatusChange>;
template struct BundleListReader<models::SyncKotCancellation>;
template struct BundleListReader<models::Reservation>;
template struct BundleListReader<models::WaitlistEntry>;
template struct BundleListReader<models::SyncTableOperationsAudit>;
template struct BundleListReader<models::Category>;
template struct BundleListReader<models::MenuItem>;
template struct BundleListReader<models::SyncMenuItemAudit>;
template struct BundleListReader<models::SyncUser>;
template struct BundleListReader<models::SyncRolePermission>;
template struct BundleListReader<models::AuditLog>;
template struct BundleListReader<models::Customer>;
template struct BundleListReader<models::CreditTransaction>;
template struct BundleListReader<models::SyncLoyaltyTransaction>;

}  // namespace tavolyn::sync::full_sync
