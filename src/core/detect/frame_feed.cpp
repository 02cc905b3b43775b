#include "core/detect/frame_feed.h"

#include "core/base/log.h"

namespace parivex {

FrameFeed::FrameFeed(const DriverFormat& format, int width, int height, std::shared_ptr<Channel<Frame>> frames)
    : frames_(std::move(frames)) {
  Result<FrameReader> reader = FrameReader::For(format, width, height);
  if (reader) {
    reader_.emplace(std::move(*reader));
  } else {
    Log("camera: format vidéo du driver non pris en charge (" + DescribeFormat(format) +
        ") — les images ne sont pas analysées");
  }
}

bool FrameFeed::Offer(const std::uint8_t* data, std::size_t bytesUsed) {
  if (!reader_ || !frames_) return false;
  return OfferInRecycledFrame(*frames_, [&](Frame& frame) { return reader_->Read(data, bytesUsed, frame); });
}

}  // namespace parivex
