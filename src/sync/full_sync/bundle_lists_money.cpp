// The readers of the bundle's lists of money: payments, refunds, credit
// notes, Z reports and their tax breakdowns, shifts and the day's figures.
#include "sync/full_sync/bundle_lists.hpp"

namespace tavolyn::sync::full_sync {

template struct BundleListReader<models::Payment>;
template struct BundleListReader<models::PaymentRefund>;
template struct BundleListReader<models::PaymentRefundTaxBreakdown>;
template struct BundleListReader<models::CreditNote>;
template struct BundleListReader<models::CreditNoteTaxBreakdown>;
template struct BundleListReader<models::SyncCreditNoteItem>;
template struct BundleListReader<models::ZReport>;
template struct BundleListReader<models::ZReportTaxBreakdown>;
template struct BundleListReader<models::SyncShift>;
template struct BundleListReader<models::SyncCashDeclaration>;
template struct BundleListReader<models::SyncCashEntry>;
template struct BundleListReader<models::SyncSettlementRecord>;
template struct BundleListReader<models::SyncDailyAggregate>;

}  // namespace tavolyn::sync::full_sync
