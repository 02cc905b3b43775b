/*
 * Checks the settings codec in both directions: the exact text written for the defaults, the
 * reading of TOML documents into a fresh Config, and round trips of values that are easily damaged
 * as text. The reading rules are rows of a table, and each row runs as its own named test that
 * either compares the whole record or looks for a fragment of the error message. Round trips go
 * through encodeDecode, which encodes a record and decodes the text into another one.
 */
#include "core/settings/config_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "default_config_file.h"

namespace parivex {
namespace {

using test::kDefaultConfigFile;

TEST(ConfigCodec, DefaultsEncodeToTheSeventeenLines) {
  EXPECT_EQ(EncodeConfig(Config{}), kDefaultConfigFile);
}

// 0.04 has no exact binary form; the nearest float, widened to double, is the number below. A
// field held as double would give 0.04 and fail.
TEST(ConfigCodec, DefaultRatioIsTheThirtyTwoBitValue) {
  EXPECT_EQ(static_cast<double>(Config{}.MinFaceSizeRatio), 0.03999999910593033);
}

struct DecodeCase {
  const char* name;
  const char* document;
  // Lambdas without captures convert to this plain function pointer. It is not called for rows
  // that expect an error.
  void (*expect)(Config&);  // turns the defaults into the expected record
  const char* errorHas;     // nullptr: no error
};

// The integer limits are where exactness ends: 2^53 = 9007199254740992 fits a double but the next
// integer does not, and 2^24 = 16777216 is the same edge for a float. Decimal fractions may round,
// as 0.1 does. A finite 1e39 is too large for a float and is refused, while a written -inf is
// accepted.
const DecodeCase kDecodeCases[] = {
    {"EmptyFileGivesDefaults", "", [](Config&) {}, nullptr},
    {"MissingKeysKeepDefaults", "capture_fps = 0\n", [](Config& c) { c.CaptureFps = 0; }, nullptr},
    {"AnyOrder", "min_face_size_ratio = 0.1\nlocale = \"en\"\nfilter_strength = 5\n",
     [](Config& c) {
       c.MinFaceSizeRatio = 0.1f;
       c.Locale = "en";
       c.FilterStrength = 5;
     },
     nullptr},
    {"UnknownKeysIgnored", "theme = \"dark\"\nlevels = [1, 2]\nsensitivity = 1\n[window]\nx = 4\n",
     [](Config& c) { c.Sensitivity = 1; }, nullptr},
    {"EveryField",
     "filter_strength = -1\nsensitivity = 5\ninattention_delay_ms = 400\ncapture_fps = 30\n"
     "sound_on_alert = false\nlaunch_at_login = true\nbattery_threshold_percent = 0\n"
     "glasses_compat = false\nmatrix_enabled = false\nmatrix_coefficient = 0.5\n"
     "matrix_color_hex = \"#FF8000\"\nmatrix_stripe_alpha = 1.0\ncamera_device = 3\n"
     R"(camera_id = "\\\\?\\usb#vid_046d&pid_085b#{e5323777}\\global")" "\n"
     "locale = \"de\"\ndpi = 144.0\nmin_face_size_ratio = 0.2\nignore_still_faces = false\n",
     [](Config& c) {
       // Values are matched to fields by position, so this list must follow the declaration order
       // in Config. The raw string shows the device path after each doubled backslash in the
       // document has become one.
       c = Config{-1, 5, 400, 30, false, true, 0, false, false, 0.5, "#FF8000", 1.0, 3,
                  R"(\\?\usb#vid_046d&pid_085b#{e5323777}\global)", "de", 144.0, 0.2f, false};
     },
     nullptr},
    {"IntegerIntoFloat", "matrix_coefficient = 3\ndpi = -96\n",
     [](Config& c) {
       c.MatrixCoefficient = 3.0;
       c.DPI = -96.0;
     },
     nullptr},
    {"LargestExactIntegerInto64BitFloat", "dpi = 9007199254740992\n",
     [](Config& c) { c.DPI = 9007199254740992.0; }, nullptr},
    {"InexactIntegerInto64BitFloat", "dpi = 9007199254740993\n", [](Config&) {}, "dpi"},
    {"LargestExactIntegerIntoRatio", "min_face_size_ratio = -16777216\n",
     [](Config& c) { c.MinFaceSizeRatio = -16777216.0f; }, nullptr},
    {"InexactIntegerIntoRatio", "min_face_size_ratio = 16777217\n", [](Config&) {},
     "min_face_size_ratio"},
    {"RatioBeyondFloat32", "min_face_size_ratio = 1e39\n", [](Config&) {}, "min_face_size_ratio"},
    {"RatioAtFloat32Max", "min_face_size_ratio = 3.4028235e+38\n",
     [](Config& c) { c.MinFaceSizeRatio = std::numeric_limits<float>::max(); }, nullptr},
    {"RatioInfinity", "min_face_size_ratio = -inf\n",
     [](Config& c) { c.MinFaceSizeRatio = -std::numeric_limits<float>::infinity(); }, nullptr},
    {"FloatForInteger", "filter_strength = 2.5\n", [](Config&) {}, "filter_strength"},
    {"IntegerForBoolean", "sound_on_alert = 1\n", [](Config&) {}, "sound_on_alert"},
    {"IntegerForString", "locale = 5\n", [](Config&) {}, "locale"},
    {"StringForInteger", "camera_device = \"0\"\n", [](Config&) {}, "camera_device"},
    {"ArrayForInteger", "capture_fps = [10]\n", [](Config&) {}, "capture_fps"},
    {"BooleanForFloat", "matrix_stripe_alpha = true\n", [](Config&) {}, "matrix_stripe_alpha"},
    {"TableForString", "[matrix_color_hex]\nr = 1\n", [](Config&) {}, "matrix_color_hex"},
    {"Malformed", "filter_strength = \n", [](Config&) {}, "line 1"},
    {"DuplicateKey", "capture_fps = 1\ncapture_fps = 2\n", [](Config&) {}, "line 2"},
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesOverTheDefaults) {
  const DecodeCase& c = GetParam();
  Config got;
  const Error err = DecodeConfig(c.document, got);
  // An Error converts to true when something failed. For those rows only the message is checked,
  // not what the decode left in got.
  if (c.errorHas) {
    ASSERT_TRUE(err) << "no error";
    EXPECT_NE(err.Message().find(c.errorHas), std::string::npos) << err.Message();
  } else {
    ASSERT_TRUE(err.Ok()) << err.Message();
    Config want;
    c.expect(want);
    EXPECT_EQ(got, want);
  }
}

// GoogleTest accepts only letters, digits and underscores here, and the names must be unique, so
// row names cannot hold spaces.
std::string caseName(const ::testing::TestParamInfo<DecodeCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, DecodeTest, ::testing::ValuesIn(kDecodeCases), caseName);

TEST(ConfigCodec, TypeErrorNamesTheKindsAndPlace) {
  Config c;
  const Error err = DecodeConfig("sensitivity = 2\nfilter_strength = 2.5\n", c);
  // Column 19 is where the value starts: 15 characters of key, then a space, the equals sign and
  // another space.
  EXPECT_EQ(err.Message(), "line 2, column 19: filter_strength: expected an integer, found a float");
}

Config encodeDecode(const Config& in) {
  Config out;
  // A marker that differs from the default, so a locale that was not decoded shows up in the
  // comparison.
  out.Locale = "not read";
  const Error err = DecodeConfig(EncodeConfig(in), out);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in
  // this function.
  EXPECT_TRUE(err.Ok()) << err.Message() << "\n" << EncodeConfig(in);
  return out;
}

TEST(ConfigCodec, TextsWithEscapesReadBackUnchanged) {
  Config c;
  // The space after \x7f matters: a hex escape takes every hex digit that follows, so the f of
  // "fin" would join it.
  c.Locale = std::string("quote\" backslash\\ tab\t nl\n cr\r bs\b ff\f \x01 \x1f \x7f fin");
  c.MatrixColorHex = "Zoé — été…";
  EXPECT_EQ(encodeDecode(c), c);
}

TEST(ConfigCodec, FloatsReadBackAtTheirWidth) {
  // 5e-324 is the smallest positive double, and 1e-45f below is its float counterpart.
  const double doubles[] = {0.1, -0.0, 1e-05, 1e-4, 1.234567e+06, 1e6, 5e-324,
                            std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()};
  const float floats[] = {0.1f, 0.04f, 1e-05f, 123456.7f, 1.6777217e7f, 1e-45f,
                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity()};
  for (double d : doubles) {
    Config c;
    c.MatrixCoefficient = d;
    c.DPI = -d;
    const Config back = encodeDecode(c);
    EXPECT_EQ(back.MatrixCoefficient, d) << EncodeConfig(c);
    // The sign bit is compared because == treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::signbit(back.DPI), std::signbit(-d)) << EncodeConfig(c);
  }
  for (float f : floats) {
    Config c;
    c.MinFaceSizeRatio = f;
    EXPECT_EQ(encodeDecode(c).MinFaceSizeRatio, f) << EncodeConfig(c);
  }
  Config c;
  c.MatrixStripeAlpha = std::numeric_limits<double>::quiet_NaN();
  c.MinFaceSizeRatio = std::numeric_limits<float>::quiet_NaN();
  // NaN is unequal even to itself, so these fields need isnan instead of a comparison of records.
  const Config back = encodeDecode(c);
  EXPECT_TRUE(std::isnan(back.MatrixStripeAlpha));
  EXPECT_TRUE(std::isnan(back.MinFaceSizeRatio));
}

TEST(ConfigCodec, IntegerInFloatFieldIsWrittenBackAsFloat) {
  Config c;
  ASSERT_TRUE(DecodeConfig("matrix_coefficient = 3\n", c).Ok());
  // The leading newline ties the match to the start of a line, and the .0 keeps the value a TOML
  // float.
  EXPECT_NE(EncodeConfig(c).find("\nmatrix_coefficient = 3.0\n"), std::string::npos);
}

}  // namespace
}  // namespace parivex
