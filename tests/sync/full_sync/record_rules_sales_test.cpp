// The row records of the sales: the lines' add-ons and offers, the credit-note
// lines, the cancellations, the KOT logs, loyalty and coupons, with bar wastage.
#include "sync/full_sync/record_rules_cases.hpp"

namespace tavolyn::sync::testing {
namespace {

using namespace tavolyn::models;

template <>
std::string Shapes::of<SyncBarWastageRecord>() {
  // exceedsThreshold is an int, whereas appliedAutomatically in SyncOrderOffer is a bool.
  // Declaring it bool would print "bool" and fail here, as the wire would then carry true or false
  // in place of a number.
  return "id text, stockItemId text, wastageType text, quantityMl real, quantityBottles real, "
         "estimatedValue real, reason text, status text, approvedBy text?, approvalAt text?, "
         "rejectedReason text?, recordedBy text, terminalId text?, notes text?, "
         "exceedsThreshold int, thresholdPercent real?, locationId text?, openBottleId text?, "
         "photoPath text?, createdAt text, updatedAt text, businessDate text?";
}
template <>
std::string Shapes::of<SyncOrderItemAddon>() {
  // The plainest trace: field 0 gives "id text" with no separator, field 1 adds ", orderItemId
  // text", and price, a double, adds ", price real". With no optional among them, kind_name never
  // calls itself.
  return "id text, orderItemId text, addonId text, addonName text, price real, createdAt text";
}
template <>
std::string Shapes::of<SyncOrderOffer>() {
  return "id text, orderId text, offerId text, offerName text, discountAmount real, "
         "appliedAutomatically bool, itemsAffected text?, createdAt text";
}
template <>
std::string Shapes::of<SyncCreditNoteItem>() {
  return "id text, creditNoteId text, orderItemId text, itemName text, variantName text?, "
         "quantity int, unitPrice real, taxRate real, totalPrice real, hsnCode text?, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncOrderCancellation>() {
  // Place counts as well as kind: creditNoteId comes after createdAt, and moving it up beside
  // orderItemId in the declaration would fail the test with its type unchanged. originalQty may be
  // null, but cancelledQty may not.
  return "id text, orderId text, orderItemId text?, itemName text?, originalQty int?, "
         "cancelledQty int, cancelType text, reason text, cancelledBy text?, cancelledByName text?, "
         "authLevel text, amountImpact real, createdAt text, creditNoteId text?";
}
template <>
std::string Shapes::of<SyncKotStatusChange>() {
  return "id text, kotId text, orderId text, oldStatus text, newStatus text, changedBy text?, "
         "changedByName text?, reason text?, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncKotCancellation>() {
  return "id text, kotId text, orderId text, reason text, cancelledBy text?, cancelledByName text?, "
         "authLevel text, itemsCancelled int, amountImpact real, terminalId text?, createdAt text";
}
template <>
std::string Shapes::of<SyncLoyaltyTransaction>() {
  // orderId may be null, so a transaction can stand without an order, unlike a SyncCouponUsage,
  // whose orderId is plain text.
  return "id text, customerId text, transactionType text, points int, balanceAfter int, "
         "orderId text?, referenceId text?, description text?, createdBy text?, createdAt text";
}
template <>
std::string Shapes::of<SyncCouponUsage>() {
  return "id text, couponId text, orderId text, customerPhone text?, discountApplied real, "
         "createdAt text";
}

using SalesRecords = ::testing::Types<
    SyncBarWastageRecord,
    SyncOrderItemAddon,
    SyncOrderOffer,
    SyncCreditNoteItem,
    SyncOrderCancellation,
    SyncKotStatusChange,
    SyncKotCancellation,
    SyncLoyaltyTransaction,
    SyncCouponUsage>;
// The header keeps Shapes in an unnamed namespace, so this unit has its own and sees no
// specialization from the others. A record moved to this list must bring its line along. The
// prefix Sales keeps these test names apart from those of the other lists.
INSTANTIATE_TYPED_TEST_SUITE_P(Sales, RowRecord, SalesRecords);

}  // namespace
}  // namespace tavolyn::sync::testing
