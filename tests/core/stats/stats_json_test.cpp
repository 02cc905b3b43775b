#include "core/stats/stats_json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace parivex {
namespace {

// Every case starts from these figures, so that "left as it was" is visible.
constexpr Data kBefore{7, 11.5, 13, 17};

struct DecodeCase {
  const char* name;
  std::string text;
  Data want;
  bool wantError;
};

TEST(DecodeStats, FollowsTheFileRules) {
  const std::vector<DecodeCase> cases = {
      {"all four keys", R"({"total_alerts":2,"total_watch_time_s":3600.5,"last_alert_ms":1700000000000,"started_at_ms":1690000000000})",
       {2, 3600.5, 1700000000000, 1690000000000}, false},
      {"empty object", "{}", kBefore, false},
      {"missing keys keep their field", R"({"last_alert_ms":99})", {7, 11.5, 99, 17}, false},
      {"key in capitals", R"({"TOTAL_ALERTS":4})", {4, 11.5, 13, 17}, false},
      {"key in mixed case", R"({"Total_Watch_Time_S":12.25})", {7, 12.25, 13, 17}, false},
      {"long s folds to s", "{\"total_alert\xC5\xBF\":5}", {5, 11.5, 13, 17}, false},
      {"unknown keys are skipped, nested ones too",
       R"({"version":2,"extra":{"total_alerts":9,"x":[1,{"a":2}]},"total_alerts":1})",
       {1, 11.5, 13, 17}, false},
      {"fraction for an integer costs only that field",
       R"({"total_alerts":1.5,"total_watch_time_s":60,"last_alert_ms":5,"started_at_ms":6})",
       {7, 60, 5, 6}, true},
      {"integral fraction is still a fraction", R"({"total_alerts":2.0,"last_alert_ms":5})",
       {7, 11.5, 5, 17}, true},
      {"exponent for an integer", R"({"started_at_ms":1e3})", kBefore, true},
      {"text for an integer", R"({"total_alerts":"3","started_at_ms":8})", {7, 11.5, 13, 8}, true},
      {"text for the watch time", R"({"total_watch_time_s":"1","total_alerts":3})",
       {3, 11.5, 13, 17}, true},
      {"object and array for fields", R"({"total_alerts":{"n":1},"last_alert_ms":[1],"started_at_ms":4})",
       {7, 11.5, 13, 4}, true},
      {"boolean for an integer", R"({"total_alerts":true})", kBefore, true},
      {"null leaves the field", R"({"total_alerts":null,"last_alert_ms":1})", {7, 11.5, 1, 17}, false},
      {"integer above the 64-bit range", R"({"total_alerts":9223372036854775808,"last_alert_ms":2})",
       {7, 11.5, 2, 17}, true},
      {"lowest 64-bit integer", R"({"total_alerts":-9223372036854775808})",
       {std::numeric_limits<std::int64_t>::min(), 11.5, 13, 17}, false},
      // Tokens the JSON reader itself refuses cost only their own field, and nothing at all
      // in a key the program does not know.
      {"number beyond a double", R"({"total_watch_time_s":1e400,"total_alerts":1})",
       {1, 11.5, 13, 17}, true},
      {"number beyond a double in an unknown key", R"({"x":[-1e400],"total_alerts":1})",
       {1, 11.5, 13, 17}, false},
      {"integer of 400 digits", "{\"total_alerts\":1" + std::string(400, '0') + ",\"last_alert_ms\":2}",
       {7, 11.5, 2, 17}, true},
      {"number below a double's range reads as 0", R"({"total_watch_time_s":1e-400})",
       {7, 0, 13, 17}, false},
      {"malformed huge number is still a syntax error", R"({"total_alerts":01e400})", kBefore, true},
      {"lone high surrogate in an unknown key", R"({"x\ud800":1,"total_alerts":2})",
       {2, 11.5, 13, 17}, false},
      {"lone low surrogate for a field", R"({"total_alerts":"\udc00","last_alert_ms":3})",
       {7, 11.5, 3, 17}, true},
      {"surrogate pair is fine", R"({"\ud83d\ude00":"\ud83d\ude00","total_alerts":2})",
       {2, 11.5, 13, 17}, false},
      {"invalid UTF-8 in an unknown key", "{\"\xff\":1,\"total_alerts\":2}", {2, 11.5, 13, 17}, false},
      {"encoded surrogate in a text", "{\"x\":\"\xed\xa0\x80\",\"total_alerts\":2}",
       {2, 11.5, 13, 17}, false},
      {"invalid UTF-8 for a field", "{\"last_alert_ms\":\"\xc3\x28\",\"total_alerts\":2}",
       {2, 11.5, 13, 17}, true},
      {"raw control character and bad escape", "{\"a\":\"x\ty\",\"b\":\"\\q\",\"total_alerts\":2}",
       {2, 11.5, 13, 17}, false},
      {"integer for the watch time", R"({"total_watch_time_s":7200})", {7, 7200, 13, 17}, false},
      {"a key given twice ends with its last value", R"({"total_alerts":1,"TOTAL_ALERTS":2})",
       {2, 11.5, 13, 17}, false},
      {"what follows the first value is not read", "{\"total_alerts\":5}\n{\"total_alerts\":6} junk",
       {5, 11.5, 13, 17}, false},
      {"syntax error changes nothing", R"({"total_alerts":3,"last_alert_ms":)", kBefore, true},
      {"unterminated object changes nothing", R"({"total_alerts":3)", kBefore, true},
      {"empty file", "", kBefore, true},
      {"array at the top", R"([{"total_alerts":3}])", kBefore, true},
      {"number at the top", "42", kBefore, true},
      {"null at the top", "null", kBefore, false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Data data = kBefore;
    Error err = DecodeStats(c.text, data);
    EXPECT_EQ(data, c.want);
    EXPECT_EQ(static_cast<bool>(err), c.wantError) << err.Message();
  }
}

TEST(DecodeStats, SaysWhenNothingCouldBeRead) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"total_alerts":3)", true},          {"", true},
      {"not json", true},                       {R"([{"total_alerts":3}])", true},
      {"42", true},                             {R"({"total_alerts":"3"})", false},
      {R"({"x":1e400})", false},                {"null", false},
  };
  for (const auto& [text, want] : cases) {
    Data data = kBefore;
    bool unreadable = !want;
    (void)DecodeStats(text, data, &unreadable);
    EXPECT_EQ(unreadable, want) << text;
  }
}

