/*
 * Reads the settings row's regime text; COALESCE handles a NULL column, the error branch a failed
 * query.
 */
#include "db/sqlite.hpp"
#include "tax/tax.hpp"

namespace tavolyn::tax {

std::string tax_regime_from_settings(db::Connection& conn) {
  auto regime = conn.query_one<std::string>("SELECT COALESCE(tax_regime, 'india_gst') FROM settings WHERE id = 1");
  return regime.ok() ? *regime : std::string(regime_text(TaxRegime::IndiaGst));
}

}  // namespace tavolyn::tax
