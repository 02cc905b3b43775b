#include "core/stats/stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include "core/base/files.h"
#include "core/base/log.h"
#include "support/env.h"
#include "support/fake_clock.h"

namespace parivex {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kMinute = 60'000;

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("parivex-stats-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "Parivex" / "stats.json";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeFile(const std::string& bytes) {
    fs::create_directories(path_.parent_path());
    ASSERT_TRUE(WriteFileAtomically(path_, bytes).Ok());
  }
  std::string fileBytes() {
    Result<std::string> bytes = ReadFileBytes(path_);
    return bytes ? *bytes : "<" + bytes.Err().Message() + ">";
  }

  testing::FakeClock clock_;
  fs::path dir_;
  fs::path path_;
};

TEST_F(StatsTest, FirstRunStartsFromZeroAndWritesNothing) {
  auto stats = Stats::New(clock_, path_);
  EXPECT_EQ(stats->Get(), (Data{0, 0.0, 0, clock_.WallMs()}));
  EXPECT_FALSE(fs::exists(path_.parent_path()));
}

TEST_F(StatsTest, NinetyMinuteWatchWithOneAlert) {
  const std::int64_t started = clock_.WallMs();
  auto stats = Stats::New(clock_, path_);
  stats->StartWatch();
  clock_.Advance(30 * kMinute);
  stats->IncrAlert();
  const std::int64_t alertAt = clock_.WallMs();
  clock_.Advance(60 * kMinute);
  // The open period is not counted until it closes.
  EXPECT_EQ(stats->Get().TotalWatchSecs, 0.0);
  stats->StopWatch();
  ASSERT_TRUE(stats->Save().Ok());
  EXPECT_EQ(fileBytes(), "{\"total_alerts\":1,\"total_watch_time_s\":5400,\"last_alert_ms\":" +
                             std::to_string(alertAt) + ",\"started_at_ms\":" +
                             std::to_string(started) + "}\n");
  // The next program start reads the same figures back.
  clock_.Advance(kMinute);
  EXPECT_EQ(Stats::New(clock_, path_)->Get(), (Data{1, 5400.0, alertAt, started}));
}