TEST(FormatJsonDouble, ShortestFormPlainOrExponent) {
  const std::vector<std::pair<double, const char*>> cases = {
      {7200, "7200"},
      {3600.5, "3600.5"},
      {0, "0"},
      {0.1, "0.1"},
      {5400.123, "5400.123"},
      {-2.5, "-2.5"},
      {0.000001, "0.000001"},
      {1.5e-6, "0.0000015"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(FormatJsonDouble(value), want) << value;
  }
}

TEST(FormatJsonDouble, ReadsBackToTheSameValue) {
  // Watch times accumulate fractions of milliseconds: every value must survive the file.
  double value = 0.001;
  for (int i = 0; i < 2000; ++i) {
    value = value * 1.37 + 0.0003;
    if (value > 1e30) value /= 1e29;
    const std::string text = FormatJsonDouble(value);
    double back = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(res.ec, std::errc()) << text;
    ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
    ASSERT_EQ(back, value) << text;
  }
}

TEST(EncodeStats, OneCompactLineInFileOrder) {
  Result<std::string> text = EncodeStats({2, 3600.5, 1700000000000, 1690000000000});
  ASSERT_TRUE(text.Ok());
  EXPECT_EQ(*text,
            "{\"total_alerts\":2,\"total_watch_time_s\":3600.5,\"last_alert_ms\":1700000000000,"
            "\"started_at_ms\":1690000000000}\n");
  Data back;
  EXPECT_TRUE(DecodeStats(*text, back).Ok());
  EXPECT_EQ(back, (Data{2, 3600.5, 1700000000000, 1690000000000}));
}

TEST(EncodeStats, RefusesAWatchTimeJsonCannotCarry) {
  EXPECT_FALSE(EncodeStats({1, std::nan(""), 0, 0}).Ok());
  EXPECT_FALSE(EncodeStats({1, std::numeric_limits<double>::infinity(), 0, 0}).Ok());
}

}  // namespace
}  // namespace parivex
