// Launch at login against the real registry of the Wine prefix. The fixture starts every test
// with no "Parivex" value in either Run key and puts everything back as it was afterwards.
#include "win32/shell/launch_at_login.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/log_capture.h"
#include "registry_sandbox.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {
namespace {

using testing::EnsuredKey;
using parivex::testing::LogCapture;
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
  EnsuredKey approved_{HKEY_CURRENT_USER, kStartupApprovedPath};
  SavedValue userValue_{userRun_.Get(), kRunValueName};
  SavedValue machineValue_{machineRun_.Get(), kRunValueName};
  SavedValue approvedValue_{approved_.Get(), kRunValueName};

  void SetUp() override {
    ASSERT_TRUE(userRun_);
    ASSERT_TRUE(machineRun_);
    ASSERT_TRUE(approved_);
    // Whatever the prefix holds, no scheduled task of the program may decide the answers.
    ASSERT_FALSE(IsLaunchAtLoginEnabled()) << "a scheduled task \\Quentarel\\Parivex exists";
  }

  std::optional<Stored> userValue() { return readValue(userRun_.Get(), kRunValueName); }

  // Windows' startup-apps switch for the value, as raw bytes of a type.
  void setSwitch(DWORD type, std::vector<BYTE> bytes) {
    ASSERT_EQ(RegSetValueExW(approved_.Get(), kRunValueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  std::optional<std::vector<BYTE>> switchBytes() {
    DWORD type = 0, size = 64;
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(approved_.Get(), kRunValueName, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    data.resize(size);
    return data;
  }
};

// What Task Manager and Settings write: on, 0x02 or 0x06 and zeros; off, 0x03 or 0x07 and the
// time of the change.
const std::vector<BYTE> kSwitchOn = {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<BYTE> kSwitchOff = {0x03, 0, 0, 0, 0xd4, 0x0d, 0x43, 0x8d, 0xc8, 0x3b, 0xd9, 0x01};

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


TEST_F(LaunchAtLogin, WindowsStartupAppsSwitchDecidesWhetherTheUsersValueCounts) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
    bool enabled;
    bool logged;
  };
  const Case cases[] = {
      {"on", REG_BINARY, kSwitchOn, true, false},
      {"on, the other form", REG_BINARY, {0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, false},
      {"off", REG_BINARY, kSwitchOff, false, false},
      {"off, the other form", REG_BINARY, {0x07, 0, 0, 0, 0x71, 0xc9, 0x33, 0xae, 0x16, 0xd9, 0xd1, 0x01}, false, false},
      {"too short", REG_BINARY, {0x03, 0, 0, 0}, true, true},
      {"too long", REG_BINARY, std::vector<BYTE>(20, 0x03), true, true},
      {"empty", REG_BINARY, {}, true, true},
      {"a number", REG_DWORD, {0x03, 0, 0, 0}, true, true},
      {"a string", REG_SZ, {'o', 0, 'f', 0, 'f', 0, 0, 0}, true, true},
  };
  ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\""), ERROR_SUCCESS);
  EXPECT_TRUE(IsLaunchAtLoginEnabled()) << "no switch: the Run value decides";
  for (const Case& c : cases) {
    setSwitch(c.type, c.bytes);
    LogCapture log;
    EXPECT_EQ(IsLaunchAtLoginEnabled(), c.enabled) << c.what;
    EXPECT_EQ(IsLaunchAtLoginEnabled(), c.enabled) << c.what;
    // A value it cannot read is logged once, whatever the number of reads, and left as it is.
    ASSERT_EQ(log.Lines().size(), c.logged ? 1u : 0u) << c.what;
    if (c.logged) {
      EXPECT_EQ(log.Lines()[0].rfind("launchatlogin: StartupApproved\\Run\\Parivex not understood (", 0), 0u)
          << log.Lines()[0];
    }
    EXPECT_EQ(switchBytes(), c.bytes) << c.what;
    // The diagnostic report's facts come to the same answer from their own reads.
    EXPECT_EQ(ReadLaunchAtLoginFacts().Enabled, c.enabled) << c.what;
  }
  // Without the Run value the switch alone starts nothing.
  setSwitch(REG_BINARY, kSwitchOn);
  RegDeleteValueW(userRun_.Get(), kRunValueName);
  EXPECT_FALSE(IsLaunchAtLoginEnabled());
  EXPECT_FALSE(ReadLaunchAtLoginFacts().Enabled);
}

// Turned off in Task Manager, turned on again in the preferences: the start really happens
// again, the switch gone as if Windows had never turned it off.
TEST_F(LaunchAtLogin, OnClearsTheSwitchOffLeavesIt) {
  ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\""), ERROR_SUCCESS);
  setSwitch(REG_BINARY, kSwitchOff);
  ASSERT_FALSE(IsLaunchAtLoginEnabled());
  ASSERT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  EXPECT_EQ(userValue(), (Stored{REG_SZ, L"\"" + kSpacedPath + L"\""}));
  EXPECT_EQ(switchBytes(), std::nullopt);
  EXPECT_TRUE(IsLaunchAtLoginEnabled());
  // On without any switch, or with one Windows will not write: both end with none.
  EXPECT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  setSwitch(REG_DWORD, {7, 0, 0, 0});
  EXPECT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  EXPECT_EQ(switchBytes(), std::nullopt);

  // Off deletes the Run value and never touches the switch, whatever it holds.
  for (const std::vector<BYTE>& held : {kSwitchOn, kSwitchOff, std::vector<BYTE>{9, 9}}) {
    ASSERT_EQ(SetString(userRun_.Get(), kRunValueName, L"\"x.exe\""), ERROR_SUCCESS);
    setSwitch(REG_BINARY, held);
    EXPECT_TRUE(SetLaunchAtLogin(false).Ok());
    EXPECT_EQ(userValue(), std::nullopt);
    EXPECT_EQ(switchBytes(), held);
  }
}

// A start managed outside the program is never changed, its switch included.
TEST_F(LaunchAtLogin, AMachineWideStartLeavesTheUsersSwitchAlone) {
  ASSERT_EQ(SetString(machineRun_.Get(), kRunValueName, L"C:\\anything.exe"), ERROR_SUCCESS);
  setSwitch(REG_BINARY, kSwitchOff);
  EXPECT_TRUE(SetLaunchAtLogin(true, kSpacedPath).Ok());
  EXPECT_EQ(switchBytes(), kSwitchOff);
}

}  // namespace
}  // namespace parivex::win32
