// What a Media Foundation media type says, in the core's terms (core/detect/native_type_choice.h).
//
// Pure, but for AskDecoded, which sets the reader's type; any thread.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <wrl/client.h>

#include <cstdint>

#include "core/detect/native_type_choice.h"

namespace parivex::win32 {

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

}  // namespace parivex::win32
