#include "core/base/files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace parivex {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("parivex-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesAndLeavesNoTemporary) {
  const fs::path file = dir_ / "stats.json";
  ASSERT_TRUE(WriteFileAtomically(file, "old").Ok());
  ASSERT_TRUE(WriteFileAtomically(file, "new content").Ok());
  EXPECT_EQ(*ReadFileBytes(file), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedReplaceKeepsTheOldFileWhole) {
  // A folder standing where the file should go makes the final rename fail.
  const fs::path target = dir_ / "config.toml";
  fs::create_directories(target / "child");
  Error err = WriteFileAtomically(target, "new");
  EXPECT_TRUE(err);
  EXPECT_TRUE(fs::is_directory(target / "child"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, MissingFolderIsAnErrorNotACrash) {
  Error err = WriteFileAtomically(dir_ / "missing" / "x", "data");
  EXPECT_TRUE(err);
  EXPECT_FALSE(ReadFileBytes(dir_ / "missing" / "x").Ok());
}

}  // namespace
}  // namespace parivex
