#pragma once
// Cash declarations: this terminal's counted drawer for one business date,
// beside the Z report. One row per date and terminal; a later save of the
// date replaces the figures of the same row, and its history lives in the
// audit chain. The commands store and return what the caller sends and
// compute nothing; the date is stored and matched as the text given.
//
// Both run on the caller's locked connection as the signed-in Actor, outside
// any transaction.

#include <optional>
#include <string>

#include "commands/day_end/day_end_args.hpp"
#include "commands/kit/access.hpp"
#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/money/day_end.hpp"

namespace tavolyn::day_end {

using commands::Actor;
using commands::SaveCashDeclarationInput;
using commands::Services;
using models::CashDeclaration;

// Inserts the date's row of this terminal, or updates its figures, notes and
// created_at (local RFC 3339) when it has one; its id stays. Then appends
// "cash_declaration" to the audit chain with the row's id and the compact
// details {"declared_total":980,"expected_cash":1000,"variance":-20,"date":"…"}.
// Gives the row as stored. Errors: the database's text for the write; the
// audit append's text, with the row already stored.
Result<CashDeclaration> save_cash_declaration(db::Connection& conn, const Services& services, const Actor& actor,
                                              const SaveCashDeclarationInput& input);

// This terminal's declaration of `date`, or none. Error: the database's text.
Result<std::optional<CashDeclaration>> get_cash_declaration(db::Connection& conn, const Services& services,
                                                            const Actor& actor, const std::string& date);

}  // namespace tavolyn::day_end
