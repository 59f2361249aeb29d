#pragma once
// What export.cpp and export_ledgers.cpp share of the exported bundle: who
// receives each list (Fill for the bundle in memory, BundleStream for the
// streamed one) and the run of dated ledgers that both the whole bundle and
// a range read.
//
// A receiver's list() is compiled once per list; with every list of both
// receivers in export.cpp it took most of a minute under the sanitizers, so
// the ledgers are instantiated for both receivers in export_ledgers.cpp.

#include <optional>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/bundle_stream.hpp"
#include "sync/full_sync/export.hpp"
#include "sync/full_sync/export_writers.hpp"

namespace tavolyn::sync::full_sync::export_members {

using B = FullSyncBundle;

// A bundle filled in memory: each member as its exporter returns it. The
// streamed bundle takes the same calls (BundleStream), so both read the
// lists in one order and by one set of exporters.
struct Fill {
  B& b;
  template <class T, class Produce>
  Status list(std::vector<T> B::*member, Produce&& produce) {
    b.*member = TRY(produce());
    return {};
  }
  template <class T>
  Status value(std::optional<T> B::*member, std::optional<T> v) {
    b.*member = std::move(v);
    return {};
  }
};

// The dated logs and ledgers, read after the whole tables. Out is Fill or
// BundleStream.
template <class Out>
Status ledger_lists(db::Connection& conn, const ExportMode& mode, Out& out);

}  // namespace tavolyn::sync::full_sync::export_members
