#include "commands/credit/commands.hpp"

#include "commands/credit/credit.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::credit {

using namespace commands;

Result<CreditTransaction> record_credit_payment_command(CommandContext& ctx, RecordCreditPaymentArgs args) {
  return with_permission(ctx, args.token, "payment:process", record_credit_payment, args.input);
}

Result<CreditEligibility> check_credit_eligibility_command(CommandContext& ctx, CheckCreditEligibilityArgs args) {
  return with_session(ctx, args.token, check_credit_eligibility, args.customer_id, args.amount);
}

Status update_customer_credit_settings_command(CommandContext& ctx, UpdateCustomerCreditSettingsArgs args) {
  return with_permission(ctx, args.token, "settings:edit_billing", update_customer_credit_settings, args);
}

}  // namespace tavolyn::credit
