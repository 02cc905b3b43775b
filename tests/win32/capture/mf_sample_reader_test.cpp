// Media Foundation samples read into grey frames, with buffers made by Wine's own mfplat: a
// contiguous buffer at the media type's default stride (padded rows, bottom-up RGB), and 2D
// buffers whose pitch the reader must follow, whatever its sign.
#include "win32/capture/mf_sample_reader.h"

#include <gtest/gtest.h>

#include <mfapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;
using Bytes = std::vector<std::uint8_t>;

class MfSamples : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET)); }
  void TearDown() override { MFShutdown(); }

  static ComPtr<IMFSample> withBuffer(IMFMediaBuffer* buffer) {
    ComPtr<IMFSample> sample;
    EXPECT_HRESULT_SUCCEEDED(MFCreateSample(&sample));
    if (sample && buffer) {
      EXPECT_HRESULT_SUCCEEDED(sample->AddBuffer(buffer));
    }
    return sample;
  }

  static ComPtr<IMFSample> contiguous(const Bytes& bytes) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_HRESULT_SUCCEEDED(MFCreateMemoryBuffer(static_cast<DWORD>(bytes.size()), &buffer));
    BYTE* data = nullptr;
    EXPECT_HRESULT_SUCCEEDED(buffer->Lock(&data, nullptr, nullptr));
    std::memcpy(data, bytes.data(), bytes.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(bytes.size()));
    return withBuffer(buffer.Get());
  }

  // A 2D buffer of Wine's making whose rows are written where its own pitch puts them;
  // `row(y)` gives the bytes of picture row y, top first.
  template <class RowFn>
  static ComPtr<IMFSample> twoD(DWORD width, DWORD height, DWORD fourCc, BOOL bottomUp, RowFn row, LONG* pitchSeen) {
    ComPtr<IMFMediaBuffer> buffer;
    EXPECT_HRESULT_SUCCEEDED(MFCreate2DMediaBuffer(width, height, fourCc, bottomUp, &buffer));
    if (!buffer) return nullptr;
    ComPtr<IMF2DBuffer> surface;
    EXPECT_HRESULT_SUCCEEDED(buffer.As(&surface));
    BYTE* scan0 = nullptr;
    LONG pitch = 0;
    EXPECT_HRESULT_SUCCEEDED(surface->Lock2D(&scan0, &pitch));
    *pitchSeen = pitch;
    for (DWORD y = 0; y < height; ++y) {
      const Bytes bytes = row(y);
      std::memcpy(scan0 + static_cast<std::ptrdiff_t>(pitch) * static_cast<std::ptrdiff_t>(y), bytes.data(), bytes.size());
    }
    surface->Unlock2D();
    return withBuffer(buffer.Get());
  }
};

TEST_F(MfSamples, AContiguousBufferIsReadAtTheDefaultStride) {
  struct Case {
    const char* what;
    VideoSubtype subtype;
    int width, height;
    LONG defaultStride;
    Bytes bytes;
    Bytes grey;
  };
  const Case cases[] = {
      {"NV12, rows padded to 8", VideoSubtype::Nv12, 4, 2, 8,
       {1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99, /* chroma */ 128, 128, 128, 128}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"NV12, no stride said", VideoSubtype::Nv12, 4, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 128, 128, 128, 128},
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"YUY2, rows padded to 12", VideoSubtype::Yuy2, 2, 2, 12, {1, 0, 2, 0, 99, 99, 99, 99, 99, 99, 99, 99, 3, 0, 4, 0},
       {1, 2, 3, 4}},
      {"RGB32 with a negative stride is bottom-up", VideoSubtype::Rgb32, 2, 2, -8,
       {30, 30, 30, 0, 40, 40, 40, 0, /* top row last */ 10, 10, 10, 0, 20, 20, 20, 0}, {10, 20, 30, 40}},
      {"RGB32 with a positive stride is top-down", VideoSubtype::Rgb32, 2, 2, 8,
       {10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30, 0, 40, 40, 40, 0}, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    MfSampleReader reader(c.subtype, c.width, c.height, c.defaultStride, c.width, c.height);
    ComPtr<IMFSample> sample = contiguous(c.bytes);
    Frame frame;
    ASSERT_TRUE(reader.Read(sample.Get(), frame)) << c.what;
    EXPECT_EQ(frame.Gray, c.grey) << c.what;
    // The next sample of the same layout reads the same way, into the buffer of an older frame,
    // as the camera reuses the frames the analyzer hands back.
    std::fill(frame.Gray.begin(), frame.Gray.end(), std::uint8_t{0xEE});
    ASSERT_TRUE(reader.Read(sample.Get(), frame)) << c.what;
    EXPECT_EQ(frame.Gray, c.grey) << c.what;
  }
}

