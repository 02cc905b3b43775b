// Driver frames on their way to the frame queue.
#include "core/detect/frame_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace parivex {
namespace {

using testing::LogCapture;

// Two bytes a pixel with the luma first: a row takes 8 bytes, a whole frame 16.
const DriverFormat kYuy2{FourCc('Y', 'U', 'Y', '2'), 16, 4, 2};

TEST(FrameFeed, FiveFramesAtAQueueOfFourQueueFourAndDropTheFifth) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  FrameFeed feed(kYuy2, 2, 1, frames);
  for (std::uint8_t i = 1; i <= 5; ++i) {
    // Halved to 2 x 1, the frame keeps source row 1, columns 1 and 3, so the luma at bytes 10 and
    // 14 gives {i, i}; the zero first row would show up if it were read instead.
    const std::vector<std::uint8_t> yuy2 = {0, 0, 0, 0, 0, 0, 0, 0, i, 0, i, 0, i, 0, i, 0};
    EXPECT_EQ(feed.Offer(yuy2.data(), yuy2.size()), i <= 4) << int(i);
  }
  // Frames 1 to 4 come out in order: a full queue turns away the newest frame and keeps the older
  // ones.
  for (std::uint8_t i = 1; i <= 4; ++i) {
    std::optional<Frame> frame = frames->TryReceive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{i, i}));
    EXPECT_EQ(frame->Width, 2);
    EXPECT_EQ(frame->Height, 1);
  }
  EXPECT_FALSE(frames->TryReceive());
}

// A frame the analyzer handed back is filled again, in its own buffer; without one, a frame is
// made. An empty buffer leaves the one handed back for the next frame.
TEST(FrameFeed, FillsTheFramesHandedBack) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  FrameFeed feed(kYuy2, 2, 1, frames);
  const std::vector<std::uint8_t> yuy2 = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0, 9, 0, 9, 0};
  // 64 bytes are more than the 2 needed, so the vector can shrink without reallocating, and its
  // address can be compared below.
  frames->Recycle(Frame{std::vector<std::uint8_t>(64, 0xEE), 8, 8});
  const std::uint8_t* handedBack = nullptr;
  {
    // Taken out only to note the buffer's address; moving a vector hands over its storage, so the
    // address survives the trip back.
    std::optional<Frame> spare = frames->TakeRecycled();
    ASSERT_TRUE(spare);
    handedBack = spare->Gray.data();
    frames->Recycle(std::move(*spare));
  }
  EXPECT_FALSE(feed.Offer(yuy2.data(), 0));
  ASSERT_TRUE(feed.Offer(yuy2.data(), yuy2.size()));
  std::optional<Frame> frame = frames->TryReceive();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Gray.data(), handedBack);
  EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{7, 9}));
  EXPECT_EQ(frame->Width, 2);
  EXPECT_EQ(frame->Height, 1);
  // The handed-back buffer is still held by `frame` and nothing was recycled since, so this offer
  // has to make a new frame.
  ASSERT_TRUE(feed.Offer(yuy2.data(), yuy2.size()));
  frame = frames->TryReceive();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Gray, (std::vector<std::uint8_t>{7, 9}));
}

TEST(FrameFeed, AnEmptyBufferOffersNothing) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  FrameFeed feed(kYuy2, 4, 2, frames);
  // 16 bytes make a full 4 x 2 frame, so only the zero length or the null pointer can be the
  // reason for a refusal.
  const std::vector<std::uint8_t> data(16, 1);
  EXPECT_FALSE(feed.Offer(data.data(), 0));
  EXPECT_FALSE(feed.Offer(nullptr, 16));
  EXPECT_EQ(frames->Size(), 0u);
}

TEST(FrameFeed, AnUnreadableFormatIsLoggedOnceAndItsFramesAreDropped) {
  auto frames = std::make_shared<Channel<Frame>>(4);
  // Capturing starts before the feed is built, so a line logged during construction counts too.
  LogCapture log;
  FrameFeed feed(DriverFormat{FourCc('M', 'J', 'P', 'G'), 24, 640, 480}, 320, 240, frames);
  EXPECT_FALSE(feed.Readable());
  const std::vector<std::uint8_t> jpeg(5000, 0xff);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(feed.Offer(jpeg.data(), jpeg.size()));
  EXPECT_EQ(frames->Size(), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("camera: format vidéo du driver non pris en charge (MJPG 640x480) — les "
                                "images ne sont pas analysées"),
            std::string::npos)
      << log.Lines()[0];
}

TEST(FrameFeed, AReadableFormatLogsNothing) {
  LogCapture log;
  FrameFeed feed(DriverFormat{0, 24, 320, 240}, 320, 240, std::make_shared<Channel<Frame>>(4));
  EXPECT_TRUE(feed.Readable());
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace parivex
