// Video files played through the Media Foundation capture, as a camera is read. Wine's Media
// Foundation reads AVI files (through GStreamer) and lists no camera; from the media source
// on, a file runs the very code a camera runs: the reader and its callback, the choice of
// type, the frames, the pacing, the stop, the flush and the shutdown, the loss report.
//
// The files are made from the test data's raw clips when the tests run (tests/win32/capture/video_files).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "core/detect/analyzer.h"
#include "core/settings/config.h"
#include "support/log_capture.h"
#include "process_counts.h"
#include "win32/capture/camera_choice.h"
#include "win32/capture/mf_api.h"
#include "win32/capture/mf_camera_facts.h"
#include "win32/capture/mf_capture.h"

namespace parivex::win32 {
namespace {

namespace fs = std::filesystem;
using testing::CountHandles;
using testing::CountThreads;
using testing::kProcessNoise;
using parivex::testing::LogCapture;

// As a Windows program names it: the build's Unix path, on Wine's drive Z:.
fs::path video(const std::string& name) {
  std::wstring text = (fs::path(PARIVEX_VIDEO_DIR) / name).wstring();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (!text.empty() && text[0] == L'\\') text = L"Z:" + text;
  return text;
}

std::vector<std::uint8_t> readClip(const std::string& name) {
  std::ifstream in(fs::path(PARIVEX_TESTDATA) / "clips" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for a flag another thread raises.
class Signal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mu_);
      ++count_;
    }
    cv_.notify_all();
  }
  bool WaitFor(std::chrono::seconds limit) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return count_ > 0; });
  }
  int Count() {
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

// The program's analyzer on a frame queue, recording what it receives: each frame and its
// face count, in order.
class Received {
 public:
  Received() {
    Result<std::unique_ptr<Analyzer>> made = NewAnalyzer(
        [this](const DetectionInput& input, const Frame& frame) {
          std::lock_guard lock(mu_);
          counts_.push_back(input.FaceCount);
          frames_.push_back(frame.Gray);
        },
        Config{}.MinFaceSizeRatio);
    EXPECT_TRUE(made) << made.Err().Message();
    if (made) analyzer_ = std::move(*made);
  }

  void Start(std::shared_ptr<Channel<Frame>> frames) {
    if (analyzer_) analyzer_->Start(run_.get_token(), std::move(frames));
  }

  // Once nothing more comes on `frames`: closes it and waits for the analyzer to take what is
  // queued (a new start joins the previous analysis, which ends when its queue is drained).
  void Drain(Channel<Frame>& frames) {
    frames.Close();
    auto none = std::make_shared<Channel<Frame>>(1);
    none->Close();
    if (analyzer_) analyzer_->Start(run_.get_token(), none);
  }

  std::vector<int> Counts() {
    std::lock_guard lock(mu_);
    return counts_;
  }
  std::vector<std::vector<std::uint8_t>> Frames() {
    std::lock_guard lock(mu_);
    return frames_;
  }

 private:
  std::stop_source run_;
  std::mutex mu_;
  std::vector<int> counts_;
  std::vector<std::vector<std::uint8_t>> frames_;
  std::unique_ptr<Analyzer> analyzer_;
};

// The face counts of a clip's raw frames, each handed to the analyzer as the replay camera does.
std::vector<int> countsOfClip(const std::string& name) {
  const std::vector<std::uint8_t> bytes = readClip(name);
  constexpr std::size_t kFrame = 320 * 240;
  Received received;
  auto frames = std::make_shared<Channel<Frame>>(4);
  received.Start(frames);
  for (std::size_t at = 0; at + kFrame <= bytes.size(); at += kFrame) {
    Frame frame;
    frame.Gray.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
    frame.Width = 320;
    frame.Height = 240;
    frames->Send(std::move(frame));
  }
  received.Drain(*frames);
  return received.Counts();
}

// Plays a file once through the capture, its end taken as a lost camera, into the analyzer.
struct Played {
  std::vector<int> counts;
  std::vector<std::vector<std::uint8_t>> frames;
  int losses = 0;
  std::string lostWhy;
};

Played playOnce(const fs::path& file, int fps) {
  Played played;
  Signal lost;
  std::string why;
  auto frames = std::make_shared<Channel<Frame>>(4);
  Received received;
  received.Start(frames);
  {
    MfCamera camera(VideoFile{file, false}, CameraSettings{0, fps, 320, 240}, frames, [&](const Error& e) {
      why = e.Message();
      lost.Raise();
    });
    std::stop_source run;
    const Error started = camera.Start(run.get_token());
    EXPECT_FALSE(started) << started.Message();
    if (!started) {
      EXPECT_TRUE(lost.WaitFor(std::chrono::seconds(60))) << "the end of the file never came";
    }
    played.losses = lost.Count();
  }
  received.Drain(*frames);
  played.counts = received.Counts();
  played.frames = received.Frames();
  played.lostWhy = why;
  return played;
}

int differing(const std::vector<int>& a, const std::vector<int>& b) {
  int n = static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

class MfFileCapture : public ::testing::Test {
 protected:
  // What Wine makes once per process for Media Foundation (its work queues, the thread pool's
  // timer thread, GStreamer's threads) stays for the process's life: it is made here by a short
  // capture, before any test counts the threads.
  static void SetUpTestSuite() {
    auto frames = std::make_shared<Channel<Frame>>(4);
    MfCamera camera(VideoFile{video("two_faces_40.avi"), false}, CameraSettings{0, 10, 320, 240}, frames,
                    [](const Error&) {});
    std::stop_source run;
    if (!camera.Start(run.get_token())) {
      for (int i = 0; i < 3; ++i) (void)frames->Receive();
    }
    run.request_stop();
  }
  void SetUp() override {
    ASSERT_TRUE(fs::exists(video("two_faces_40.avi"))) << "no video files in " << PARIVEX_VIDEO_DIR;
    threads_ = CountThreads();
  }
  void TearDown() override {
    // Media Foundation's work queues and the system's thread pool let their idle threads go
    // a few seconds after the capture ends; a capture thread left behind never goes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CountThreads() > threads_ + kProcessNoise && std::chrono::steady_clock::now() < limit) Sleep(100);
    EXPECT_LE(CountThreads(), threads_ + kProcessNoise) << "a capture thread was left behind";
  }
  int threads_ = 0;
};

// Raw I420: the luma plane is the clip's grey, so the analyzer gets the very frames the replay
// camera gives, and the same counts frame for frame. MJPG loses detail to the compression, so
// a face near the detector's threshold may come and go on a frame or two.
TEST_F(MfFileCapture, TheAnalyzerReceivesTheClipsFacesFromEachFile) {
  struct Case {
    const char* clip;
    const char* file;
    int fps;
    bool exact;  // the same frames, byte for byte, and so the same counts
  };
  const Case cases[] = {
      {"one_face_40.gray", "one_face_40.avi", 10, true},
      {"two_faces_40.gray", "two_faces_40.avi", 10, true},
      // Thirty frames a second, paced down to the configured ten: each kept frame is one of
      // the clip's, none twice, none missed.
      {"two_faces_40.gray", "two_faces_40-30fps.avi", 10, true},
      {"one_face_40.gray", "one_face_40-mjpg.avi", 10, false},
      {"two_faces_40.gray", "two_faces_40-mjpg.avi", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<int> expected = countsOfClip(c.clip);
    ASSERT_EQ(expected.size(), 40u);
    const Played played = playOnce(video(c.file), c.fps);
    EXPECT_EQ(played.losses, 1);
    EXPECT_EQ(played.lostWhy, "fin du fichier vidéo");
    const int off = differing(played.counts, expected);
    std::cout << c.file << ": " << played.counts.size() << " frames, " << off << " face counts differ\n";
    if (c.exact) {
      EXPECT_EQ(played.counts, expected);
      const std::vector<std::uint8_t> clip = readClip(c.clip);
      ASSERT_EQ(played.frames.size(), 40u);
      for (std::size_t i = 0; i < played.frames.size(); ++i) {
        EXPECT_TRUE(std::equal(played.frames[i].begin(), played.frames[i].end(),
                               clip.begin() + static_cast<std::ptrdiff_t>(i * 320 * 240)))
            << "frame " << i << " is not the clip's";
      }
    } else {
      EXPECT_EQ(played.counts.size(), 40u);
      EXPECT_LE(off, 4) << "MJPG counts too far from the clip's";
    }
  }
}

// A call on Windows 11 24H2 sets the shared camera to MJPG 1920 × 1080: the frames still come
// in the picture's own shape, 427 × 240, with the faces the clip has. The reader is asked to
// decode and scale to 428 × 240 itself; where it cannot (Wine's cannot), it says so and the
// frames are decoded at full size and brought to the kept shape by the program.
TEST_F(MfFileCapture, ACallsLargeMjpgFramesComeInTheKeptShape) {
  LogCapture log;
  const std::vector<int> expected = countsOfClip("two_faces_40.gray");
  const Played played = playOnce(video("two_faces_40-1080p-mjpg.avi"), 10);
  ASSERT_EQ(played.frames.size(), 40u);
  for (const std::vector<std::uint8_t>& frame : played.frames) ASSERT_EQ(frame.size(), 427u * 240u);
  EXPECT_LE(differing(played.counts, expected), 4) << "the faces of the letterboxed clip are not found";
  // Wine's source decodes MJPG files itself (its native types are YUV), and its reader refuses
  // the scaled type: the refusal is logged and the full-size frames are read.
  bool refused = false;
  std::string read;
  for (const std::string& line : log.Lines()) {
    if (line.find("mise à l'échelle par le lecteur refusée") != std::string::npos) refused = true;
    if (line.find(" 1920x1080 lu en ") != std::string::npos) read = line;
  }
  std::cout << (refused ? "scaled by the program: " : "scaled by the reader: ") << read << "\n";
  EXPECT_TRUE(read.ends_with(refused ? "lu en NV12 1920x1080, images de 427x240" : "lu en NV12 428x240, images de 427x240"))
      << read;
}

// The program's camera under Wine, with a video file standing in for Media Foundation's one
// camera: on a build that calls for it, MediaCapture is tried, found missing, and Media
// Foundation reads the "camera"; from build 26100 Media Foundation is used at once.
TEST_F(MfFileCapture, TheProgramsCameraGoesFromMediaCaptureToMediaFoundation) {
  for (const unsigned build : {19045u, 26100u}) {
    SCOPED_TRACE(build);
    LogCapture log;
    auto frames = std::make_shared<Channel<Frame>>(4);
    CameraSeams seams;
    seams.WindowsBuild = [build] { return build; };
    seams.MediaFoundationFile = VideoFile{video("two_faces_40.avi"), true};
    {
      ChosenCamera camera(CameraSettings{0, 10, 320, 240}, frames, {}, seams);
      std::stop_source run;
      const Error started = camera.Start(run.get_token());
      ASSERT_FALSE(started) << started.Message();
      std::optional<Frame> frame = frames->Receive(std::stop_token());
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->Width, 320);
      run.request_stop();
    }
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    if (build == 19045u) {
      EXPECT_EQ(lines[0], "camera: MediaCapture indisponible (MediaFrameSourceGroup : 0x80040154), Media Foundation, 1 caméra");
    } else {
      EXPECT_EQ(lines[0], "camera: Media Foundation, 1 caméra");
    }
  }
}

// Looped, the file plays on past its end as the demo needs; a stop while frames flow ends the
// capture, its thread and its handles, every time.
TEST_F(MfFileCapture, LoopsUntilStoppedAndLeavesNothingBehindAcrossStarts) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  Signal lost;
  MfCamera camera(VideoFile{video("one_face_40-mjpg.avi"), true}, CameraSettings{0, 30, 320, 240}, frames,
                  [&](const Error&) { lost.Raise(); });
  {
    // 40 frames at 10 a second: at 30 asked, every frame is kept; past 40, the file looped.
    std::stop_source run;
    ASSERT_FALSE(camera.Start(run.get_token()));
    int received = 0;
    std::stop_source timeout;
    std::jthread guard([&](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock lock(m);
      if (!cv.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; })) timeout.request_stop();
    });
    while (received < 50 && frames->Receive(timeout.get_token())) ++received;
    EXPECT_EQ(received, 50) << "the file did not loop";
    const auto before = std::chrono::steady_clock::now();
    run.request_stop();
    camera.Start(std::stop_token());  // ends the previous run first; an unstopped token: a new run
    std::cout << "restart while frames flow: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count()
              << " ms\n";
  }
  const int threads = CountThreads();
  const DWORD handles = CountHandles();
  for (int round = 0; round < 20; ++round) {
    std::stop_source run;
    ASSERT_FALSE(camera.Start(run.get_token()));
    ASSERT_TRUE(frames->Receive());
    run.request_stop();
  }
  camera.Start(std::stop_token());
  EXPECT_LE(CountThreads(), threads + kProcessNoise);
  EXPECT_LE(CountHandles(), handles + 2 * kProcessNoise);
  EXPECT_EQ(lost.Count(), 0);
}

