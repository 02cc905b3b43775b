// The capture skeleton every camera shares, driven by a backend that records its calls and
// reads until told to lose the camera. What the real backends do inside Open, Read and Close is
// tested with each of them; here, the order of the calls, the thread they run on, the stop,
// the loss report and the holder's one capture at a time.
#include "win32/capture/capture_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "support/call_log.h"
#include "support/log_capture.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {
namespace {

using parivex::testing::CallLog;
using parivex::testing::LogCapture;
using Calls = std::vector<std::string>;

struct Script {
  CameraError openError;
  bool openThrows = false;
  CallLog calls;  // "open", "read", "close", each suffixed " elsewhere" off the starter's thread
  DWORD starter = GetCurrentThreadId();
  UniqueKernelHandle lose{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // Read reports a loss
};

class ScriptedBackend final : public CaptureBackend {
 public:
  explicit ScriptedBackend(Script& script) : script_(script) {}
  CameraError Open(HANDLE) override {
    add("open");
    if (script_.openThrows) throw std::runtime_error("boom");
    return script_.openError;
  }
  CameraError Read(HANDLE stop) override {
    add("read");
    const HANDLE events[] = {stop, script_.lose.Get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      return CameraError(Error("débranchée"), CameraProblem::Missing);
    }
    return {};
  }
  void Close() override { add("close"); }
  std::string Describe() const override { return "camera 7"; }

 private:
  void add(const char* call) {
    script_.calls.Add(std::string(call) + (GetCurrentThreadId() == script_.starter ? "" : " elsewhere"));
  }
  Script& script_;
};

std::unique_ptr<CaptureBackend> backendOf(Script& script) { return std::make_unique<ScriptedBackend>(script); }

TEST(CaptureThread, AFailedOpenIsReturnedWithTheDeviceClosedOnItsThreadAndNoCaptureLeft) {
  struct Case {
    const char* name;
    bool throws;
    std::string error;
  };
  for (const Case& c : {Case{"refused", false, "camera 7: refusée (caméra non disponible)"},
                        Case{"throws", true, "camera: capture thread: boom"}}) {
    SCOPED_TRACE(c.name);
    Script script;
    script.openThrows = c.throws;
    script.openError = c.throws ? CameraError() : CameraError(Error(c.error), CameraProblem::InUse);
    std::shared_ptr<CaptureThread> capture;
    const CameraError err = CaptureThread::Begin(backendOf(script), {}, std::stop_token(), capture);
    EXPECT_EQ(err.Message(), c.error);
    if (!c.throws) {
      EXPECT_EQ(err.Problem(), CameraProblem::InUse);
    }
    EXPECT_EQ(capture, nullptr);
    EXPECT_EQ(script.calls.Calls(), (Calls{"open elsewhere", "close elsewhere"}));
  }
}

TEST(CaptureThread, AStoppedTokenEndsTheReadAndClosesWithoutALoss) {
  Script script;
  bool lost = false;
  std::stop_source run;
  std::shared_ptr<CaptureThread> capture;
  ASSERT_FALSE(CaptureThread::Begin(backendOf(script), [&](const CameraError&) { lost = true; }, run.get_token(), capture));
  ASSERT_NE(capture, nullptr);
  ASSERT_TRUE(script.calls.WaitForCall("read elsewhere"));
  run.request_stop();
  // The device is released by the thread at once, before anyone joins it.
  EXPECT_TRUE(script.calls.WaitForCall("close elsewhere"));
  capture->End();
  capture->End();  // idempotent
  EXPECT_EQ(script.calls.Calls(), (Calls{"open elsewhere", "read elsewhere", "close elsewhere"}));
  EXPECT_FALSE(lost);
}

TEST(CaptureThread, ATokenStoppedBeforeTheStartStillOpensThenEndsAtOnce) {
  Script script;
  std::stop_source run;
  run.request_stop();
  std::shared_ptr<CaptureThread> capture;
  EXPECT_FALSE(CaptureThread::Begin(backendOf(script), {}, run.get_token(), capture));
  EXPECT_TRUE(script.calls.WaitForCall("close elsewhere"));
  capture.reset();  // the destructor joins
  EXPECT_EQ(script.calls.Calls(), (Calls{"open elsewhere", "read elsewhere", "close elsewhere"}));
}

TEST(CaptureThread, ALossIsLoggedAndReportedOnceTheDeviceIsClosed) {
  LogCapture log([](std::string_view line) { return line.find("camera 7") == 0; });
  Script script;
  CallLog reported;
  std::shared_ptr<CaptureThread> capture;
  ASSERT_FALSE(CaptureThread::Begin(
      backendOf(script),
      [&](const CameraError& why) {
        script.calls.Add("lost " + why.Message());
        reported.Add(why.Message());
      },
      std::stop_token(), capture));
  ASSERT_TRUE(script.calls.WaitForCall("read elsewhere"));
  SetEvent(script.lose.Get());
  ASSERT_TRUE(reported.WaitForSize(1));
  EXPECT_EQ(script.calls.Calls(), (Calls{"open elsewhere", "read elsewhere", "close elsewhere", "lost débranchée"}));
  EXPECT_EQ(log.Next(), "camera 7: caméra perdue : débranchée");
  capture->End();
  EXPECT_EQ(script.calls.Size(), 4u);
}

TEST(CaptureHolder, ANewerStartEndsTheOlderCaptureBeforeItsOwnOpensAndWaitReleasedEndsIt) {
  Script first, second;
  CaptureHolder holder;
  const auto beginWith = [](Script& script) {
    return [&script](std::shared_ptr<CaptureRun>& made) {
      std::shared_ptr<CaptureThread> capture;
      CameraError err = CaptureThread::Begin(backendOf(script), {}, std::stop_token(), capture);
      made = capture;
      return err;
    };
  };
  ASSERT_FALSE(holder.Start(beginWith(first)));
  ASSERT_TRUE(first.calls.WaitForCall("read elsewhere"));
  ASSERT_FALSE(holder.Start(beginWith(second)));
  // The first was closed and joined before the second's Open was called.
  EXPECT_EQ(first.calls.Calls(), (Calls{"open elsewhere", "read elsewhere", "close elsewhere"}));
  holder.WaitReleased();
  EXPECT_EQ(second.calls.Calls(), (Calls{"open elsewhere", "read elsewhere", "close elsewhere"}));

  // A failed start keeps the backend's reason.
  Script refused;
  refused.openError = CameraError(Error("camera 7: bloquée (caméra non disponible)"), CameraProblem::Blocked);
  const CameraError err = holder.Start(beginWith(refused));
  EXPECT_EQ(err.Message(), "camera 7: bloquée (caméra non disponible)");
  EXPECT_EQ(err.Problem(), CameraProblem::Blocked);
}

}  // namespace
}  // namespace parivex::win32
