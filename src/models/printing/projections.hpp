#pragma once
// The columns that tickets and receipts print from tables outside the order,
// KOT and payment families (whose projections live in their own models
// folders): the station printers, the kitchen stations' names, a delivery
// platform's reference, a credit payment and its customer. Each is read with
// models::RowReader by its columns' names; the rules of the kinds are those
// of models/orders/projections.hpp.

#include <optional>
#include <string>

#include "json/record.hpp"
#include "models/row.hpp"

namespace tavolyn::models {

// A station printer's address and its paper as stored.
struct StationPrinterPaper {
  std::string address;
  std::string paper_width;
};

template <class = void>
constexpr auto json_record(std::type_identity<StationPrinterPaper>) {
  using P = StationPrinterPaper;
  return json::record<P>("StationPrinterPaper", column("address", &P::address),
                         column("paper_width", &P::paper_width));
}

// The counter printer of a station's own (counter copies).
struct StationCounterPrinter {
  std::optional<std::string> counter_address;
  std::optional<std::string> counter_paper_width;
};

template <class = void>
constexpr auto json_record(std::type_identity<StationCounterPrinter>) {
  using P = StationCounterPrinter;
  return json::record<P>("StationCounterPrinter", column("counter_address", &P::counter_address),
                         column("counter_paper_width", &P::counter_paper_width));
}

// The kitchen station that an order line goes to (its menu item's).
struct LineStation {
  std::string station;
};

template <class = void>
constexpr auto json_record(std::type_identity<LineStation>) {
  return json::record<LineStation>("LineStation", column("station", &LineStation::station));
}

// A kitchen station's key and the name its tickets print.
struct StationDisplayName {
  std::string name;
  std::string display_name;
};

template <class = void>
constexpr auto json_record(std::type_identity<StationDisplayName>) {
  using P = StationDisplayName;
  return json::record<P>("StationDisplayName", column("name", &P::name), column("display_name", &P::display_name));
}

// The delivery platform an order came from and the platform's number for it.
struct OrderPlatformReference {
  std::string platform;
  std::optional<std::string> platform_order_number;
};

template <class = void>
constexpr auto json_record(std::type_identity<OrderPlatformReference>) {
  using P = OrderPlatformReference;
  return json::record<P>("OrderPlatformReference", column("platform", &P::platform),
                         column("platform_order_number", &P::platform_order_number));
}

// A payment towards a customer's credit, as its receipt prints it.
struct CreditPaymentReceipt {
  std::string customer_id;
  double amount = 0;
  std::optional<std::string> payment_method;
  std::optional<std::string> reference_number;
  double balance_after = 0;
  std::string created_at;
};

template <class = void>
constexpr auto json_record(std::type_identity<CreditPaymentReceipt>) {
  using P = CreditPaymentReceipt;
  return json::record<P>("CreditPaymentReceipt", column("customer_id", &P::customer_id),
                         column("amount", &P::amount), column("payment_method", &P::payment_method),
                         column("reference_number", &P::reference_number),
                         column("balance_after", &P::balance_after), column("created_at", &P::created_at));
}

// The customer a receipt names.
struct CustomerNameAndPhone {
  std::string name;
  std::string phone;
};

template <class = void>
constexpr auto json_record(std::type_identity<CustomerNameAndPhone>) {
  using P = CustomerNameAndPhone;
  return json::record<P>("CustomerNameAndPhone", column("name", &P::name), column("phone", &P::phone));
}

}  // namespace tavolyn::models
