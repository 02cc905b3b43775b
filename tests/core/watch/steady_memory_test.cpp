// Every allocation counted (global operator new and delete are replaced in this test program).
//
// A working day in small: thousands of camera frames through the real face analyzer, the state
// machine and the service, with every allocation of the program counted (global operator new
// and delete are replaced in this test program). Once the first hundred frames have set up
// what is reused from frame to frame, the bytes alive must stay where they were: anything
// kept per frame, however small, shows as a rise over thousands of frames.
//
// The frames are the two recorded clips in turn (40 frames with one face, 40 with two), at 10
// frames a second on a fake clock, so that the watch goes to "alert" and back every 8 seconds:
// the alert's actions, the statistics and the mirror's copies of the frame all take part.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/base/log.h"
#include "core/detect/analyzer.h"
#include "core/detect/face_cascade.h"
#include "core/detect/frame_feed.h"
#include "core/detect/replay_camera.h"
#include "core/watch/fsm.h"
#include "core/watch/service.h"
#include "core/stats/stats.h"
#include "support/call_log.h"
#include "support/fake_clock.h"
#include "support/fake_sources.h"

namespace {

// Every byte handed out by operator new and not yet given back. Each block carries its size
// (and the pointer malloc gave) just before the address handed out.
std::atomic<std::int64_t> gLiveBytes{0};
// Every block handed out, ever.
std::atomic<std::int64_t> gAllocations{0};

struct BlockHeader {
  std::size_t size;
  void* raw;
};

void* countedAlloc(std::size_t size, std::size_t align) noexcept {
  align = std::max(align, alignof(std::max_align_t));
  void* raw = std::malloc(size + align + sizeof(BlockHeader));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(BlockHeader);
  const std::uintptr_t aligned = (start + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
  BlockHeader* header = reinterpret_cast<BlockHeader*>(aligned) - 1;
  header->size = size;
  header->raw = raw;
  gLiveBytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<void*>(aligned);
}

void countedFree(void* p) noexcept {
  if (p == nullptr) return;
  const BlockHeader* header = static_cast<BlockHeader*>(p) - 1;
  gLiveBytes.fetch_sub(static_cast<std::int64_t>(header->size), std::memory_order_relaxed);
  std::free(header->raw);
}

void* countedOrThrow(std::size_t size, std::size_t align) {
  if (void* p = countedAlloc(size, align)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedOrThrow(size, 0); }
void* operator new[](std::size_t size) { return countedOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t align) {
  return countedOrThrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return countedOrThrow(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAlloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return countedAlloc(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return countedAlloc(size, static_cast<std::size_t>(align));
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { countedFree(p); }

namespace parivex {
namespace {

// Under the sanitizers the detector runs many times slower (10,000 frames would take about 12
// minutes under AddressSanitizer): 2,000 frames there, which still leave 900 frames between
// the two readings, so that 10 bytes kept per frame rise above the tolerance.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kFrames = 2'000;
#else
constexpr int kFrames = 10'000;
#endif
constexpr int kSettling = 100;   // frames that may set up what later frames reuse
constexpr int kWindow = 500;     // frames whose lowest live bytes make one reading
constexpr std::int64_t kFramePeriodMs = 100;
// Bytes the two readings may differ by without a frame keeping anything: what a reading can
// catch in flight at its lowest (a log line being formatted, a state record).
constexpr std::int64_t kToleranceBytes = 8 * 1024;

// The display's side of the service, doing nothing and keeping nothing.
class QuietOverlay final : public Overlay {
 public:
  void Close() override {}
  void Hide() override {}
  bool IsShowing() override { return false; }
  void SetAlertMode(bool) override {}
  void SetAlpha(double) override {}
  Error Show() override { return {}; }
  void UpdateMatrix(const MatrixConfig&) override {}
};

class QuietMirror final : public Mirror {
 public:
  void Close() override {}
  void Hide() override {}
  void Show() override {}
  void Update(GrayBuffer, int, int, int, int, int) override { ++updates; }
  std::atomic<int> updates{0};
};

class QuietNotifier final : public Notifier {
 public:
  void NotifyAlert() override { ++alerts; }
  void NotifyCameraUnavailable(CameraProblem) override {}
  void NotifyPaused() override {}
  void PlayAlertSound() override {}
  std::atomic<int> alerts{0};
};

std::vector<Frame> readClip(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  constexpr std::size_t kFrameBytes = 320 * 240;
  std::vector<Frame> frames;
  for (std::size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
    Frame frame;
    frame.Gray.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
    frame.Width = 320;
    frame.Height = 240;
    frames.push_back(std::move(frame));
  }
  return frames;
}

// The frames the analyzer has finished with, for the test to send the next one only then.
class FrameCounter {
 public:
  void Analysed() {
    {
      std::lock_guard lock(mu_);
      ++done_;
    }
    cv_.notify_all();
  }
  bool WaitFor(int frames) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done_ >= frames; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int done_ = 0;
};

TEST(SteadyMemory, ThousandsOfFramesThroughTheAnalyzerAndTheServiceKeepNothing) {
  const std::filesystem::path clips = std::filesystem::path(PARIVEX_TESTDATA) / "clips";
  std::vector<Frame> clip = readClip(clips / "one_face_40.gray");
  const std::vector<Frame> twoFaces = readClip(clips / "two_faces_40.gray");
  ASSERT_FALSE(clip.empty());
  ASSERT_FALSE(twoFaces.empty());
  clip.insert(clip.end(), twoFaces.begin(), twoFaces.end());

  SetLogSink([](std::string_view) {});
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "parivex-steady-memory";
  std::filesystem::remove_all(dir);

  testing::FakeClock clock;
  testing::CallLog cameraLog;
  testing::FakeCamera camera(cameraLog);
  QuietOverlay overlay;
  QuietMirror mirror;
  QuietNotifier notifier;
  testing::FakeBatteryProbe battery;
  auto config = std::make_shared<SharedConfig>();
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm(config, states, clock);
  Stats stats(clock, dir / "stats.json");

  std::vector<std::int64_t> liveAtFrame;
  liveAtFrame.reserve(kFrames);
  FrameCounter counter;
  std::atomic<Service*> serviceCell{nullptr};
  Result<std::unique_ptr<Analyzer>> analyzer = NewAnalyzerWithCascade(
      BuiltinCascade(),
      [&](const DetectionInput& input, const Frame& frame) {
        // Read first: the previous frame is gone, the queue is empty and only this frame is
        // held, the same at every frame. (Reserved: the reading allocates nothing.)
        if (liveAtFrame.size() < liveAtFrame.capacity()) liveAtFrame.push_back(gLiveBytes.load());
        fsm.OnDetectionInput(input, frame);  // with its pixels, as the program does: the still faces too
        if (Service* service = serviceCell.load()) service->StoreDetection(input, frame);
        counter.Analysed();
      },
      config->Current()->MinFaceSizeRatio, clock);
  ASSERT_TRUE(analyzer) << analyzer.Err().Message();

  Options options;
  options.Config = config;
  options.Stats = &stats;
  options.FSM = &fsm;
  options.Camera = &camera;
  options.Analyzer = analyzer->get();
  options.Overlay = &overlay;
  options.Mirror = &mirror;
  options.Notify = &notifier;
  options.Battery = &battery;
  options.Clock = &clock;
  auto service = std::make_unique<Service>(options);
  serviceCell.store(service.get());
  std::stop_source root;
  std::jthread runner([&] { service->Run(root.get_token()); });
  ASSERT_TRUE(cameraLog.WaitForCall("camera.Start"));

  for (int i = 0; i < kFrames; ++i) {
    clock.Advance(kFramePeriodMs);
    ASSERT_TRUE(camera.Frames()->Send(clip[static_cast<std::size_t>(i) % clip.size()]));
    ASSERT_TRUE(counter.WaitFor(i + 1)) << "frame " << i << " was not analysed";
  }

  root.request_stop();
  service->Stop();
  runner = {};
  service.reset();
  analyzer->reset();
  SetLogSink({});
  std::filesystem::remove_all(dir);

  // The run did what a day does: alerts, each with its mirror copies.
  EXPECT_GE(notifier.alerts.load(), kFrames / 80 / 2);
  EXPECT_GT(mirror.updates.load(), 0);
  ASSERT_EQ(liveAtFrame.size(), static_cast<std::size_t>(kFrames));
  const auto lowest = [&](int from) {
    return *std::min_element(liveAtFrame.begin() + from, liveAtFrame.begin() + from + kWindow);
  };
  const std::int64_t early = lowest(kSettling);
  const std::int64_t late = lowest(kFrames - kWindow);
  EXPECT_LE(late - early, kToleranceBytes)
      << "live bytes at their lowest over frames " << kSettling << "–" << kSettling + kWindow << ": " << early
      << ", over the last " << kWindow << " frames: " << late << " ("
      << static_cast<double>(late - early) / (kFrames - kSettling - kWindow) << " bytes a frame)";
}

// A clock that moves only when told to, and whose waits allocate nothing (the fake clock of the
// other tests keeps its waiters' deadlines in a set).
class SteppedClock final : public Clock {
 public:
  std::int64_t WallMs() override { return 1'700'000'000'000 + steady_.load(); }
  std::int64_t SteadyMs() override { return steady_.load(); }
  bool WaitUntil(std::int64_t deadline, std::stop_token stop) override {
    std::unique_lock lock(mu_);
    return cv_.wait(lock, stop, [&] { return steady_.load() >= deadline; });
  }
  void Advance(std::int64_t ms) {
    {
      std::lock_guard lock(mu_);
      steady_ += ms;
    }
    cv_.notify_all();
  }

 private:
  std::atomic<std::int64_t> steady_{1'000'000};
  std::mutex mu_;
  std::condition_variable_any cv_;
};

TEST(SteadyMemory, AFrameFromTheCameraToTheStateMachineAllocatesNothing) {
  // The replay camera fills the buffers the analyzer hands back through the queue; the
  // analyzer, the scene-change check, the detector and the state machine with its still-face
  // rule reuse theirs. One face, no alert: nothing is logged, nothing changes state.
  constexpr int kCounted = 400;
  SetLogSink([](std::string_view) {});
  SteppedClock clock;
  auto config = std::make_shared<SharedConfig>();
  auto states = std::make_shared<Channel<StateData>>(FSM::kQueueCapacity);
  FSM fsm(config, states, clock);
  fsm.Start();
  FrameCounter counter;
  std::atomic<std::int64_t> allocationsAtFrame[2] = {0, 0};
  std::atomic<int> analysed{0};
  Result<std::unique_ptr<Analyzer>> analyzer = NewAnalyzerWithCascade(
      BuiltinCascade(),
      [&](const DetectionInput& input, const Frame& frame) {
        fsm.OnDetectionInput(input, frame);
        const int n = ++analysed;
        if (n == kSettling) allocationsAtFrame[0] = gAllocations.load();
        if (n == kSettling + kCounted) allocationsAtFrame[1] = gAllocations.load();
        counter.Analysed();
      },
      config->Current()->MinFaceSizeRatio, clock);
  ASSERT_TRUE(analyzer) << analyzer.Err().Message();
  auto frames = std::make_shared<Channel<Frame>>(4);
  // Two buffers made already, as the first frames of a run make them: which of the camera's
  // take and the analyzer's hand-back comes first then never matters. (With one, a camera that
  // comes first after the settling frames would make the second one in the counted frames.)
  for (int i = 0; i < 2; ++i) frames->Recycle(Frame{std::vector<std::uint8_t>(320 * 240), 320, 240});
  ReplayCamera camera(std::filesystem::path(PARIVEX_TESTDATA) / "clips" / "one_face_40.gray", 320, 240, 10, frames,
                      clock);
  std::stop_source run;
  (*analyzer)->Start(run.get_token(), frames);
  ASSERT_FALSE(camera.Start(run.get_token()));
  for (int i = 0; i < kSettling + kCounted; ++i) {
    ASSERT_TRUE(counter.WaitFor(i + 1)) << "frame " << i << " was not analysed";
    clock.Advance(kFramePeriodMs);
  }
  run.request_stop();
  analyzer->reset();
  SetLogSink({});
  EXPECT_EQ(allocationsAtFrame[1] - allocationsAtFrame[0], 0)
      << "allocations over " << kCounted << " frames from the camera to the state machine";
}

TEST(SteadyMemory, ADriversFrameIntoTheFrameHandedBackAllocatesNothing) {
  // What every camera does with a driver's frame (FrameFeed for Video for Windows, the same
  // FrameReader for Media Foundation and MediaCapture): read into a frame the analyzer handed
  // back, queued, taken, handed back again.
  constexpr int kCounted = 200;
  const DriverFormat yuy2{FourCc('Y', 'U', 'Y', '2'), 16, 640, 480};
  const std::vector<std::uint8_t> driverFrame(640 * 480 * 2, 90);
  auto frames = std::make_shared<Channel<Frame>>(4);
  FrameFeed feed(yuy2, 320, 240, frames);
  ASSERT_TRUE(feed.Readable());
  std::int64_t before = 0;
  for (int i = 0; i < kSettling + kCounted; ++i) {
    if (i == kSettling) before = gAllocations.load();
    ASSERT_TRUE(feed.Offer(driverFrame.data(), driverFrame.size()));
    std::optional<Frame> frame = frames->TryReceive();
    ASSERT_TRUE(frame);
    frames->Recycle(std::move(*frame));
  }
  EXPECT_EQ(gAllocations.load() - before, 0) << "allocations over " << kCounted << " driver frames";
}

}  // namespace
}  // namespace parivex
