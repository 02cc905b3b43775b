// MediaCapture's frames into grey frames, without MediaCapture (Wine has none): the handler is
// given a stand-in reader whose frames are SoftwareBitmaps of the formats a camera's frame
// source delivers, with the strides Windows pads rows to, and must queue the kept shape, keep
// the rate, follow a change of format, and close and release every object of every frame (a
// reader has a few buffers, and a frame kept open stops it).
#include "win32/capture/media_frame_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_runtime.h"
#include "support/log_capture.h"

namespace parivex::win32 {
namespace {

using testing::FakeBitmapShape;
using testing::FakeWorld;
using parivex::testing::LogCapture;
using testing::MakeFakeReader;

constexpr INT32 kNv12 = 103, kYuy2 = 107, kBgra8 = 87, kRgba8 = 30;

// A frame whose luma (or grey) at column x, row y is (x + 2y) % 251, laid out as `format` with
// rows `stride` bytes apart after `start` bytes of something else.
FakeBitmapShape frameOf(INT32 format, int w, int h, int stride, int start, std::vector<BYTE>& bytes) {
  const int bytesPerPixel = format == kBgra8 || format == kRgba8 ? 4 : format == kYuy2 ? 2 : 1;
  const int rows = format == kNv12 ? h + h / 2 : h;
  bytes.assign(static_cast<std::size_t>(start + stride * rows), 0xEE);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const BYTE v = static_cast<BYTE>((x + 2 * y) % 251);
      BYTE* p = bytes.data() + start + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * bytesPerPixel;
      if (bytesPerPixel == 4) {
        p[0] = p[1] = p[2] = v;  // grey in any channel order
        p[3] = 255;
      } else {
        p[0] = v;  // NV12's luma; YUY2's Y of this pixel
        if (bytesPerPixel == 2) p[1] = 128;
      }
    }
  }
  return FakeBitmapShape{format, w, h, {start, w, h, stride}, &bytes};
}

class MediaFrameHandlerTest : public ::testing::Test {
 protected:
  // Every frame arrives at once, as fast as the test gives them: no pacing in the way.
  MediaFrameHandler::Options unpaced() const { return {1'000'000, 240}; }

  void arrive(MediaFrameHandler& handler, int times = 1) {
    auto* reader = reinterpret_cast<mcabi::MediaFrameReader*>(
        MakeFakeReader(&world_, [this]() { return current_ ? &*current_ : nullptr; }));
    for (int i = 0; i < times; ++i) handler.OnFrameArrived(reader);
    reader->lpVtbl->Release(reader);
  }

  FakeWorld world_;
  std::optional<FakeBitmapShape> current_;
  std::shared_ptr<Channel<Frame>> frames_ = std::make_shared<Channel<Frame>>(8);
};

TEST_F(MediaFrameHandlerTest, EachFormatIsReadThroughItsOwnStrideIntoTheKeptShape) {
  struct Case {
    const char* name;
    INT32 format;
    int w, h, stride, start;
    int outW;
  };
  const Case cases[] = {
      {"NV12 640x480, rows padded to 704", kNv12, 640, 480, 704, 0, 320},
      {"NV12 1920x1080, a call's size", kNv12, 1920, 1080, 1920, 0, 427},
      {"YUY2 640x360", kYuy2, 640, 360, 1280, 0, 427},
      {"BGRA8 320x240 after a header", kBgra8, 320, 240, 1280, 64, 320},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes;
    current_ = frameOf(c.format, c.w, c.h, c.stride, c.start, bytes);
    MediaFrameHandler handler(frames_, unpaced());
    arrive(handler);
    std::optional<Frame> frame = frames_->TryReceive();
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(frame->Width, c.outW) << c.name;
    EXPECT_EQ(frame->Height, 240) << c.name;
    // The source pixel nearest each output pixel's centre.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.outW - 1, 239}, std::pair{c.outW / 2, 120}}) {
      const int sx = (2 * x + 1) * c.w / (2 * c.outW), sy = (2 * y + 1) * c.h / (2 * 240);
      const int want = (sx + 2 * sy) % 251;
      EXPECT_EQ(frame->Gray[static_cast<std::size_t>(y) * c.outW + x], want) << c.name << " at " << x << "," << y;
    }
    EXPECT_EQ(WaitForSingleObject(handler.FirstFrame(), 0), WAIT_OBJECT_0) << c.name;
  }
  // Per frame: the reference, the bitmap, the locked buffer and the memory reference closed,
  // and nothing of any frame left alive.
  EXPECT_EQ(world_.closes.load(), 4 * static_cast<int>(std::size(cases)));
  EXPECT_EQ(world_.alive.load(), 0);
}

