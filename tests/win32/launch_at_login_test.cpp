// Launch at login against the real registry of the Wine prefix. The fixture starts every test
// with no "Parivex" value in either Run key and puts everything back as it was afterwards.
#include "win32/launch_at_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "registry_sandbox.h"
#include "win32/system_error.h"

namespace parivex::win32 {
namespace {

using testing::EnsuredKey;
using testing::SavedValue;
using testing::SetNumber;
using testing::SetString;

const std::wstring kSpacedPath = L"C:\\Program Files\\Parivex Éditions\\parivex.exe";

// The user's value as it is stored: its type and text.
struct Stored {
  DWORD type = 0;
  std::wstring text;
  friend bool operator==(const Stored&, const Stored&) = default;
};

std::optional<Stored> readValue(HKEY key, const wchar_t* name) {
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return std::nullopt;
  std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
  RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
  return Stored{type, std::wstring(data.data())};
}

class LaunchAtLogin : public ::testing::Test {
 protected:
  EnsuredKey userRun_{HKEY_CURRENT_USER, kRunKeyPath};
  EnsuredKey machineRun_{HKEY_LOCAL_MACHINE, kRunKeyPath};
  SavedValue userValue_{userRun_.Get(), kRunValueName};
  SavedValue machineValue_{machineRun_.Get(), kRunValueName};

  void SetUp() override {
    ASSERT_TRUE(userRun_);
    ASSERT_TRUE(machineRun_);
    // Whatever the prefix holds, no scheduled task of the program may decide the answers.
    ASSERT_FALSE(IsLaunchAtLoginEnabled()) << "a scheduled task \\Quentarel\\Parivex exists";
  }

  std::optional<Stored> userValue() { return readValue(userRun_.Get(), kRunValueName); }
};

TEST_F(LaunchAtLogin, OnWritesTheQuotedPathOffDeletesItTwiceOffIsFileNotFound) {
  ASSERT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  EXPECT_EQ(userValue(), (Stored{REG_SZ, L"\"" + kSpacedPath + L"\""}));
  EXPECT_TRUE(IsLaunchAtLoginEnabled());

  EXPECT_TRUE(SetLaunchAtLogin(false).Ok());
  EXPECT_EQ(userValue(), std::nullopt);
  EXPECT_FALSE(IsLaunchAtLoginEnabled());

  EXPECT_EQ(SetLaunchAtLogin(false), SystemError(ERROR_FILE_NOT_FOUND));
}

TEST_F(LaunchAtLogin, OnNamesTheRunningExecutableAndReplacesAnEarlierValue) {
  ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"C:\\old place\\parivex.exe\""), ERROR_SUCCESS);
  const Result<std::wstring> self = ExecutablePath();
  ASSERT_TRUE(self) << self.Err().Message();
  EXPECT_NE(self->find(L"parivex_win32_system_tests.exe"), std::wstring::npos);
  ASSERT_TRUE(SetLaunchAtLogin(true).Ok());
  EXPECT_EQ(userValue(), (Stored{REG_SZ, L"\"" + *self + L"\""}));
}

TEST_F(LaunchAtLogin, AnUnknownExecutablePathWritesNothing) {
  const Error err = SetLaunchAtLogin(true, Error("no path"));
  EXPECT_FALSE(err.Ok());
  EXPECT_NE(err.Message().find("no path"), std::string::npos) << err.Message();
  EXPECT_EQ(userValue(), std::nullopt);
  // Turning the start off needs no path.
  ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\""), ERROR_SUCCESS);
  EXPECT_TRUE(SetLaunchAtLogin(false, Error("no path")).Ok());
  EXPECT_EQ(userValue(), std::nullopt);
}

TEST_F(LaunchAtLogin, OnlyStringValuesCount) {
  struct Case {
    const char* name;
    DWORD type;
    bool enabled;
  };
  const Case cases[] = {{"REG_SZ", REG_SZ, true}, {"REG_EXPAND_SZ", REG_EXPAND_SZ, true},
                        {"REG_DWORD", REG_DWORD, false}, {"REG_BINARY", REG_BINARY, false}};
  for (const Case& c : cases) {
    if (c.type == REG_DWORD) {
      ASSERT_EQ(SetNumber(userRun_.Get(), kRunValueName, 1), ERROR_SUCCESS);
    } else {
      ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\"", c.type), ERROR_SUCCESS);
    }
    EXPECT_EQ(IsLaunchAtLoginEnabled(), c.enabled) << c.name;
  }
}

TEST_F(LaunchAtLogin, AMachineWideValueIsManagedOutsideTheProgram) {
  ASSERT_EQ(SetString(machineRun_.Get(), kRunValueName, L"C:\\anything.exe"), ERROR_SUCCESS);
  EXPECT_TRUE(IsLaunchAtLoginEnabled());
  // Off changes nothing and is no error, so the box shows on again next time.
  ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\""), ERROR_SUCCESS);
  EXPECT_TRUE(SetLaunchAtLogin(false).Ok());
  EXPECT_EQ(userValue(), (Stored{REG_SZ, L"\"x.exe\""}));
  EXPECT_TRUE(readValue(machineRun_.Get(), kRunValueName).has_value());
  EXPECT_TRUE(IsLaunchAtLoginEnabled());
  // On writes nothing either.
  RegDeleteValueW(userRun_.Get(), kRunValueName);
  EXPECT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  EXPECT_EQ(userValue(), std::nullopt);
}

TEST_F(LaunchAtLogin, OnlyTheProgramsExactTaskPathIsRecognised) {
  struct Case {
    const wchar_t* path;
    bool recognised;
  };
  const Case cases[] = {
      {L"\\Quentarel\\Parivex", true},   {L"\\quentarel\\parivex", false},
      {L"\\QUENTAREL\\PARIVEX", false},  {L"\\Quentarel\\Parivex2", false},
      {L"\\Other\\Parivex", false},      {L"Quentarel\\Parivex", false},
      {L"\\Quentarel\\Parivex ", false}, {L"\\Quentarel", false},
  };
  EnsuredKey tasks(HKEY_LOCAL_MACHINE, kTaskCachePath);
  ASSERT_TRUE(tasks);
  // Sub-keys before the task's own that must be passed over: a path that is a number, none.
  EnsuredKey numberPath(HKEY_LOCAL_MACHINE, std::wstring(kTaskCachePath) + L"\\{00000000-PARIVEX-TEST-A}");
  ASSERT_EQ(SetNumber(numberPath.Get(), L"Path", 7), ERROR_SUCCESS);
  EnsuredKey noPath(HKEY_LOCAL_MACHINE, std::wstring(kTaskCachePath) + L"\\{00000000-PARIVEX-TEST-B}");
  EnsuredKey task(HKEY_LOCAL_MACHINE, std::wstring(kTaskCachePath) + L"\\{00000000-PARIVEX-TEST-C}");
  ASSERT_TRUE(task);
  for (const Case& c : cases) {
    ASSERT_EQ(SetString(task.Get(), L"Path", c.path), ERROR_SUCCESS);
    EXPECT_EQ(taskKeyContainsParivex(tasks.Get()), c.recognised) << ::testing::PrintToString(std::wstring(c.path));
    EXPECT_EQ(IsLaunchAtLoginEnabled(), c.recognised);
    if (c.recognised) {
      // Managed outside the program, like the machine-wide value.
      EXPECT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
      EXPECT_EQ(userValue(), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace parivex::win32
