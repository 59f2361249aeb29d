#include "common/paths.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_dir.hpp"

namespace tavolyn {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

void make(const fs::path& p, unsigned mode) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
  ::chmod(p.c_str(), mode);
}

TEST(EnsureDataDir, CreatesTheFolderForItsOwnerOnly) {
  testing::TempDir dir;
  ASSERT_TRUE(ensure_data_dir(dir / "a" / "tavolyn").ok());
  EXPECT_EQ(mode_of(dir / "a" / "tavolyn"), 0700u);
  // A file in the way is an error, not a folder.
  make(dir / "file", 0600);
  EXPECT_FALSE(ensure_data_dir(dir / "file").ok());
}

// An installation an older version left readable by everyone is closed at
// the next start: the folder, its files and the program's own folders with
// all they hold. Links and other folders are left as they are.
TEST(EnsureDataDir, TightensAnOpenInstallation) {
  testing::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  ::chmod(data.c_str(), 0755);
  for (const char* name : {"pos.db", "pos.db-wal", "pos.db-shm", "data.key", "demo-credentials.txt"}) {
    make(data / name, 0644);
  }
  make(data / "run.sh", 0755);
  make(data / "webview" / "data" / "localstorage" / "x.sqlite3", 0644);
  ::chmod((data / "webview").c_str(), 0755);
  ::chmod((data / "webview" / "data").c_str(), 0775);
  make(data / "stores" / ".auth.dat", 0664);
  make(dir / "elsewhere" / "public.txt", 0644);
  fs::create_symlink(dir / "elsewhere" / "public.txt", data / "link.txt");
  make(data / "photos-by-hand" / "a.jpg", 0644);

  ASSERT_TRUE(ensure_data_dir(data).ok());
  EXPECT_EQ(mode_of(data), 0700u);
  for (const char* name : {"pos.db", "pos.db-wal", "pos.db-shm", "data.key", "demo-credentials.txt", "run.sh",
                           "webview/data/localstorage/x.sqlite3", "stores/.auth.dat"}) {
    EXPECT_EQ(mode_of(data / name), 0600u) << name;
  }
  for (const char* name : {"webview", "webview/data", "webview/data/localstorage", "stores"}) {
    EXPECT_EQ(mode_of(data / name), 0700u) << name;
  }
  EXPECT_EQ(mode_of(dir / "elsewhere" / "public.txt"), 0644u) << "followed a link";
  EXPECT_EQ(mode_of(data / "photos-by-hand" / "a.jpg"), 0644u) << "walked a folder that is not the program's";
}

TEST(WritePrivateFile, ReplacesWholeAndOwnerOnly) {
  testing::TempDir dir;
  make(dir / "key", 0644);
  ASSERT_TRUE(write_private_file(dir / "key", "secret").ok());
  EXPECT_EQ(mode_of(dir / "key"), 0600u);
  EXPECT_EQ(*read_whole_file(dir / "key"), "secret");
  EXPECT_FALSE(fs::exists(dir / "key.tmp"));
}

}  // namespace
}  // namespace tavolyn
