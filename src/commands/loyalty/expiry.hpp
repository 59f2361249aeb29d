#pragma once
// Points that a customer leaves unused expire after `points_expiry_months`
// without earning or redeeming: the whole balance at once, at most once per
// customer and calendar month (UTC), through an "expire" ledger row with the
// reference "expire:<customer>:<YYYY-MM>".
//
// All run on the caller's locked connection and open no transaction of their
// own; one customer's balance and ledger row are written in one savepoint.

#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "models/customers/loyalty.hpp"
#include "models/customers/loyalty_programme.hpp"

namespace tavolyn::loyalty {

// Active customers with points whose last loyalty activity lies more than
// the setting's months back, or who never had any; oldest activity first,
// those without any before all. Empty with the programme off or the setting
// 0 or less. Errors: the settings', "Failed to prepare expiry query: ",
// "Failed to query eligible customers: ", "Failed to collect expiry results: "
// + the database's text.
Result<std::vector<models::PointsExpiryCandidate>> find_expiry_candidates(db::Connection& conn);

// Expires one customer's whole balance. Skipped (nothing written) with the
// programme off, the setting 0 or less, no points, or a customer who is not
// due (recent activity): points are never taken from someone who is not a
// candidate. Already expired when this month's row exists. Errors: the
// settings', "Customer not found or inactive: ", "Failed to expire customer
// points: " + the database's text, or the ledger's.
Result<models::CustomerPointsExpiry> expire_inactive_points(db::Connection& conn, std::string_view customer_id);

// Expires every candidate; one customer's failure is counted as skipped
// (and logged) and does not undo the others. Error: the candidates'.
Result<models::PointsExpiryResult> expire_points_batch(db::Connection& conn);

}  // namespace tavolyn::loyalty
