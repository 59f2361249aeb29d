// The full-sync bundle of a busy restaurant's 50,000 orders: each with three
// lines, one KOT of three lines and one payment. Times writing the bundle's
// text and reading it back (the pull's and the push's one pass), and reports
// the text's size and the peak memory that one write and one read add to
// the process (counter "peak_mb", the growth of its high-water mark).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "peak_memory.hpp"
#include "sync/full_sync/bundle.hpp"

namespace {

using namespace tavolyn::sync::full_sync;
using namespace tavolyn::models;
using tavolyn::bench::added_peak_mb;

// 50,000 orders make 150,000 order lines and 150,000 KOT lines. round_trips compares the count of
// orders read back with this number.
constexpr int kOrders = 50000;

// The same kind and number give the same id each time, which is how busy_year ties rows together
// without keeping ids. uuid("order", 7) gives order-00000007-4e0a-9c55-0d6e2b8a41f7. The number is
// padded to eight digits, so ids of one kind are equally long; the longest made here is 39
// characters, well inside the buffer.
std::string uuid(const char* kind, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s-%08d-4e0a-9c55-0d6e2b8a41f7", kind, n);
  return buf;
}

// Nothing here depends on the clock or on chance, so each run writes the same text and its size
// can be compared between runs.
FullSyncBundle busy_year() {
  FullSyncBundle b;
  b.terminal_id = "T1";
  b.sync_date = "2026-03-01";
  for (int i = 0; i < kOrders; ++i) {
    // The day runs from 10 to 27, so it has two digits and exists in February: order 17 falls on
    // the 27th, order 18 on the 10th again.
    const std::string at = "2026-02-" + std::to_string(10 + i % 18) + " 19:45:07";
    Order o;
    o.id = uuid("order", i);
    o.order_number = "ORD-" + std::to_string(100000 + i);
    o.order_type = i % 3 ? "dine_in" : "takeaway";
    o.status = "completed";
    o.payment_mode = "cash";
    o.table_number = std::to_string(1 + i % 24);
    o.subtotal = 840;
    o.tax_amount = 42;
    o.cgst_amount = 21;
    o.sgst_amount = 21;
    o.grand_total = 882;
    o.terminal_id = "T1";
    o.created_at = at;
    o.updated_at = at;
    o.source = "pos";
    // The order is moved away here, so the rows below build its id again with uuid instead of
    // reading o.id.
    b.orders.push_back(std::move(o));

    SyncKot kot;
    kot.id = uuid("kot", i);
    kot.order_id = uuid("order", i);
    kot.kot_number = "K-T1-" + std::to_string(i);
    kot.station = "kitchen";
    kot.status = "served";
    kot.priority = "normal";
    kot.printed = true;
    kot.version = 3;
    kot.created_at = at;
    kot.served_at = at;
    kot.business_date = "2026-02-10";
    b.kots.push_back(std::move(kot));

    for (int j = 0; j < 3; ++j) {
      OrderItem line;
      line.id = uuid("line", i * 3 + j);
      line.order_id = uuid("order", i);
      line.item_id = uuid("menu", j);
      line.item_name = j == 0 ? "Butter Chicken (Half)" : j == 1 ? "Garlic Naan" : "Sweet Lassi";
      line.quantity = 1 + j;
      line.unit_price = 280;
      line.tax_rate = 5;
      line.total_price = 280.0 * (1 + j);
      line.hsn_code = "996331";
      line.status = "served";
      line.created_at = at;
      // Copied, not moved, because the KOT line below still reads the id, name and quantity from
      // it.
      b.order_items.push_back(line);

      SyncKotItem ki;
      ki.id = uuid("kotline", i * 3 + j);
      ki.kot_id = uuid("kot", i);
      ki.order_item_id = line.id;
      ki.item_name = line.item_name;
      ki.quantity = line.quantity;
      ki.status = "served";
      ki.created_at = at;
      b.kot_items.push_back(std::move(ki));
    }

    Payment p;
    p.id = uuid("pay", i);
    p.order_id = uuid("order", i);
    p.amount = 882;
    p.payment_method = "cash";
    p.status = "completed";
    p.received_amount = 900;
    // The change follows from the two amounts, 900 received less 882 due; alter one and the others
    // must follow.
    p.change_amount = 18;
    p.created_at = at;
    b.payments.push_back(std::move(p));
  }
  return b;
}

const FullSyncBundle& bundle() {
  // Built on the first call and kept, since the library may call a benchmark function several
  // times while it settles on an iteration count.
  static const FullSyncBundle b = busy_year();
  return b;
}

const std::string& bundle_text() {
  // The first call builds the bundle as well as its text. round_trips makes that call, so neither
  // is built inside a timed loop or a memory measurement.
  static const std::string text = serialize_full_sync_bundle(bundle());
  return text;
}

// The bundle must read back to the very text it was written as before
// anything is timed.
bool round_trips(benchmark::State& state) {
  auto back = read_full_sync_bundle(bundle_text());
  // The order of the tests matters: back is read only once it is known to hold a bundle. Comparing
  // the second text with the first covers whatever fields the writer puts out, without a
  // comparison field by field.
  if (!back.ok() || back->orders.size() != kOrders || serialize_full_sync_bundle(*back) != bundle_text()) {
    // SkipWithError only marks the run as failed and does not leave the function, so the caller
    // must return on false.
    state.SkipWithError("the bundle does not read back as written");
    return false;
  }
  return true;
}

void BM_WriteBundle50kOrders(benchmark::State& state) {
  if (!round_trips(state)) return;
  // Measured once, outside the timed loop. The bundle and its kept text exist by now, so the
  // figure leaves out building them.
  const double peak = added_peak_mb([] {
    std::string text = serialize_full_sync_bundle(bundle());
    benchmark::DoNotOptimize(text);
  });
  for (auto _ : state) {
    // A new empty string for each pass makes each one pay for growing the buffer; a string kept
    // across passes would hold its capacity and time only the writing.
    std::string text;
    if (!serialize_full_sync_bundle_to(text, bundle()).ok()) state.SkipWithError("the buffer did not grow");
    benchmark::DoNotOptimize(text);
  }
  state.counters["mb"] = static_cast<double>(bundle_text().size()) / (1024.0 * 1024.0);
  state.counters["peak_mb"] = peak;
  // The bytes of all passes together, from which the library derives a rate per second.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bundle_text().size()));
}

void BM_ReadBundle50kOrders(benchmark::State& state) {
  if (!round_trips(state)) return;
  const std::string& text = bundle_text();
  const double peak = added_peak_mb([&] {
    auto b = read_full_sync_bundle(text);
    benchmark::DoNotOptimize(b);
  });
  for (auto _ : state) {
    // The bundle is destroyed at the end of each pass, so freeing its rows counts in the time.
    auto b = read_full_sync_bundle(text);
    if (!b.ok()) state.SkipWithError("the bundle did not read");
    benchmark::DoNotOptimize(b);
  }
  state.counters["mb"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["peak_mb"] = peak;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReadPushedBundle50kOrders(benchmark::State& state) {
  if (!round_trips(state)) return;
  const std::string& text = bundle_text();
  for (auto _ : state) {
    // The same text goes through the push's own reader, so this time can be set beside
    // BM_ReadBundle50kOrders.
    auto b = read_pushed_full_sync_bundle(text);
    if (!b.ok()) state.SkipWithError("the pushed bundle did not read");
    benchmark::DoNotOptimize(b);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_WriteBundle50kOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBundle50kOrders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPushedBundle50kOrders)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