TEST_F(StatsTest, OnlyAnOpenPeriodCounts) {
  auto stats = Stats::New(clock_, path_);
  stats->StopWatch();  // none open
  stats->StartWatch();
  clock_.Advance(10'000);
  stats->StartWatch();  // replaces the open one
  clock_.Advance(2'500);
  stats->StopWatch();
  clock_.Advance(kMinute);
  stats->StopWatch();  // already closed
  EXPECT_EQ(stats->Get().TotalWatchSecs, 2.5);
}

TEST_F(StatsTest, WatchTimeIsMeasuredOnTheMonotonicClock) {
  auto stats = Stats::New(clock_, path_);
  stats->StartWatch();
  clock_.SetWall(0);  // the user sets the date back
  clock_.Advance(7'200'000);
  stats->StopWatch();
  ASSERT_TRUE(stats->Save().Ok());
  EXPECT_NE(fileBytes().find("\"total_watch_time_s\":7200,"), std::string::npos) << fileBytes();
}

TEST_F(StatsTest, ReadsWhatTheFileHolds) {
  const std::int64_t now = clock_.WallMs();
  struct Case {
    const char* name;
    std::string content;
    Data want;
  };
  const std::vector<Case> cases = {
      {"figures", R"({"total_alerts":3,"total_watch_time_s":60.5,"last_alert_ms":5,"started_at_ms":42})",
       {3, 60.5, 5, 42}},
      {"key in capitals", R"({"TOTAL_ALERTS":4,"started_at_ms":42})", {4, 0, 0, 42}},
      {"fraction for the alert count", R"({"total_alerts":1.5,"total_watch_time_s":9,"started_at_ms":42})",
       {0, 9, 0, 42}},
      {"empty object", "{}", {0, 0, 0, now}},
      {"start time 0", R"({"total_alerts":2,"started_at_ms":0})", {2, 0, 0, now}},
      {"not JSON", "total_alerts=3", {0, 0, 0, now}},
      {"cut short", R"({"total_alerts":3,"started_at_ms":42)", {0, 0, 0, now}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.content);
    EXPECT_EQ(Stats::New(clock_, path_)->Get(), c.want);
    // Reading never rewrites the file.
    EXPECT_EQ(fileBytes(), c.content);
  }
}

// One value the JSON reader cannot take must not cost the other figures, neither when read
// nor at the next save.
TEST_F(StatsTest, OneBadValueKeepsTheOtherFiguresThroughASave) {
  const std::int64_t now = clock_.WallMs();
  struct Case {
    const char* name;
    std::string content;
    Data want;
  };
  const std::vector<Case> cases = {
      {"number beyond a double", R"({"total_alerts":3,"total_watch_time_s":1e400,"last_alert_ms":5,"started_at_ms":42})",
       {3, 0, 5, 42}},
      {"lone surrogate in an unknown key", R"({"note\ud800":1,"total_alerts":3,"total_watch_time_s":60.5,"started_at_ms":42})",
       {3, 60.5, 0, 42}},
      {"invalid UTF-8 in a field", "{\"total_alerts\":\"\xff\",\"last_alert_ms\":5,\"started_at_ms\":42}",
       {0, 0, 5, 42}},
      {"only the bad value", R"({"total_watch_time_s":-1e999})", {0, 0, 0, now}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.content);
    auto stats = Stats::New(clock_, path_);
    EXPECT_EQ(stats->Get(), c.want);
    ASSERT_TRUE(stats->Save().Ok());
    EXPECT_EQ(Stats::New(clock_, path_)->Get(), c.want);
    EXPECT_FALSE(fs::exists(path_.string() + ".bad"));
  }
}

// A file that cannot be read at all is moved aside, byte for byte, before the first save
// writes a new one; an older aside file is replaced. Until a save, nothing is touched.
TEST_F(StatsTest, UnreadableFileIsKeptAsideAtTheFirstSave) {
  const fs::path aside = path_.string() + ".bad";
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  const std::string contents[] = {R"({"total_alerts":41,"total_watch_time_s":3600.5,"last_al)",
                                  "\x00\x01 not json at all"};
  for (const std::string& content : contents) {
    lines.clear();
    writeFile(content);
    auto stats = Stats::New(clock_, path_);
    EXPECT_EQ(fileBytes(), content);
    stats->IncrAlert();
    ASSERT_TRUE(stats->Save().Ok());
    EXPECT_EQ(*ReadFileBytes(aside), content);
    EXPECT_EQ(Stats::New(clock_, path_)->Get().TotalAlerts, 1);
    ASSERT_TRUE(stats->Save().Ok());  // once only: the second save keeps the aside file
    EXPECT_EQ(*ReadFileBytes(aside), content);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stats.json.bad"), std::string::npos) << lines[0];
  }
  SetLogSink({});
}

TEST_F(StatsTest, UnreachableFolderFailsAndKeepsTheFigures) {
  // A plain file where the folder should be: the folder cannot be made.
  const fs::path blocker = dir_ / "Parivex";
  ASSERT_TRUE(WriteFileAtomically(blocker, "not a folder").Ok());
  auto stats = Stats::New(clock_, path_);
  stats->IncrAlert();
  EXPECT_TRUE(stats->Save());
  EXPECT_EQ(stats->Get().TotalAlerts, 1);

  fs::remove(blocker);
  ASSERT_TRUE(stats->Save().Ok());
  EXPECT_EQ(Stats::New(clock_, path_)->Get().TotalAlerts, 1);
}

#ifndef _WIN32
// Holds the process's file-size limit low, so that every write past `bytes` fails (EFBIG)
// the way a full disk fails it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
#endif

TEST_F(StatsTest, FailedWriteLeavesTheOldFileWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file-size limit (POSIX)";
#else
  const std::string old =
      R"({"total_alerts":2,"total_watch_time_s":3600.5,"last_alert_ms":1700000000000,"started_at_ms":1690000000000})"
      "\n";
  writeFile(old);
  auto stats = Stats::New(clock_, path_);
  stats->IncrAlert();
  {
    FileSizeLimit limit(16);
    EXPECT_TRUE(stats->Save());
  }
  EXPECT_EQ(fileBytes(), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(path_.parent_path()), fs::directory_iterator()), 1);
  // The figures were kept and reach the file at the next save.
  ASSERT_TRUE(stats->Save().Ok());
  EXPECT_EQ(Stats::New(clock_, path_)->Get().TotalAlerts, 3);
#endif
}

TEST(StatsPath, LocalAppDataThenParivexThenFile) {
  const fs::path saved = EnvPath("LOCALAPPDATA");

  testing::SetEnvPath("LOCALAPPDATA", fs::temp_directory_path() / "lad");
  EXPECT_EQ(statsPath(), fs::temp_directory_path() / "lad" / "Parivex" / "stats.json");
  // Without the variable the empty part is dropped: a path relative to the current folder.
  testing::SetEnvPath("LOCALAPPDATA", {});
  EXPECT_EQ(statsPath(), fs::path("Parivex") / "stats.json");
  EXPECT_TRUE(statsPath().is_relative());

  testing::SetEnvPath("LOCALAPPDATA", saved);
  EXPECT_EQ(EnvPath("LOCALAPPDATA"), saved);
}

TEST_F(StatsTest, OperationsFromManyThreads) {
  auto stats = Stats::New(clock_, path_);
  constexpr int kRounds = 200;
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) stats->IncrAlert();
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        stats->StartWatch();
        clock_.Advance(1'000);
        stats->StopWatch();
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i) (void)stats->Save();
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) EXPECT_GE(stats->Get().TotalWatchSecs, 0.0);
    });
  }
  const Data data = stats->Get();
  EXPECT_EQ(data.TotalAlerts, kRounds);
  EXPECT_EQ(data.TotalWatchSecs, kRounds * 1.0);
  ASSERT_TRUE(stats->Save().Ok());
  EXPECT_EQ(Stats::New(clock_, path_)->Get(), data);
}

}  // namespace
}  // namespace parivex
