// The row records of the kitchen, people and purchasing.
#include "sync/full_sync/record_rules_cases.hpp"

namespace tavolyn::sync::testing {
namespace {

using namespace tavolyn::models;

template <>
std::string Shapes::of<SyncKot>() {
  // Only printed is a bool; the moment of printing is a separate key that may be null, as may each
  // later stage's stamp.
  return "id text, orderId text, kotNumber text, station text, status text, priority text, "
         "printed bool, printedAt text?, terminalId text?, captainId text?, version int, "
         "createdAt text, acknowledgedAt text?, preparingAt text?, readyAt text?, servedAt text?, "
         "completedAt text?, stockDeductedAt text?, businessDate text?";
}
template <>
std::string Shapes::of<SyncKotItem>() {
  return "id text, kotId text, orderItemId text, itemName text, variantName text?, quantity int, "
         "cancelledQty int, notes text?, status text, allergens text?, createdAt text";
}
template <>
std::string Shapes::of<SyncUser>() {
  // The two defaults differ and both are pinned: an absent mustChangePassword reads as false, an
  // absent alertSoundEnabled as true. record_shape applies each to an empty record and prints the
  // result, so flipping one in the declaration turns " = true" into " = false" and fails. roleId
  // between them is optional with no default, hence no suffix.
  return "id text, username text, displayName text, role text, passwordHash text, pin text?, "
         "email text?, phone text?, isActive bool, lastLoginAt text?, createdBy text?, "
         "createdAt text, updatedAt text, mustChangePassword bool = false, roleId text?, "
         "alertSoundEnabled bool = true";
}
template <>
std::string Shapes::of<SyncRolePermission>() {
  // There is no id key: the record opens with the role and the permission, and its createdAt may
  // be null.
  return "roleId text, permissionId text, createdAt text?";
}
template <>
std::string Shapes::of<SyncSupplier>() {
  // isActive is an int here and in SyncStockItem, but a bool in SyncUser, so the same key has two
  // wire kinds depending on the record.
  return "id text, name text, contactPerson text?, phone text?, email text?, address text?, "
         "gstNumber text?, paymentTerms text?, notes text?, isActive int, createdAt text, "
         "updatedAt text";
}
template <>
std::string Shapes::of<SyncStockItem>() {
  // For an optional, kind_name names the inner type and adds "?": currentOpenBottles, an optional
  // std::int32_t, gives "int?", and currentSealedBottles, an optional double, gives "real?". The
  // bottle keys can thus be null, while isLiquor must hold a number.
  return "id text, name text, sku text?, unit text, currentStock real, minimumStock real, "
         "costPerUnit real, supplierId text?, expiryDate text?, storageLocation text?, notes text?, "
         "isActive int, isLiquor int, bottleSizeMl int?, defaultPegMl int?, "
         "currentOpenBottles int?, currentSealedBottles real?, alcoholPercentage real?, "
         "createdAt text, updatedAt text";
}
template <>
std::string Shapes::of<SyncStockMovement>() {
  return "id text, stockItemId text, movementType text, quantity real, unitCost real?, "
         "referenceType text?, referenceId text?, fromOutlet text?, toOutlet text?, "
         "locationId text?, reason text?, notes text?, permitNumber text?, invoiceNumber text?, "
         "createdBy text?, terminalId text?, createdAt text, businessDate text?";
}
template <>
std::string Shapes::of<SyncPurchaseOrder>() {
  return "id text, poNumber text, supplierId text, status text, orderDate text, expectedDate text?, "
         "receivedDate text?, subtotal real, taxAmount real, discountAmount real, total real, "
         "shortageAmount real?, notes text?, createdBy text?, terminalId text?, createdAt text, "
         "updatedAt text";
}
template <>
std::string Shapes::of<SyncPurchaseOrderItem>() {
  return "id text, purchaseOrderId text, stockItemId text, orderedQuantity real, "
         "receivedQuantity real, unitCost real, taxRate real, totalCost real, notes text?, "
         "createdAt text";
}
template <>
std::string Shapes::of<SyncStockAlert>() {
  return "id text, stockItemId text, alertType text, message text, thresholdValue real?, "
         "currentValue real?, isRead int, isResolved int, resolvedAt text?, resolvedBy text?, "
         "createdAt text";
}

using KitchenRecords = ::testing::Types<
    SyncKot,
    SyncKotItem,
    SyncUser,
    SyncRolePermission,
    SyncSupplier,
    SyncStockItem,
    SyncStockMovement,
    SyncPurchaseOrder,
    SyncPurchaseOrderItem,
    SyncStockAlert>;
// Each listed type runs both checks of the suite, so these ten give twenty tests. A new record
// needs its specialization above this line and its entry in the list; appended at the end, it
// leaves the numbers of the others as they are.
INSTANTIATE_TYPED_TEST_SUITE_P(Kitchen, RowRecord, KitchenRecords);

}  // namespace
}  // namespace tavolyn::sync::testing
