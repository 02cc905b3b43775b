// The clipboard as another program holds it for a moment (clipboard history, a remote
// desktop session reading each new content), or for longer.
#include "win32/base/clipboard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "support/latch.h"

namespace parivex::win32 {
namespace {

std::wstring clipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return L"(closed)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

// A window of this thread: the clipboard is opened for a window, and Windows (and Wine) let a
// second opener in only when it is the same window.
HWND window() {
  return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Another program's window holding the clipboard for `holdMs` (INFINITE: until released).
class Holder {
 public:
  explicit Holder(DWORD holdMs) : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, holdMs] {
      const HWND own = window();
      held_ok_ = own != nullptr && OpenClipboard(own) != FALSE;
      held_.CountDown();
      // The other program's own time with the clipboard: what is simulated, not a wait.
      WaitForSingleObject(release_, holdMs);
      if (held_ok_) CloseClipboard();
      if (own != nullptr) DestroyWindow(own);
    });
    held_.Wait();
  }
  ~Holder() {
    SetEvent(release_);
    thread_.join();
    CloseHandle(release_);
  }
  bool Held() const { return held_ok_; }

 private:
  HANDLE release_;
  parivex::testing::Latch held_{1};
  bool held_ok_ = false;
  std::thread thread_;
};

TEST(Clipboard, AClipboardHeldForAMomentIsWaitedFor) {
  {
    Holder holder(200);
    ASSERT_TRUE(holder.Held());
    const HWND own = window();
    const Error err = PutTextOnClipboard(own, "Diagnostic de Parivex \xc3\xa9");
    EXPECT_FALSE(err) << err.Message();
    DestroyWindow(own);
  }
  EXPECT_EQ(clipboardText(), L"Diagnostic de Parivex \u00e9");
}

TEST(Clipboard, AClipboardHeldForLongIsAFailureThatSaysSo) {
  Holder holder(INFINITE);
  ASSERT_TRUE(holder.Held());
  const HWND own = window();
  const Error err = PutTextOnClipboard(own, "x");
  DestroyWindow(own);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().rfind("OpenClipboard", 0), 0u) << err.Message();
}

}  // namespace
}  // namespace parivex::win32
