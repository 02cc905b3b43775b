#include "core/base/log.h"

#include <gtest/gtest.h>

#include "core/base/files.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <regex>
#include <vector>

namespace parivex {
namespace {

TEST(Log, LineFormatIsDateTimeMessage) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  EXPECT_EQ(FormatLogLine(t, "service: camera start: busy"),
            "2026/01/05 07:03:09 service: camera start: busy");
}

TEST(Log, SinkReceivesStampedLines) {
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  Log("ui: config save: denied");
  SetLogSink({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} ui: config save: denied)")))
      << lines[0];
}

TEST(Log, UnopenableFileIsNamedInUtf8AndLinesStayWhereTheyWent) {
  // An accented folder, as under a user profile named "Séverine": the message must carry the
  // UTF-8 name, not the ANSI code page's spelling or an exception.
  const std::filesystem::path missing = std::filesystem::temp_directory_path() /
                                        PathFromUtf8("parivex-journal-absent-é") / "parivex.log";
  std::vector<std::string> lines;
  SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  const Error err = OpenLogFile(missing);
  Log("still here");
  SetLogSink({});
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find(PathText(missing)), std::string::npos) << err.Message();
  EXPECT_NE(err.Message().find("parivex-journal-absent-\xC3\xA9"), std::string::npos) << err.Message();
  ASSERT_EQ(lines.size(), 1u);
}

// The log stays small: a full log left by an earlier run is moved aside when the log is
// opened, and a log that fills up while the program runs is moved aside before the line that
// would take it past 1 MiB, replacing the older one each time.
TEST(Log, RotatesAtOpeningAndBeforePassingOneMebibyte) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "parivex-log-rotation";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path log = dir / "parivex.log";
  const fs::path old = dir / "parivex.log.1";
  {
    std::ofstream(old, std::ios::binary) << "the one before\n";
    std::ofstream big(log, std::ios::binary);
    const std::string line(99, 'x');
    for (int i = 0; i < 30'000; ++i) big << line << '\n';  // 3 MB
  }
  ASSERT_FALSE(OpenLogFile(log));
  EXPECT_EQ(fs::file_size(old), 3'000'000u);
  EXPECT_EQ(fs::file_size(log), 0u);
  Log("first line of this run");
  EXPECT_LT(fs::file_size(log), 100u);

  // Lines of 101 bytes (date and time, 80, line end): as many as the mebibyte holds, and the
  // next one begins a new file.
  const std::string message(80, 'm');
  const std::uintmax_t firstLine = fs::file_size(log);
  const std::uintmax_t fitting = (kLogRotateBytes - firstLine) / 101;
  const std::uintmax_t full = firstLine + fitting * 101;
  for (std::uintmax_t i = 0; i < fitting; ++i) Log(message);
  EXPECT_EQ(fs::file_size(log), full);
  EXPECT_GT(full + 101, kLogRotateBytes);
  Log(message);
  EXPECT_EQ(fs::file_size(old), full);
  EXPECT_EQ(fs::file_size(log), 101u);
  CloseLogFile();
  // A small log is kept as it is at the next opening.
  const std::uintmax_t small = fs::file_size(log);
  ASSERT_FALSE(OpenLogFile(log));
  Log("another run");
  CloseLogFile();
  EXPECT_GT(fs::file_size(log), small);
  EXPECT_EQ(fs::file_size(old), full);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace parivex
