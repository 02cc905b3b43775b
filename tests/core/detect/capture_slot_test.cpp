// One capture at a time: a start ends the capture that runs before the new one connects.
#include "core/detect/capture_slot.h"

#include <gtest/gtest.h>

#include "support/call_log.h"

namespace parivex {
namespace {

using testing::CallLog;

class FakeRun final : public CaptureRun {
 public:
  FakeRun(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  void End() override { log_.Add("end " + name_); }

 private:
  std::string name_;
  CallLog& log_;
};

CaptureSlot::Starter starter(const std::string& name, CallLog& log, bool fails = false) {
  return [name, &log, fails]() -> Result<std::shared_ptr<CaptureRun>> {
    log.Add("start " + name);
    if (fails) return Error("camera 0: capDriverConnect failed (caméra non disponible)");
    return std::shared_ptr<CaptureRun>(std::make_shared<FakeRun>(name, log));
  };
}

TEST(CaptureSlot, TheNewestStartEndsTheCaptureThatRunsFirst) {
  CaptureSlot slot;
  CallLog log;
  EXPECT_TRUE(slot.Start(starter("preview", log)).Ok());
  EXPECT_TRUE(slot.Start(starter("watch", log)).Ok());
  EXPECT_EQ(log.Calls(), (std::vector<std::string>{"start preview", "end preview", "start watch"}));
}

TEST(CaptureSlot, AFailedStartLeavesTheSlotEmpty) {
  CaptureSlot slot;
  CallLog log;
  EXPECT_TRUE(slot.Start(starter("preview", log)).Ok());
  const Error failed = slot.Start(starter("watch", log, true));
  EXPECT_EQ(failed.Message(), "camera 0: capDriverConnect failed (caméra non disponible)");
  // Nothing is left to end before the next start.
  EXPECT_TRUE(slot.Start(starter("again", log)).Ok());
  EXPECT_EQ(log.Calls(),
            (std::vector<std::string>{"start preview", "end preview", "start watch", "start again"}));
}

}  // namespace
}  // namespace parivex
