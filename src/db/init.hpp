#pragma once
// Opening "pos.db": the connection settings, the schema, its migrations and the
// rows a new installation starts with. Every step is idempotent, so the
// start-up and any background task that wants a connection of its own run the
// same sequence on the same file; on an up-to-date file nothing changes.

#include <filesystem>
#include <memory>

#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::db {

inline constexpr int kBusyTimeoutMs = 5000;

// Steps 1-4: opens (creating when missing), busy timeout 5 s, WAL, foreign keys.
DbResult<Connection> open_connection(const std::filesystem::path& path);

// Runs the whole opening sequence on `conn` (steps 5-10). A file without a
// schema is built in one transaction, so that it is either complete (sample
// rows and their back-fills included: a second opening changes no row) or
// left empty; a file that has one is brought up to date step by step, each
// statement committed as it runs.
DbResult<void> initialize_schema(Connection& conn, const std::filesystem::path& data_dir);

// The steps of the opening that make the schema (the base schema, both
// migration passes, the per-day indexes) with the default rows they read,
// and none of the sample data: on an empty connection, the layout a new
// installation has; on a file of an earlier layout, the one its next
// opening leaves. Logs nothing of what it adds.
DbResult<void> build_program_schema(Connection& conn);

// Opens the file at `path` and brings it to the current layout. Fails with the
// database error of the first failing step; what earlier steps wrote stays.
DbResult<std::shared_ptr<Database>> init_database(const std::filesystem::path& path);

}  // namespace tavolyn::db