// Bad files: the start fails, saying which file and Media Foundation's reason, and nothing of
// the capture is left running.
TEST_F(MfFileCapture, AFileThatIsNoVideoFailsTheStartWithItsPathAndTheReason) {
  const std::string files[] = {"not-a-video.avi", "truncated.avi", "no-stream.avi", "no-such-file.avi"};
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    auto frames = std::make_shared<Channel<Frame>>(4);
    Signal lost;
    MfCamera camera(VideoFile{video(name), true}, CameraSettings{0, 10, 320, 240}, frames,
                    [&](const Error&) { lost.Raise(); });
    const Error err = camera.Start(std::stop_token());
    std::cout << name << ": " << err.Message() << "\n";
    if (name == "truncated.avi" && !err) {
      // A cut file may still hold whole frames: it plays them, and its end is a plain end.
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind("camera: fichier vidéo Z:", 0), 0u) << err.Message();
    EXPECT_NE(err.Message().find(name), std::string::npos) << err.Message();
    EXPECT_EQ(lost.Count(), 0);
  }
}

// The diagnostic report's list of a camera's modes, read from a media source through a reader
// that reads nothing: the modes the capture would choose from, and the same choice; the
// source stays the caller's. Listing again leaves no thread behind (the first use of Media
// Foundation starts the process's own).
TEST(MfNativeModes, AreListedWithoutReadingAFrame) {
  ASSERT_TRUE(fs::exists(video("one_face_40.avi"))) << "no video files in " << PARIVEX_VIDEO_DIR;
  const auto list = [] {
    // A session per listing, as the report makes one.
    MfSession session;
    ASSERT_FALSE(session.Failure()) << session.Failure().Message();
    Microsoft::WRL::ComPtr<IMFMediaSource> source;
    ASSERT_FALSE(MfOrigin::File(VideoFile{video("one_face_40.avi"), false}).Open(source));
    std::vector<OfferedType> modes;
    const CameraError listed = NativeTypesOf(source.Get(), modes);
    ASSERT_FALSE(listed) << listed.Message();
    ASSERT_FALSE(modes.empty());
    for (const OfferedType& m : modes) {
      EXPECT_EQ(m.Width, 320);
      EXPECT_EQ(m.Height, 240);
      EXPECT_EQ(m.RateNumerator * 1u, 10u * m.RateDenominator);
    }
    const std::optional<std::size_t> chosen = ChooseNativeType(modes, 320, 240, 10);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(ReadableWithoutDecoding(modes[*chosen].Subtype));
    Microsoft::WRL::ComPtr<IMFPresentationDescriptor> descriptor;
    EXPECT_TRUE(SUCCEEDED(source->CreatePresentationDescriptor(&descriptor)));
    source->Shutdown();
  };
  list();
  const int threads = CountThreads();
  const DWORD handles = CountHandles();
  // Wine's own worker threads come and go with each session (2 to 6 here): a thread left per
  // listing would show as twenty.
  for (int round = 0; round < 20; ++round) list();
  EXPECT_LE(CountThreads(), threads + 2 * kProcessNoise);
  EXPECT_LE(CountHandles(), handles + 2 * kProcessNoise);
}

}  // namespace
}  // namespace parivex::win32
