#pragma once
// How often SQLite flushes a database's files to disk and how many
// transactions it commits to them: a file system layer over the default one
// that counts, per file, the syncs (fsync, fdatasync), the frames (pages)
// and the commit frames written to a write-ahead log.
//
// install() makes it the default for every connection opened afterwards in
// this process; it stays for the process's life. Thread safe.

#include <cstdint>
#include <filesystem>

namespace tavolyn::testing {

struct FileCounts {
  std::uint64_t syncs = 0;
  std::uint64_t commits = 0;  // commit frames written to "-wal" files
  std::uint64_t frames = 0;   // every frame written to "-wal" files: one page each
};

class CountingVfs {
 public:
  // The one layer, installed at the first call.
  static CountingVfs& install();

  // The sums over the files whose path starts with `database` (the database,
  // its "-wal" and "-journal" files), since the last reset.
  FileCounts counts(const std::filesystem::path& database) const;
  void reset();

 private:
  CountingVfs() = default;
};

}  // namespace tavolyn::testing
