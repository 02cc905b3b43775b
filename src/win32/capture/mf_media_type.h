// What a Media Foundation media type says, in the core's terms (core/detect/native_type_choice.h),
// and the type a source reader delivers, read, decoded if need be and told in one place.
//
// Pure, but for the functions taking a reader, which read or set its type; any thread.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <wrl/client.h>

#include <cstdint>
#include <string>

#include "core/detect/frame_shape.h"
#include "core/detect/native_type_choice.h"

namespace parivex::win32 {

// The only stream the program reads: the source's first video stream.
inline constexpr DWORD kVideoStream = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

VideoSubtype SubtypeOfGuid(const GUID& subtype);

// Subtype, size (0 × 0 when absent or absurd) and frame rate.
OfferedType DescribeType(IMFMediaType* type);

// The type's frame interval in 100-ns units; 0 when it gives no rate.
std::int64_t FramePeriodOf(IMFMediaType* type);

// Asks the reader for NV12 frames of width × height, decoded and scaled by its video processor
// (the reader made with MF_SOURCE_READER_ENABLE_ADVANCED_VIDEO_PROCESSING). False when it
// refuses; what it delivers is then read from its current type whatever that is.
bool AskScaledNv12(IMFSourceReader* reader, int width, int height);

// The first video stream's native type as the source now delivers it (a call may have changed
// it); null when the reader cannot say.
Microsoft::WRL::ComPtr<IMFMediaType> CurrentNativeType(IMFSourceReader* reader);

// Asks the reader to decode the first video stream (an MJPG camera) into a subtype the frame
// reader reads: NV12, YUY2 or RGB32, the first it accepts. False when it accepts none.
bool AskDecoded(IMFSourceReader* reader);

// The type a reader delivers on the first video stream, as its frames are read.
struct DeliveredType {
  Microsoft::WRL::ComPtr<IMFMediaType> Type;
  OfferedType Described;  // subtype, size, rate
  LONG Stride = 0;        // MF_MT_DEFAULT_STRIDE; 0 when the type gives none
  FrameSize Out;          // the frames made of it: the kept shape for the output height
  // False when the type is compressed (MJPG) and the reader would decode it into nothing the
  // frame reader reads.
  bool Readable = true;
};

// Reads the reader's current type on the first video stream, asking it decoded first when it
// is compressed (AskDecoded). S_OK, or the failure of GetCurrentMediaType.
HRESULT ReadDeliveredType(IMFSourceReader* reader, int outHeight, DeliveredType& delivered);

// "NV12 320x240, images de 320x240": what the reader delivers and the frames made of it, for
// the log.
std::string DeliveredText(const DeliveredType& delivered);

}  // namespace parivex::win32
