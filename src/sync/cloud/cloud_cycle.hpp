#pragma once
// One push of this terminal's data to the cloud service. The settings row
// holds the whole state between pushes (cloud_state.hpp):
//
//   backfill (cloud_full_sync_done 0)  the history oldest first, seven
//       business dates a chunk from the watermark (or the earliest order's
//       date); the chunk that reaches tomorrow is final, carries the whole
//       tables, the settings and the master data, and switches to daily.
//   daily (cloud_full_sync_done 1)  today's rows and those changed since
//       the last accepted push.
//
// The settings and the master data travel only when their change hash
// differs from the one stored at the last accepted push. The settings'
// hash leaves out cloud_last_sync_at and cloud_last_sync_status, which
// every outcome rewrites: with them the settings would never match and
// went out on every pass.
//
// Every outcome is a CloudSyncResult; a failure leaves the mode and the
// watermark as they were, so the next run repeats the same chunk or window.
// The database lock is held to export and for each single write, never
// while the request is in flight. `database` is a connection opened for
// cloud sync alone. Blocks its thread for up to the request's time-out.
// Log target "tavolyn_lib::sync::cloud_sync", every line "Cloud sync: ...".

#include <string_view>

#include "common/time.hpp"
#include "db/database.hpp"
#include "net/http_client.hpp"
#include "sync/cloud/cloud_http.hpp"
#include "sync/cloud/cloud_state.hpp"

namespace tavolyn::sync::cloud {

inline constexpr const char* kCloudLogTarget = "tavolyn_lib::sync::cloud_sync";

// `now` decides today's business date (the end of the history).
CloudSyncResult cloud_sync_cycle(std::string_view terminal_id, db::Database& database, const CloudConfig& config,
                                 const net::HttpClient& client, SystemTime now);
CloudSyncResult cloud_sync_cycle(std::string_view terminal_id, db::Database& database, const CloudConfig& config,
                                 const net::HttpClient& client = net::system_http_client());

}  // namespace tavolyn::sync::cloud
