#include "testing/counting_vfs.hpp"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace tavolyn::testing {
namespace {

std::mutex counts_mutex;
std::map<std::string, FileCounts> file_counts;  // guarded by counts_mutex

sqlite3_vfs* base_vfs = nullptr;

// Our file: the counted name, then the base layer's own file object.
struct CountedFile {
  sqlite3_file base;
  std::string* name;  // null for a nameless temporary file
  bool is_wal;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

CountedFile* counted(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f); }

void add(CountedFile* f, std::uint64_t FileCounts::*field) {
  if (f->name == nullptr) return;
  std::lock_guard guard(counts_mutex);
  ++(file_counts[*f->name].*field);
}

int x_close(sqlite3_file* f) {
  auto* c = counted(f);
  int rc = c->real()->pMethods->xClose(c->real());
  delete c->name;
  c->name = nullptr;
  return rc;
}
int x_read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return counted(f)->real()->pMethods->xRead(counted(f)->real(), buf, amount, offset);
}
int x_write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  auto* c = counted(f);
  // A log frame's 24-byte header; bytes 4-7 hold the database's size after a
  // commit and zero in the other frames of a transaction.
  if (c->is_wal && amount == 24 && offset >= 32) {
    const auto* b = static_cast<const unsigned char*>(buf);
    add(c, &FileCounts::frames);
    if ((b[4] | b[5] | b[6] | b[7]) != 0) add(c, &FileCounts::commits);
  }
  return c->real()->pMethods->xWrite(c->real(), buf, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return counted(f)->real()->pMethods->xTruncate(counted(f)->real(), size);
}
int x_sync(sqlite3_file* f, int flags) {
  add(counted(f), &FileCounts::syncs);
  return counted(f)->real()->pMethods->xSync(counted(f)->real(), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
  return counted(f)->real()->pMethods->xFileSize(counted(f)->real(), size);
}
int x_lock(sqlite3_file* f, int level) { return counted(f)->real()->pMethods->xLock(counted(f)->real(), level); }
int x_unlock(sqlite3_file* f, int level) { return counted(f)->real()->pMethods->xUnlock(counted(f)->real(), level); }
int x_check_reserved_lock(sqlite3_file* f, int* out) {
  return counted(f)->real()->pMethods->xCheckReservedLock(counted(f)->real(), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
  return counted(f)->real()->pMethods->xFileControl(counted(f)->real(), op, arg);
}
int x_sector_size(sqlite3_file* f) { return counted(f)->real()->pMethods->xSectorSize(counted(f)->real()); }
int x_device_characteristics(sqlite3_file* f) {
  return counted(f)->real()->pMethods->xDeviceCharacteristics(counted(f)->real());
}
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return counted(f)->real()->pMethods->xShmMap(counted(f)->real(), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return counted(f)->real()->pMethods->xShmLock(counted(f)->real(), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { counted(f)->real()->pMethods->xShmBarrier(counted(f)->real()); }
int x_shm_unmap(sqlite3_file* f, int remove) {
  return counted(f)->real()->pMethods->xShmUnmap(counted(f)->real(), remove);
}
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return counted(f)->real()->pMethods->xFetch(counted(f)->real(), offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return counted(f)->real()->pMethods->xUnfetch(counted(f)->real(), offset, p);
}

const sqlite3_io_methods counted_methods = {
    3,         x_close,     x_read,        x_write,        x_truncate,   x_sync,    x_file_size,
    x_lock,    x_unlock,    x_check_reserved_lock, x_file_control, x_sector_size, x_device_characteristics,
    x_shm_map, x_shm_lock,  x_shm_barrier, x_shm_unmap,    x_fetch,      x_unfetch,
};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* c = counted(f);
  c->base.pMethods = nullptr;
  c->name = name != nullptr ? new std::string(name) : nullptr;
  c->is_wal = (flags & SQLITE_OPEN_WAL) != 0;
  int rc = base_vfs->xOpen(base_vfs, name, c->real(), flags, out_flags);
  if (c->real()->pMethods == nullptr) {
    delete c->name;
    c->name = nullptr;
    return rc;
  }
  // Version 3 of the methods; the base layer of Linux gives no fewer.
  c->base.pMethods = &counted_methods;
  return rc;
}

sqlite3_vfs counting_vfs;

}  // namespace

CountingVfs& CountingVfs::install() {
  static CountingVfs* layer = [] {
    base_vfs = sqlite3_vfs_find(nullptr);
    counting_vfs = *base_vfs;
    counting_vfs.zName = "tavolyn-counting";
    counting_vfs.szOsFile = static_cast<int>(sizeof(CountedFile)) + base_vfs->szOsFile;
    counting_vfs.xOpen = x_open;
    counting_vfs.pNext = nullptr;
    sqlite3_vfs_register(&counting_vfs, 1);
    return new CountingVfs();
  }();
  return *layer;
}

FileCounts CountingVfs::counts(const std::filesystem::path& database) const {
  const std::string prefix = database.string();
  FileCounts sum;
  std::lock_guard guard(counts_mutex);
  for (const auto& [name, c] : file_counts) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    sum.syncs += c.syncs;
    sum.commits += c.commits;
    sum.frames += c.frames;
  }
  return sum;
}

void CountingVfs::reset() {
  std::lock_guard guard(counts_mutex);
  file_counts.clear();
}

}  // namespace tavolyn::testing
