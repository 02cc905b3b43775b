// The notifier under Wine: the icon file and the identifier's registration are real; Wine has
// no toast platform, so every toast fails, and the test checks that it fails quietly.
#include "win32/shell/toasts.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "core/base/files.h"
#include "support/log_capture.h"
#include "registry_sandbox.h"
#include "support/env.h"

namespace parivex::win32 {
namespace {

using testing::EnsuredKey;
using parivex::testing::LogCapture;
using testing::SavedValue;

int childProcesses() {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL ok = Process32FirstW(snapshot.Get(), &entry); ok; ok = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId()) ++n;
  }
  return n;
}

// Every test runs with its own local application-data folder (an accented name, as a user's
// can be) and with the identifier's registration put back as it was.
class Toasts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    local_ = base / std::filesystem::path(L"parivex toasts \u00e9t\u00e9");
    std::filesystem::remove_all(local_);
    std::filesystem::create_directories(local_);
    oldLocal_ = EnvPath("LOCALAPPDATA");
    ::parivex::testing::SetEnvPath("LOCALAPPDATA", local_);
  }
  void TearDown() override {
    ::parivex::testing::SetEnvPath("LOCALAPPDATA", oldLocal_);
    std::filesystem::remove_all(local_);
  }

  std::filesystem::path icon() const { return local_ / L"Parivex" / L"parivex_icon.png"; }

  std::filesystem::path local_;
  std::filesystem::path oldLocal_;
  EnsuredKey identifier_{HKEY_CURRENT_USER, kAppUserModelIdKey};
  SavedValue displayName_{identifier_.Get(), L"DisplayName"};
  SavedValue iconUri_{identifier_.Get(), L"IconUri"};
};

// The picture goes into the program's own folder, made when missing, which nothing purges
// while the program runs.
TEST_F(Toasts, NewToastWritesTheIconAndRegistersTheIdentifier) {
  const std::unique_ptr<ToastNotifier> notifier = NewToast();
  EXPECT_EQ(notifier->IconPath(), icon());

  Result<std::string> png = ReadFileBytes(notifier->IconPath());
  ASSERT_TRUE(png) << png.Err().Message();
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png->data()), static_cast<int>(png->size()), &w, &h,
                            &channels, 0),
      stbi_image_free);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(channels, 4);

  wchar_t text[MAX_PATH * 2];
  DWORD bytes = sizeof text;
  DWORD type = 0;
  ASSERT_EQ(RegGetValueW(identifier_.Get(), nullptr, L"DisplayName", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(std::wstring(text), L"Parivex");
  bytes = sizeof text;
  ASSERT_EQ(RegGetValueW(identifier_.Get(), nullptr, L"IconUri", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(std::filesystem::path(text), notifier->IconPath());
}

TEST_F(Toasts, ASecondNotifierReplacesTheIconFile) {
  std::filesystem::create_directories(icon().parent_path());
  ASSERT_FALSE(WriteFileAtomically(icon(), "an older picture"));
  const std::unique_ptr<ToastNotifier> first = NewToast();
  const Result<std::string> once = ReadFileBytes(icon());
  const std::unique_ptr<ToastNotifier> second = NewToast();
  const Result<std::string> twice = ReadFileBytes(icon());
  ASSERT_TRUE(once);
  ASSERT_TRUE(twice);
  EXPECT_NE(*once, "an older picture");
  EXPECT_EQ(*once, *twice);
  // Nothing but the icon is left in the folder (no temporary file of the atomic write).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(icon().parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(Toasts, AnUnwritableIconIsLoggedAndTheNotifierStillWorks) {
  // A file stands where the program's folder should be: the icon cannot be written.
  ASSERT_FALSE(WriteFileAtomically(local_ / L"Parivex", "not a folder"));
  LogCapture log;
  const std::unique_ptr<ToastNotifier> notifier = NewToast();
  EXPECT_EQ(notifier->IconPath(), icon());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines()[0].rfind("notify: toast icon: ", 0), 0u) << log.Lines()[0];
  notifier->NotifyPaused();
}

TEST_F(Toasts, WithoutAToastPlatformEachToastReturnsAndTheFailureIsLoggedOnce) {
  const std::unique_ptr<ToastNotifier> notifier = NewToast();
  // Wine has none of the toast classes.
  const Error shown = notifier->Show(AlertToast("x.png"));
  ASSERT_FALSE(shown.Ok());
  EXPECT_NE(shown.Message().find("ToastNotificationManager"), std::string::npos) << shown.Message();
  // The diagnostic report says where the last toast stopped.
  ASSERT_TRUE(notifier->LastOutcome());
  EXPECT_EQ(notifier->LastOutcome()->Step, "ToastNotificationManager");

  LogCapture log;
  const int children = childProcesses();
  notifier->NotifyAlert();
  notifier->NotifyCameraUnavailable(CameraProblem::Missing);
  notifier->NotifyPaused();
  notifier->NotifyAlert();
  EXPECT_EQ(childProcesses(), children);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "notify: toast: " + shown.Message());
}

TEST_F(Toasts, TheAlertSoundStartsNoProcess) {
  const std::unique_ptr<ToastNotifier> notifier = NewToast();
  LogCapture log;
  const int children = childProcesses();
  notifier->PlayAlertSound();
  notifier->PlayAlertSound();
  EXPECT_EQ(childProcesses(), children);
  // Wine may have no sound for the alias; a failure is logged once at most.
  EXPECT_LE(log.Lines().size(), 1u);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.rfind("notify: alert sound: ", 0), 0u) << line;
}

}  // namespace
}  // namespace parivex::win32
