#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "core/base/files.h"
#include "core/settings/config.h"
#include "core/settings/config_codec.h"
#include "default_config_file.h"
#include "support/env.h"

namespace parivex {
namespace {
namespace fs = std::filesystem;

void setAppData(const fs::path& value) { testing::SetEnvPath("APPDATA", value); }

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::size_t entries(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Points APPDATA at a fresh folder of its own for each test. The folder name carries
// accented letters, as a user name may: the path must survive on Windows too.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = EnvPath("APPDATA");
    root_ = fs::temp_directory_path() / fs::path(u8"parivex-réglages");
    root_ += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    appData_ = root_ / "Roaming";
    folder_ = appData_ / "Parivex";
    file_ = folder_ / "config.toml";
    setAppData(appData_);
  }
  void TearDown() override {
    setAppData(saved_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void writeConfigFile(const std::string& bytes) {
    fs::create_directories(folder_);
    writeFile(file_, bytes);
  }
  std::string fileBytes() const {
    Result<std::string> bytes = ReadFileBytes(file_);
    EXPECT_TRUE(bytes.Ok()) << bytes.Err().Message();
    return bytes.Ok() ? *bytes : std::string();
  }

  fs::path saved_, root_, appData_, folder_, file_;
};

TEST_F(ConfigFileTest, PathIsUnderAppData) {
  EXPECT_EQ(configPath(), file_);
  setAppData({});
  EXPECT_EQ(configPath(), fs::path("Parivex") / "config.toml");
}

TEST_F(ConfigFileTest, MissingFileAndFolderAreCreatedWithTheDefaults) {
  auto [config, err] = Load();
  ASSERT_TRUE(err.Ok()) << err.Message();
  EXPECT_EQ(config, Config{});
  EXPECT_EQ(fileBytes(), test::kDefaultConfigFile);
  EXPECT_EQ(entries(folder_), 1u) << "a temporary file was left behind";
}

TEST_F(ConfigFileTest, ExistingFileIsReadAndNotRewritten) {
  const std::string original = "# mine\ncapture_fps = 0\nfuture_option = \"x\"\n";
  writeConfigFile(original);
  auto [config, err] = Load();
  ASSERT_TRUE(err.Ok()) << err.Message();
  Config want;
  want.CaptureFps = 0;
  EXPECT_EQ(config, want);
  EXPECT_EQ(fileBytes(), original);

  // The next save writes the record alone: the unknown key and the comment are gone.
  ASSERT_TRUE(config.Save().Ok());
  EXPECT_EQ(fileBytes(), EncodeConfig(want));
}

TEST_F(ConfigFileTest, SaveReplacesTheWholeFileAndLoadsBack) {
  const std::string old = std::string(5000, '#') + "\n";
  writeConfigFile(old);
  // A second name for the old file sees whether it was rewritten in place (where a failure
  // midway would leave it truncated) or replaced by a new file in one step.
  const fs::path previous = root_ / "previous.toml";
  std::error_code linkErr;
  fs::create_hard_link(file_, previous, linkErr);
  Config c;
  c.FilterStrength = 5;
  c.MatrixColorHex = "#FF8000";
  c.Locale = "a \"b\" \\ c\td";
  c.MinFaceSizeRatio = 0.1f;
  ASSERT_TRUE(c.Save().Ok());
  EXPECT_EQ(fileBytes(), EncodeConfig(c));
  auto [back, err] = Load();
  ASSERT_TRUE(err.Ok()) << err.Message();
  EXPECT_EQ(back, c);
  EXPECT_EQ(entries(folder_), 1u);
  if (!linkErr) {
    EXPECT_EQ(*ReadFileBytes(previous), old);
  }
}

TEST_F(ConfigFileTest, BadFileIsAnErrorAndStaysAsItIs) {
  const char* const contents[] = {
      "filter_strength = 2.5\n",
      "capture_fps = 10\nlocale = \"unterminated\n",
      "sound_on_alert = yes\n",
  };
  for (const char* content : contents) {
    writeConfigFile(content);
    auto [config, err] = Load();
    EXPECT_TRUE(err) << content;
    EXPECT_EQ(fileBytes(), content);
    EXPECT_EQ(entries(folder_), 1u) << content;
  }
}

TEST_F(ConfigFileTest, FailedSaveLeavesWhatWasThere) {
  // A folder where the file should be: the new content cannot take its place.
  fs::create_directories(file_);
  writeFile(file_ / "keep", "kept");
  Error err = Config{}.Save();
  EXPECT_TRUE(err);
  EXPECT_EQ(*ReadFileBytes(file_ / "keep"), "kept");
  EXPECT_EQ(entries(folder_), 1u) << "a temporary file was left behind";

  auto [config, loadErr] = Load();
  EXPECT_TRUE(loadErr) << "a folder was read as a settings file";
  EXPECT_EQ(*ReadFileBytes(file_ / "keep"), "kept");
}

// The message of a failed save ends up before the user ("Impossible d'enregistrer les
// préférences : …"): it names the settings file and the reason, never the temporary file.
TEST_F(ConfigFileTest, FailedSaveNamesTheSettingsFile) {
  fs::create_directories(folder_);
  const auto check = [&](const char* how, const Error& err) {
    ASSERT_TRUE(err) << how;
    EXPECT_NE(err.Message().find("config.toml:"), std::string::npos) << how << ": " << err.Message();
    EXPECT_EQ(err.Message().find(".tmp"), std::string::npos) << how << ": " << err.Message();
    EXPECT_EQ(entries(folder_), 0u) << how;
  };

  // A read-only folder, where its permissions bind this user (not for root, nor on Windows,
  // whose read-only attribute does not stop new files in a folder).
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  const bool binds = !std::ofstream(folder_ / "probe").is_open();
  std::error_code ignored;
  fs::remove(folder_ / "probe", ignored);
  if (binds) {
    const Error err = Config{}.Save();
    fs::permissions(folder_, fs::perms::owner_all);
    check("read-only folder", err);
  }
  fs::permissions(folder_, fs::perms::owner_all);

#ifndef _WIN32
  // No file can be opened at all: the same message, whoever the user is.
  {
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &none);
    const Error err = Config{}.Save();
    setrlimit(RLIMIT_NOFILE, &saved);
    check("no file handle left", err);
  }
#endif
}

TEST_F(ConfigFileTest, FolderThatCannotBeCreatedIsAnError) {
  // A file named like the settings folder: neither Save nor Load may replace it.
  fs::create_directories(appData_);
  writeFile(folder_, "not a folder");
  EXPECT_TRUE(Config{}.Save());
  auto [config, err] = Load();
  EXPECT_TRUE(err);
  EXPECT_EQ(config, Config{});
  EXPECT_EQ(*ReadFileBytes(folder_), "not a folder");
}

}  // namespace
}  // namespace parivex
