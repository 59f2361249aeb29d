// The command table's rows of customers, credit and loyalty.
#include "commands/dispatch/rows/rows.hpp"

#include "commands/credit/commands.hpp"
#include "commands/customers/commands.hpp"
#include "commands/customers/customers_args.hpp"
#include "commands/kit/handlers.hpp"
#include "commands/loyalty/commands.hpp"
#include "commands/loyalty/loyalty_args.hpp"

namespace tavolyn::commands::rows {
namespace {

// Gathers thirty-one commands from the credit, customers and loyalty namespaces into one array
// under a single number, so the split by namespace isn't visible in the rows' data. They are
// sorted by command name, which interleaves the three. Every row is Mode::task, plain lookups such
// as get_loyalty_tiers included. Every row also uses command, not read_command, so none of the
// lists and searches here is marked as read-only. Some argument types are shared across
// namespaces: CustomerIdArgs serves expire_customer_points, get_credit_account_summary,
// get_customer_loyalty and link_customer_history, so changing it touches loyalty, credit and
// customers at once.
constexpr CommandRow kRows[] = {
    // 19 Customers, credit and loyalty
    command<AdjustCreditBalanceArgs, &credit::adjust_credit_balance_command>("adjust_credit_balance", 19, Mode::task),
    command<PointsPreviewArgs, &loyalty::calculate_points_preview_command>("calculate_points_preview", 19, Mode::task),
    command<CheckCreditEligibilityArgs, &credit::check_credit_eligibility_command>("check_credit_eligibility", 19, Mode::task),
    command<TokenArgs, &loyalty::check_points_expiry_command>("check_points_expiry", 19, Mode::task),
    command<CheckRedemptionEligibilityArgs, &loyalty::check_redemption_eligibility_command>("check_redemption_eligibility", 19, Mode::task),
    command<CreateCustomerArgs, &customers::create_customer_command>("create_customer", 19, Mode::task),
    command<TokenIdArgs, &customers::delete_customer_command>("delete_customer", 19, Mode::task),
    command<CustomerIdArgs, &loyalty::expire_customer_points_command>("expire_customer_points", 19, Mode::task),
    command<CustomerIdArgs, &credit::get_credit_account_summary_command>("get_credit_account_summary", 19, Mode::task),
    command<CreditReportArgs, &credit::get_credit_report_command>("get_credit_report", 19, Mode::task),
    command<CreditStatementArgs, &credit::get_credit_statement_command>("get_credit_statement", 19, Mode::task),
    command<CreditTransactionsArgs, &credit::get_credit_transactions_command>("get_credit_transactions", 19, Mode::task),
    command<TokenIdArgs, &customers::get_customer_command>("get_customer", 19, Mode::task),
    command<GetCustomerByPhoneArgs, &customers::get_customer_by_phone_command>("get_customer_by_phone", 19, Mode::task),
    command<CustomerIdArgs, &loyalty::get_customer_loyalty_command>("get_customer_loyalty", 19, Mode::task),
    command<CustomerOrdersArgs, &customers::get_customer_orders_command>("get_customer_orders", 19, Mode::task),
    command<TokenArgs, &loyalty::get_loyalty_settings_command>("get_loyalty_settings", 19, Mode::task),
    command<TokenArgs, &loyalty::get_loyalty_tiers_command>("get_loyalty_tiers", 19, Mode::task),
    command<LoyaltyTransactionsArgs, &loyalty::get_loyalty_transactions_command>("get_loyalty_transactions", 19, Mode::task),
    command<OutstandingAccountsArgs, &credit::get_outstanding_accounts_command>("get_outstanding_accounts", 19, Mode::task),
    command<CustomerIdArgs, &customers::link_customer_history_command>("link_customer_history", 19, Mode::task),
    command<ListCustomersArgs, &customers::list_customers_command>("list_customers", 19, Mode::task),
    command<ListCustomersPaginatedArgs, &customers::list_customers_paginated_command>("list_customers_paginated", 19, Mode::task),
    command<TokenArgs, &loyalty::reconcile_loyalty_reversals_command>("reconcile_loyalty_reversals", 19, Mode::task),
    command<RecordCreditPaymentArgs, &credit::record_credit_payment_command>("record_credit_payment", 19, Mode::task),
    command<TokenArgs, &loyalty::run_points_expiry_batch_command>("run_points_expiry_batch", 19, Mode::task),
    command<SearchCustomersArgs, &customers::search_customers_command>("search_customers", 19, Mode::task),
    command<UpdateCustomerArgs, &customers::update_customer_command>("update_customer", 19, Mode::task),
    command<UpdateCustomerCreditSettingsArgs, &credit::update_customer_credit_settings_command>("update_customer_credit_settings", 19, Mode::task),
    command<UpdateLoyaltySettingsArgs, &loyalty::update_loyalty_settings_command>("update_loyalty_settings", 19, Mode::task),
    command<VoidCreditTransactionArgs, &credit::void_credit_transaction_command>("void_credit_transaction", 19, Mode::task),
};

}  // namespace

// The function has the same name as the customers namespace used in the rows above. The two don't
// collide: a name looked up before :: ignores functions, so customers::get_customer_command still
// finds the namespace even where customers() is already declared. Writing customers without ::
// inside rows would find this function instead. The returned view refers to static constant data,
// so callers may keep it and need not free anything.
std::span<const CommandRow> customers() { return kRows; }

}  // namespace tavolyn::commands::rows