// A call that takes control of the camera changes its format and size: the next frame is read
// by its own layout, in its own shape.
TEST_F(MediaFrameHandlerTest, AChangeOfFormatIsFollowedFromTheNextFrame) {
  LogCapture log;
  MediaFrameHandler handler(frames_, unpaced());
  std::vector<BYTE> small, large;
  current_ = frameOf(kYuy2, 640, 480, 1280, 0, small);
  arrive(handler);
  current_ = frameOf(kNv12, 1920, 1080, 1920, 0, large);
  arrive(handler);
  std::optional<Frame> first = frames_->TryReceive(), second = frames_->TryReceive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Width, 320);
  EXPECT_EQ(second->Width, 427);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"camera: images MediaCapture YUY2 640x480, images de 320x240",
                                                   "camera: images MediaCapture NV12 1920x1080, images de 427x240"}));
  EXPECT_EQ(world_.alive.load(), 0);
}

// At 10 frames a second, frames arriving together give one analysed frame; every one of them
// is closed all the same.
TEST_F(MediaFrameHandlerTest, FramesBeyondTheRateAreLetGoAndClosed) {
  std::vector<BYTE> bytes;
  current_ = frameOf(kNv12, 320, 240, 320, 0, bytes);
  MediaFrameHandler handler(frames_, {10, 240});
  arrive(handler, 5);
  EXPECT_EQ(frames_->Size(), 1u);
  // The four skipped frames' references closed, and the one read closed with its bitmap,
  // buffer and memory reference.
  EXPECT_EQ(world_.closes.load(), 4 + 4);
  EXPECT_EQ(world_.alive.load(), 0);
}

// A format the handler does not read directly is converted by SoftwareBitmap.Convert: Wine
// has no such class, so the frame is dropped with one log line, and the reader goes on.
TEST_F(MediaFrameHandlerTest, AFormatThatCannotBeConvertedIsLoggedOnceAndDropped) {
  LogCapture log;
  std::vector<BYTE> bytes;
  current_ = frameOf(kRgba8, 320, 240, 1280, 0, bytes);
  MediaFrameHandler handler(frames_, unpaced());
  arrive(handler, 3);
  EXPECT_EQ(frames_->Size(), 0u);
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("camera: format d'image 30 non lu (", 0), 0u) << lines[0];
  EXPECT_EQ(WaitForSingleObject(handler.FirstFrame(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(world_.alive.load(), 0);
}

// No latest frame (the reader had none yet), or a plane that lies outside its buffer: nothing
// is queued and nothing is read out of bounds.
TEST_F(MediaFrameHandlerTest, NoFrameOrABrokenPlaneQueuesNothing) {
  MediaFrameHandler handler(frames_, unpaced());
  current_.reset();
  arrive(handler);
  std::vector<BYTE> bytes;
  current_ = frameOf(kNv12, 320, 240, 320, 0, bytes);
  current_->plane.StartIndex = static_cast<INT32>(bytes.size() + 10);
  arrive(handler);
  current_->plane.StartIndex = 0;
  current_->plane.Stride = 0;
  arrive(handler);
  EXPECT_EQ(frames_->Size(), 0u);
  EXPECT_EQ(world_.alive.load(), 0);
}

}  // namespace
}  // namespace parivex::win32
