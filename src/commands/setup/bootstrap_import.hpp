#pragma once
// Writing the primary's bootstrap bundle into this terminal's database when
// it joins an existing restaurant.
//
// import_setup_bundle runs in one transaction on the caller's connection
// (the caller holds the database lock; nothing here locks): it throws away
// the demo and seed rows of a fresh installation, copies the primary's
// settings and master rows, records this terminal's identity and starts its
// own order, KOT and token counters. Any failure rolls everything back, so
// the demo users still sign in after a failed join.
//
// Column names come from the received JSON keys: they are only ever written
// as quoted identifiers, and every value is bound as a parameter.

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "db/identifier.hpp"
#include "db/terminal.hpp"
#include "json/value.hpp"

namespace tavolyn::setup {

// One JSON value as one SQL parameter: null as NULL, flags as 1/0, integers
// that fit 64 signed bits as integers, other numbers as reals, text as text,
// arrays and objects as their compact JSON text (object keys sorted).
db::Value json_value_to_sql_param(const json::Value& value);

using db::quote_identifier;

struct BootstrapImport {
  std::string assigned_terminal_id;
  std::string primary_address;  // as the primary reported it
  std::string terminal_name;    // as entered, not trimmed
  db::TerminalRole role = db::TerminalRole::Client;
  json::Value settings;     // normally an object of settings column to value
  json::Value master_data;  // table name to an array of row objects
  std::string today;        // local "YYYY-MM-DD": the counters' reset date
};

// Errors (each followed by the database's own text): "Failed to begin import
// transaction: ", "Failed to clear seeded data: ", "Failed to update
// settings: ", "Failed to insert into <table>: ", "Failed to set
// terminal_config: ", "Failed to init order counter: ", "Failed to init KOT
// counter: ", "Failed to init token counter: ", "Failed to commit import: ".
Status import_setup_bundle(db::Connection& conn, const BootstrapImport& bundle);

}  // namespace tavolyn::setup
