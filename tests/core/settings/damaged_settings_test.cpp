// Hand-edited and damaged settings files: each gives an error with its place in the file, never
// an abort (debug builds) or undefined behaviour (this program runs under UBSan too), and
// non-ASCII text keeps working where TOML allows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/settings/config_codec.h"
#include "core/settings/toml_input_check.h"

namespace parivex {
namespace {

struct Accepted {
  const char* document;
  const char* locale;  // what the `locale` field reads back as
};

// Several of these characters (é, «, ») are the ones the TOML reader cannot classify: inside
// strings and comments they must still reach it and read back whole.
const Accepted kAccepted[] = {
    {"locale = \"« fr »\"\n", "« fr »"},
    {"# réglages à la main\nlocale = 'é' # là\n", "é"},
    {"\xEF\xBB\xBFlocale = \"é\"\n", "é"},  // the byte order mark Notepad writes
    {"locale = '''«\nx»'''\n", "«\nx»"},
    {"locale = \"\"\"\nélan\"\"\"\n", "élan"},
    {"locale = \"a\\\"é\"\n", "a\"é"},
    {"locale = \"\"\"a\\\"\" é\"\"\"\n", "a\"\" é"},
    {"locale = \"\"\"\\\n   x é\"\"\"\n", "x é"},
    {"\"clé\" = 1\nlocale = \"ü\"\n", "ü"},
    {"locale = \"\\u00e9\"\n", "é"},
    {"n = [1,\"é\", 1979-05-27 ]\nt = 1979-05-27 07:00:00 # é\nlocale = \"é\"\n", "é"},
};

TEST(DamagedSettings, NonAsciiInStringsAndCommentsReadsBack) {
  for (const Accepted& c : kAccepted) {
    SCOPED_TRACE(c.document);
    Config config;
    const Error err = DecodeConfig(c.document, config);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(config.Locale, c.locale);
  }
}

struct Refused {
  const char* document;
  const char* error;  // the start of the message
};

const Refused kRefused[] = {
    {"a=é\n", "line 1, column 3: unexpected character 'é' (U+00E9)"},
    {"a = 1\n\xEF\xBB\xBF", "line 2, column 1: unexpected character '\xEF\xBB\xBF' (U+FEFF)"},
    {"locale = « fr »\n", "line 1, column 10: unexpected character '«' (U+00AB)"},
    {"x = 1\n  é = 2\n", "line 2, column 3: unexpected character 'é'"},
    {"locale = \"fr\" é\n", "line 1, column 15: unexpected character 'é'"},
    {"locale = 'fr'\r\nà = 1\r\n", "line 2, column 1: unexpected character 'à'"},
    {"a = \xFF\n", "line 1, column 5: unexpected character byte 0xFF"},
    {"a = [1, 2]\n[t]\nb = « \n", "line 3, column 5:"},
    // Quotes inside a value the reader reads ahead as one run: no string starts there.
    {"a = 1\"é\"\n", "line 1, column 7: unexpected character 'é'"},
    {"a = [-0x1F'é']\n", "line 1, column 12: unexpected character 'é'"},
    {"d = 1979-05-27 07:00\"é\"\n", "line 1, column 22: unexpected character 'é'"},
    // Strings the reader would misread at a backslash (see toml_input_check.h).
    {"locale = \"\"\"\\é\"\"\"\n", "line 1, column 14: unsupported character 'é'"},
    {"locale = \"\"\"\\\n  élan\"\"\"\n", "line 2, column 3: unsupported character 'é'"},
    {"locale = \"\\é\"\n", "line 1, column 12: unsupported character 'é'"},
};

TEST(DamagedSettings, NonAsciiOutsideStringsIsAnErrorWithItsPlace) {
  for (const Refused& c : kRefused) {
    SCOPED_TRACE(c.document);
    EXPECT_EQ(CheckTomlInput(c.document).Message().rfind(c.error, 0), 0u)
        << CheckTomlInput(c.document).Message();
    Config config;
    const Error err = DecodeConfig(c.document, config);
    EXPECT_TRUE(err);
    EXPECT_EQ(config, Config{});
  }
}

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The regression set: files that once aborted a debug build inside the TOML reader, or ran
// into its undefined branch.
TEST(DamagedSettings, DamagedFilesGiveAnErrorWithItsPlace) {
  const std::filesystem::path folder = std::filesystem::path(PARIVEX_TESTDATA) / "damaged";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("settings-", 0) != 0) continue;
    ++files;
    SCOPED_TRACE(name);
    Config config;
    const Error err = DecodeConfig(fileBytes(entry.path()), config);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind("line 1, column ", 0), 0u) << err.Message();
  }
  EXPECT_GT(files, 0) << "no settings-*.toml under " << folder;
}

}  // namespace
}  // namespace parivex
