#include "core/base/log.h"

#include <gtest/gtest.h>

#include "core/base/files.h"

#include <filesystem>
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

}  // namespace
}  // namespace parivex
