#pragma once
// Argument records of the commands of Aggregator commands and payout reconciliation, and the parameters
// of those commands that take them. Each record is declared once; its object
// and array forms are read from that declaration (json/record.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/kit/params.hpp"
#include "json/record.hpp"

namespace tavolyn::commands {

struct CreateItemMappingInput {
  std::string platform;
  std::string platform_item_id;
  std::optional<std::string> platform_item_name;
  std::string local_item_id;
  std::optional<std::string> local_variant_id;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateItemMappingInput>) {
  using namespace tavolyn::json;
  return record<CreateItemMappingInput>("CreateItemMappingInput",
      field("platform", &CreateItemMappingInput::platform),
      field("platformItemId", &CreateItemMappingInput::platform_item_id),
      field("platformItemName", &CreateItemMappingInput::platform_item_name),
      field("localItemId", &CreateItemMappingInput::local_item_id),
      field("localVariantId", &CreateItemMappingInput::local_variant_id));
}

struct ManualAggregatorOrderItemInput {
  std::string item_id;
  std::optional<std::string> variant_id;
  std::int32_t quantity = 0;
  std::optional<std::string> notes;
  std::optional<std::vector<std::string>> addon_ids;
  std::optional<double> unit_price_override;
};
template <class = void>
constexpr auto json_record(std::type_identity<ManualAggregatorOrderItemInput>) {
  using namespace tavolyn::json;
  return record<ManualAggregatorOrderItemInput>("ManualAggregatorOrderItemInput",
      field("itemId", &ManualAggregatorOrderItemInput::item_id),
      field("variantId", &ManualAggregatorOrderItemInput::variant_id),
      field("quantity", &ManualAggregatorOrderItemInput::quantity),
      field("notes", &ManualAggregatorOrderItemInput::notes),
      field("addonIds", &ManualAggregatorOrderItemInput::addon_ids),
      field("unitPriceOverride", &ManualAggregatorOrderItemInput::unit_price_override));
}

struct CreateManualAggregatorOrderInput {
  std::string platform;
  std::string platform_order_id;
  std::optional<std::string> platform_order_number;
  std::string payment_mode;
  std::optional<std::string> order_type;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> delivery_address;
  std::optional<std::string> delivery_instructions;
  std::optional<std::string> notes;
  std::optional<double> platform_discount;
  std::vector<ManualAggregatorOrderItemInput> items;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateManualAggregatorOrderInput>) {
  using namespace tavolyn::json;
  return record<CreateManualAggregatorOrderInput>("CreateManualAggregatorOrderInput",
      field("platform", &CreateManualAggregatorOrderInput::platform),
      field("platformOrderId", &CreateManualAggregatorOrderInput::platform_order_id),
      field("platformOrderNumber", &CreateManualAggregatorOrderInput::platform_order_number),
      field("paymentMode", &CreateManualAggregatorOrderInput::payment_mode),
      field("orderType", &CreateManualAggregatorOrderInput::order_type),
      field("customerName", &CreateManualAggregatorOrderInput::customer_name),
      field("customerPhone", &CreateManualAggregatorOrderInput::customer_phone),
      field("deliveryAddress", &CreateManualAggregatorOrderInput::delivery_address),
      field("deliveryInstructions", &CreateManualAggregatorOrderInput::delivery_instructions),
      field("notes", &CreateManualAggregatorOrderInput::notes),
      field("platformDiscount", &CreateManualAggregatorOrderInput::platform_discount),
      field("items", &CreateManualAggregatorOrderInput::items));
}

struct CreateReconInput {
  std::string platform;
  std::string start_date;
  std::string end_date;
  std::string filename;
};
template <class = void>
constexpr auto json_record(std::type_identity<CreateReconInput>) {
  using namespace tavolyn::json;
  return record<CreateReconInput>("CreateReconInput",
      field("platform", &CreateReconInput::platform),
      field("startDate", &CreateReconInput::start_date),
      field("endDate", &CreateReconInput::end_date),
      field("filename", &CreateReconInput::filename));
}

struct IncomingOrderItem {
  std::string platform_item_id;
  std::string name;
  std::int32_t quantity = 0;
  double unit_price = 0;
  double total_price = 0;
  std::optional<std::string> variant_name;
  std::optional<std::vector<std::string>> addons;
  std::optional<std::string> notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<IncomingOrderItem>) {
  using namespace tavolyn::json;
  return record<IncomingOrderItem>("IncomingOrderItem",
      field("platformItemId", &IncomingOrderItem::platform_item_id),
      field("name", &IncomingOrderItem::name),
      field("quantity", &IncomingOrderItem::quantity),
      field("unitPrice", &IncomingOrderItem::unit_price),
      field("totalPrice", &IncomingOrderItem::total_price),
      field("variantName", &IncomingOrderItem::variant_name),
      field("addons", &IncomingOrderItem::addons),
      field("notes", &IncomingOrderItem::notes));
}

struct IncomingCustomerInfo {
  std::string name;
  std::optional<std::string> phone;
};
template <class = void>
constexpr auto json_record(std::type_identity<IncomingCustomerInfo>) {
  using namespace tavolyn::json;
  return record<IncomingCustomerInfo>("IncomingCustomerInfo",
      field("name", &IncomingCustomerInfo::name),
      field("phone", &IncomingCustomerInfo::phone));
}

struct IncomingDeliveryAddress {
  std::string address_line;
  std::optional<std::string> landmark;
  std::optional<std::string> city;
  std::optional<std::string> pincode;
  std::optional<std::string> instructions;
};
template <class = void>
constexpr auto json_record(std::type_identity<IncomingDeliveryAddress>) {
  using namespace tavolyn::json;
  return record<IncomingDeliveryAddress>("IncomingDeliveryAddress",
      field("addressLine", &IncomingDeliveryAddress::address_line),
      field("landmark", &IncomingDeliveryAddress::landmark),
      field("city", &IncomingDeliveryAddress::city),
      field("pincode", &IncomingDeliveryAddress::pincode),
      field("instructions", &IncomingDeliveryAddress::instructions));
}

struct IncomingAggregatorOrder {
  std::string platform_order_id;
  std::string platform;
  std::optional<std::string> platform_order_number;
  std::string payment_mode;
  double total_amount = 0;
  std::vector<IncomingOrderItem> items;
  std::optional<IncomingCustomerInfo> customer;
  std::optional<IncomingDeliveryAddress> delivery_address;
  std::optional<std::string> special_instructions;
  std::optional<std::int32_t> estimated_prep_time;
  std::optional<std::string> estimated_delivery_time;
  std::optional<double> platform_commission;
  std::optional<std::string> platform_data;
  std::string placed_at;
};
template <class = void>
constexpr auto json_record(std::type_identity<IncomingAggregatorOrder>) {
  using namespace tavolyn::json;
  return record<IncomingAggregatorOrder>("IncomingAggregatorOrder",
      field("platformOrderId", &IncomingAggregatorOrder::platform_order_id),
      field("platform", &IncomingAggregatorOrder::platform),
      field("platformOrderNumber", &IncomingAggregatorOrder::platform_order_number),
      field("paymentMode", &IncomingAggregatorOrder::payment_mode),
      field("totalAmount", &IncomingAggregatorOrder::total_amount),
      field("items", &IncomingAggregatorOrder::items),
      field("customer", &IncomingAggregatorOrder::customer),
      field("deliveryAddress", &IncomingAggregatorOrder::delivery_address),
      field("specialInstructions", &IncomingAggregatorOrder::special_instructions),
      field("estimatedPrepTime", &IncomingAggregatorOrder::estimated_prep_time),
      field("estimatedDeliveryTime", &IncomingAggregatorOrder::estimated_delivery_time),
      field("platformCommission", &IncomingAggregatorOrder::platform_commission),
      field("platformData", &IncomingAggregatorOrder::platform_data),
      field("placedAt", &IncomingAggregatorOrder::placed_at));
}

struct LinkAggregatorOrderInput {
  std::string order_id;
  std::string platform;
  std::string platform_order_id;
  std::optional<std::string> platform_order_number;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
  std::optional<std::string> delivery_address;
  std::optional<std::string> delivery_instructions;
};
template <class = void>
constexpr auto json_record(std::type_identity<LinkAggregatorOrderInput>) {
  using namespace tavolyn::json;
  return record<LinkAggregatorOrderInput>("LinkAggregatorOrderInput",
      field("orderId", &LinkAggregatorOrderInput::order_id),
      field("platform", &LinkAggregatorOrderInput::platform),
      field("platformOrderId", &LinkAggregatorOrderInput::platform_order_id),
      field("platformOrderNumber", &LinkAggregatorOrderInput::platform_order_number),
      field("customerName", &LinkAggregatorOrderInput::customer_name),
      field("customerPhone", &LinkAggregatorOrderInput::customer_phone),
      field("deliveryAddress", &LinkAggregatorOrderInput::delivery_address),
      field("deliveryInstructions", &LinkAggregatorOrderInput::delivery_instructions));
}

struct PayoutRowInput {
  std::string platform_order_id;
  std::optional<std::string> order_date;
  double order_amount = 0;
  double commission_amount = 0;
  double payout_amount = 0;
  double other_deductions = 0;
  std::optional<std::string> raw_data;
  std::optional<std::int64_t> row_number;
};
template <class = void>
constexpr auto json_record(std::type_identity<PayoutRowInput>) {
  using namespace tavolyn::json;
  return record<PayoutRowInput>("PayoutRowInput",
      field("platformOrderId", &PayoutRowInput::platform_order_id),
      field("orderDate", &PayoutRowInput::order_date),
      field("orderAmount", &PayoutRowInput::order_amount),
      field("commissionAmount", &PayoutRowInput::commission_amount),
      field("payoutAmount", &PayoutRowInput::payout_amount),
      field("otherDeductions", &PayoutRowInput::other_deductions),
      field("rawData", &PayoutRowInput::raw_data),
      field("rowNumber", &PayoutRowInput::row_number));
}

struct UpdateAggregatorConfigInput {
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> webhook_secret;
  std::optional<std::string> restaurant_id;
  std::optional<bool> enabled;
  std::optional<bool> auto_accept;
  std::optional<std::int32_t> auto_accept_delay_seconds;
  std::optional<std::string> outlet_status;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateAggregatorConfigInput>) {
  using namespace tavolyn::json;
  return record<UpdateAggregatorConfigInput>("UpdateAggregatorConfigInput",
      field("apiKey", &UpdateAggregatorConfigInput::api_key),
      field("apiSecret", &UpdateAggregatorConfigInput::api_secret),
      field("webhookSecret", &UpdateAggregatorConfigInput::webhook_secret),
      field("restaurantId", &UpdateAggregatorConfigInput::restaurant_id),
      field("enabled", &UpdateAggregatorConfigInput::enabled),
      field("autoAccept", &UpdateAggregatorConfigInput::auto_accept),
      field("autoAcceptDelaySeconds", &UpdateAggregatorConfigInput::auto_accept_delay_seconds),
      field("outletStatus", &UpdateAggregatorConfigInput::outlet_status));
}

struct UpdateReconResultInput {
  std::string resolution_status;
  std::optional<std::string> dispute_reason;
  std::optional<std::string> resolution_notes;
};
template <class = void>
constexpr auto json_record(std::type_identity<UpdateReconResultInput>) {
  using namespace tavolyn::json;
  return record<UpdateReconResultInput>("UpdateReconResultInput",
      field("resolutionStatus", &UpdateReconResultInput::resolution_status),
      field("disputeReason", &UpdateReconResultInput::dispute_reason),
      field("resolutionNotes", &UpdateReconResultInput::resolution_notes));
}

// Parameters, in the order in which they are read.

struct CreateAggregatorItemMappingArgs {
  std::string token;
  CreateItemMappingInput input;
  static constexpr auto kParams = std::tuple{param("token", &CreateAggregatorItemMappingArgs::token),
                                             param("input", &CreateAggregatorItemMappingArgs::input)};
};

struct GetAggregatorItemMappingsArgs {
  std::string token;
  std::optional<std::string> platform;
  static constexpr auto kParams = std::tuple{param("token", &GetAggregatorItemMappingsArgs::token),
                                             param("platform", &GetAggregatorItemMappingsArgs::platform)};
};

// A read of one platform's rows, or of every platform's when none is named.
struct TokenOptionalPlatformArgs {
  std::string token;
  std::optional<std::string> platform;
  static constexpr auto kParams = std::tuple{param("token", &TokenOptionalPlatformArgs::token),
                                             param("platform", &TokenOptionalPlatformArgs::platform)};
};

struct GetPendingAggregatorEventsArgs {
  std::string token;
  std::optional<std::int32_t> limit;  // 50 when absent; a negative limit lists every pending notice
  static constexpr auto kParams = std::tuple{param("token", &GetPendingAggregatorEventsArgs::token),
                                             param("limit", &GetPendingAggregatorEventsArgs::limit)};
};

struct SetAggregatorOutletStatusArgs {
  std::string token;
  std::string platform;
  std::string status;
  std::optional<std::string> reason;
  static constexpr auto kParams = std::tuple{
      param("token", &SetAggregatorOutletStatusArgs::token), param("platform", &SetAggregatorOutletStatusArgs::platform),
      param("status", &SetAggregatorOutletStatusArgs::status), param("reason", &SetAggregatorOutletStatusArgs::reason)};
};

struct CreateAggregatorReconciliationArgs {
  std::string token;
  CreateReconInput input;
  static constexpr auto kParams = std::tuple{param("token", &CreateAggregatorReconciliationArgs::token),
                                             param("input", &CreateAggregatorReconciliationArgs::input)};
};

struct ListAggregatorReconciliationsArgs {
  std::string token;
  std::optional<std::string> platform;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  static constexpr auto kParams = std::tuple{param("token", &ListAggregatorReconciliationsArgs::token),
                                             param("platform", &ListAggregatorReconciliationsArgs::platform),
                                             param("startDate", &ListAggregatorReconciliationsArgs::start_date),
                                             param("endDate", &ListAggregatorReconciliationsArgs::end_date)};
};

struct LinkReconciliationToSettlementArgs {
  std::string token;
  std::string reconciliation_id;
  std::string settlement_record_id;
  static constexpr auto kParams =
      std::tuple{param("token", &LinkReconciliationToSettlementArgs::token),
                 param("reconciliationId", &LinkReconciliationToSettlementArgs::reconciliation_id),
                 param("settlementRecordId", &LinkReconciliationToSettlementArgs::settlement_record_id)};
};

struct RunReconciliationMatchingArgs {
  std::string token;
  std::string reconciliation_id;
  static constexpr auto kParams =
      std::tuple{param("token", &RunReconciliationMatchingArgs::token),
                 param("reconciliationId", &RunReconciliationMatchingArgs::reconciliation_id)};
};

struct CreateManualAggregatorOrderArgs {
  std::string token;
  CreateManualAggregatorOrderInput input;
  static constexpr auto kParams = std::tuple{param("token", &CreateManualAggregatorOrderArgs::token),
                                             param("input", &CreateManualAggregatorOrderArgs::input)};
};

struct ImportPayoutRowsArgs {
  std::string token;
  std::string reconciliation_id;
  std::vector<PayoutRowInput> rows;
  static constexpr auto kParams = std::tuple{param("token", &ImportPayoutRowsArgs::token),
                                             param("reconciliationId", &ImportPayoutRowsArgs::reconciliation_id),
                                             param("rows", &ImportPayoutRowsArgs::rows)};
};

struct LinkAggregatorOrderArgs {
  std::string token;
  LinkAggregatorOrderInput input;
  static constexpr auto kParams = std::tuple{param("token", &LinkAggregatorOrderArgs::token),
                                             param("input", &LinkAggregatorOrderArgs::input)};
};

// The day's platform orders, narrowed to one platform and one status when given.
struct GetAggregatorOrdersArgs {
  std::string token;
  std::optional<std::string> platform;
  std::optional<std::string> status;
  std::optional<std::int32_t> limit;  // 50 when absent; 0 lists nothing, a negative limit everything
  static constexpr auto kParams = std::tuple{param("token", &GetAggregatorOrdersArgs::token),
                                             param("platform", &GetAggregatorOrdersArgs::platform),
                                             param("status", &GetAggregatorOrdersArgs::status),
                                             param("limit", &GetAggregatorOrdersArgs::limit)};
};

struct AcceptAggregatorOrderArgs {
  std::string token;
  std::string aggregator_order_id;
  std::optional<std::int32_t> prep_time_minutes;
  static constexpr auto kParams =
      std::tuple{param("token", &AcceptAggregatorOrderArgs::token),
                 param("aggregatorOrderId", &AcceptAggregatorOrderArgs::aggregator_order_id),
                 param("prepTimeMinutes", &AcceptAggregatorOrderArgs::prep_time_minutes)};
};

// A notice about the platform order behind one POS order.
struct PosOrderNoticeArgs {
  std::string token;
  std::string pos_order_id;
  static constexpr auto kParams = std::tuple{param("token", &PosOrderNoticeArgs::token),
                                             param("posOrderId", &PosOrderNoticeArgs::pos_order_id)};
};

struct RetryAggregatorEventArgs {
  std::string token;
  std::int64_t event_id = 0;
  static constexpr auto kParams =
      std::tuple{param("token", &RetryAggregatorEventArgs::token), param("eventId", &RetryAggregatorEventArgs::event_id)};
};

struct QueueOrderRejectedEventArgs {
  std::string token;
  std::string platform;
  std::string platform_order_id;
  std::string reason;
  std::optional<std::string> pos_order_id;
  static constexpr auto kParams = std::tuple{param("token", &QueueOrderRejectedEventArgs::token),
                                             param("platform", &QueueOrderRejectedEventArgs::platform),
                                             param("platformOrderId", &QueueOrderRejectedEventArgs::platform_order_id),
                                             param("reason", &QueueOrderRejectedEventArgs::reason),
                                             param("posOrderId", &QueueOrderRejectedEventArgs::pos_order_id)};
};

struct MockReceiveAggregatorOrderArgs {
  std::string token;
  IncomingAggregatorOrder order;
  static constexpr auto kParams = std::tuple{param("token", &MockReceiveAggregatorOrderArgs::token),
                                             param("order", &MockReceiveAggregatorOrderArgs::order)};
};

struct UpdateAggregatorConfigArgs {
  std::string token;
  std::string platform;
  UpdateAggregatorConfigInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateAggregatorConfigArgs::token),
                                             param("platform", &UpdateAggregatorConfigArgs::platform),
                                             param("input", &UpdateAggregatorConfigArgs::input)};
};

struct UpdateReconResultStatusArgs {
  std::string token;
  std::string result_id;
  UpdateReconResultInput input;
  static constexpr auto kParams = std::tuple{param("token", &UpdateReconResultStatusArgs::token),
                                             param("resultId", &UpdateReconResultStatusArgs::result_id),
                                             param("input", &UpdateReconResultStatusArgs::input)};
};

}  // namespace tavolyn::commands
