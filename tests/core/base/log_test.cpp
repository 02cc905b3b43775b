#include "core/base/log.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parivex