TEST_F(MfSamples, A2DBufferIsReadAtItsOwnPitchEitherWayUp) {
  // 16 x 2 pictures whose grey is 10 × row + column.
  const DWORD w = 16, h = 2;
  Bytes grey;
  for (DWORD y = 0; y < h; ++y) {
    for (DWORD x = 0; x < w; ++x) grey.push_back(static_cast<std::uint8_t>(10 * y + x));
  }
  const DWORD kRgb32 = 22;  // D3DFMT_X8R8G8B8, MFVideoFormat_RGB32's code
  struct Case {
    const char* what;
    VideoSubtype subtype;
    DWORD fourCc;
    BOOL bottomUp;
    int bytesPerPixel;
  };
  const Case cases[] = {
      {"NV12", VideoSubtype::Nv12, MAKEFOURCC('N', 'V', '1', '2'), FALSE, 1},
      {"YUY2", VideoSubtype::Yuy2, MAKEFOURCC('Y', 'U', 'Y', '2'), FALSE, 2},
      {"RGB32 top-down", VideoSubtype::Rgb32, kRgb32, FALSE, 4},
      {"RGB32 bottom-up", VideoSubtype::Rgb32, kRgb32, TRUE, 4},
  };
  for (const Case& c : cases) {
    LONG pitch = 0;
    ComPtr<IMFSample> sample = twoD(w, h, c.fourCc, c.bottomUp, [&](DWORD y) {
      Bytes row;
      for (DWORD x = 0; x < w; ++x) {
        const std::uint8_t v = grey[y * w + x];
        // The luma byte first; RGB carries the grey in all three colours.
        for (int b = 0; b < c.bytesPerPixel; ++b) row.push_back(c.bytesPerPixel == 4 ? (b < 3 ? v : 0) : (b == 0 ? v : 128));
      }
      return row;
    }, &pitch);
    ASSERT_TRUE(sample) << c.what;
    // Bottom-up RGB comes with a negative pitch: the case the reader must turn right side up.
    EXPECT_EQ(pitch < 0, c.bottomUp == TRUE) << c.what << ", pitch " << pitch;
    // The default stride says nothing here: a 2D buffer's pitch overrides it.
    MfSampleReader reader(c.subtype, static_cast<int>(w), static_cast<int>(h), 0, static_cast<int>(w), static_cast<int>(h));
    Frame frame;
    ASSERT_TRUE(reader.Read(sample.Get(), frame)) << c.what << ", pitch " << pitch;
    EXPECT_EQ(frame.Gray, grey) << c.what << ", pitch " << pitch;
  }
}

TEST_F(MfSamples, NothingToReadGivesNoFrame) {
  Frame frame;
  MfSampleReader nv12(VideoSubtype::Nv12, 4, 2, 0, 4, 2);
  EXPECT_FALSE(nv12.Read(nullptr, frame));
  ComPtr<IMFSample> empty = withBuffer(nullptr);
  EXPECT_FALSE(nv12.Read(empty.Get(), frame));
  // MJPG that the reader did not decode is not read as a picture.
  MfSampleReader mjpg(VideoSubtype::Mjpg, 2, 2, 0, 2, 2);
  ComPtr<IMFSample> sample = contiguous(Bytes(16, 7));
  EXPECT_FALSE(mjpg.Read(sample.Get(), frame));
  // A stride shorter than a row.
  MfSampleReader narrow(VideoSubtype::Rgb32, 2, 2, 4, 2, 2);
  EXPECT_FALSE(narrow.Read(sample.Get(), frame));
}

}  // namespace
}  // namespace parivex::win32
