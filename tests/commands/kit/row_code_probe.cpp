// Compiled, never run, once per probe below (tests/commands/CMakeLists.txt):
// the body that checks its row's codes must build, and each body that checks a
// code some other way must not.

#include <array>

#include "commands/kit/handlers.hpp"
#include "commands/kit/run.hpp"

namespace tavolyn::commands {

Result<bool> void_order(db::Connection&, const Services&, const Actor&) { return true; }

// Declared ahead of the table, which takes their addresses, and defined after it, since their
// bodies look their codes up in it.
Result<bool> void_order_command(CommandContext& ctx, TokenArgs args);
Status read_order_command(CommandContext& ctx, TokenArgs args);

inline constexpr std::string_view kChosen[] = {"order:cancel"};

// The first row carries order:void as its own code and order:cancel as one chosen in the body; the
// second carries none.
inline constexpr auto kRows = std::array{
    command<TokenArgs, &void_order_command>("void_order", 9, Mode::sync, needs("order:void").and_in_body(kChosen)),
    command<TokenArgs, &read_order_command>("read_order", 9, Mode::sync),
};

Result<bool> void_order_command(CommandContext& ctx, TokenArgs args) {
#if defined(PROBE_ROW_CODES)
  // constexpr makes the lookup happen while compiling, so building this probe is the whole test.
  constexpr std::string_view cancel = in_body_code<&void_order_command>(kRows, "order:cancel");
  static_assert(cancel == "order:cancel");
  return with_permission(ctx, args.token, row_code<&void_order_command>(kRows), void_order);
#elif defined(PROBE_CODE_IN_THE_BODY)
  return with_permission(ctx, args.token, "order:void", void_order);
#elif defined(PROBE_CODE_NOT_IN_THE_ROW)
  // payment:refund is neither the row's code nor in kChosen.
  constexpr std::string_view refund = in_body_code<&void_order_command>(kRows, "payment:refund");
  return with_permission(ctx, args.token, row_code<&void_order_command>(kRows), void_order);
#endif
}

Status read_order_command(CommandContext& ctx, TokenArgs args) {
#if defined(PROBE_ROW_WITHOUT_CODE)
  // This row was declared without needs, so it has no code to hand over.
  return with_permission(ctx, args.token, row_code<&read_order_command>(kRows), void_order);
#else
  (void)ctx;
  (void)args;
  // The other probes get this plain body, which checks no code, so their outcome rests on
  // void_order_command.
  return {};
#endif
}

}  // namespace tavolyn::commands
