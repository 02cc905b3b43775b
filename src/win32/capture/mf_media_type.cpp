/*
 * Translates Media Foundation media types into the core's OfferedType and settles with a source
 * reader which format it delivers. ReadDeliveredType ties the parts together: it describes the
 * reader's current type, has AskDecoded replace a subtype that cannot be read directly, then
 * describes the result again. No state is kept here between calls; what the Ask functions change
 * is the reader's own current type, so a type read before them may be out of date.
 */
#include "win32/capture/mf_media_type.h"

#include <mfapi.h>
#include <wrl/client.h>

#include <string>
#include <utility>

#include "win32/capture/mf_api.h"

namespace parivex::win32 {

VideoSubtype SubtypeOfGuid(const GUID& g) {
  if (g == MFVideoFormat_NV12) return VideoSubtype::Nv12;
  if (g == MFVideoFormat_YUY2) return VideoSubtype::Yuy2;
  if (g == MFVideoFormat_UYVY) return VideoSubtype::Uyvy;
  // Two GUIDs for one planar layout: Y, then U, then V.
  if (g == MFVideoFormat_I420 || g == MFVideoFormat_IYUV) return VideoSubtype::I420;
  if (g == MFVideoFormat_YV12) return VideoSubtype::Yv12;
  if (g == MFVideoFormat_RGB32) return VideoSubtype::Rgb32;
  if (g == MFVideoFormat_RGB24) return VideoSubtype::Rgb24;
  if (g == MFVideoFormat_MJPG) return VideoSubtype::Mjpg;
  return VideoSubtype::Other;
}

OfferedType DescribeType(IMFMediaType* type) {
  OfferedType offered;
  GUID subtype{};
  if (SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) offered.Subtype = SubtypeOfGuid(subtype);
  UINT32 w = 0, h = 0, num = 0, den = 0;
  // The bound is tested on the unsigned values, so the casts to int cannot overflow.
  if (SUCCEEDED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &w, &h)) && w <= 16384 && h <= 16384) {
    offered.Width = static_cast<int>(w);
    offered.Height = static_cast<int>(h);
  }
  if (SUCCEEDED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &num, &den))) {
    offered.RateNumerator = num;
    offered.RateDenominator = den;
  }
  return offered;
}

std::int64_t FramePeriodOf(IMFMediaType* type) {
  UINT32 num = 0, den = 0;
  if (FAILED(MFGetAttributeRatio(type, MF_MT_FRAME_RATE, &num, &den)) || num == 0 || den == 0) return 0;
  // Multiplying first, in 64 bits, keeps the precision: 30000/1001 gives 10,010,000,000 / 30000 =
  // 333,666.
  return static_cast<std::int64_t>(10'000'000) * den / num;
}

bool AskScaledNv12(IMFSourceReader* reader, int width, int height) {
  Microsoft::WRL::ComPtr<IMFMediaType> type;
  // A negative size must stop here: cast to UINT32 below, it would become a huge one.
  if (width <= 0 || height <= 0 || FAILED(MfApi::Get().CreateMediaType(&type))) return false;
  HRESULT hr = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  if (SUCCEEDED(hr)) hr = type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
  if (SUCCEEDED(hr)) hr = MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, static_cast<UINT32>(width), static_cast<UINT32>(height));
  if (SUCCEEDED(hr)) hr = reader->SetCurrentMediaType(kVideoStream, nullptr, type.Get());
  return SUCCEEDED(hr);
}

Microsoft::WRL::ComPtr<IMFMediaType> CurrentNativeType(IMFSourceReader* reader) {
  Microsoft::WRL::ComPtr<IMFMediaType> type;
  if (FAILED(reader->GetNativeMediaType(kVideoStream, static_cast<DWORD>(MF_SOURCE_READER_CURRENT_TYPE_INDEX), &type))) {
    return nullptr;
  }
  return type;
}

bool AskDecoded(IMFSourceReader* reader) {
  // Tried in this order; a refusal just moves on to the next subtype.
  for (const GUID* subtype : {&MFVideoFormat_NV12, &MFVideoFormat_YUY2, &MFVideoFormat_RGB32}) {
    Microsoft::WRL::ComPtr<IMFMediaType> type;
    if (FAILED(MfApi::Get().CreateMediaType(&type))) return false;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, *subtype);
    if (SUCCEEDED(reader->SetCurrentMediaType(kVideoStream, nullptr, type.Get()))) return true;
  }
  return false;
}

HRESULT ReadDeliveredType(IMFSourceReader* reader, int outHeight, DeliveredType& delivered) {
  Microsoft::WRL::ComPtr<IMFMediaType> current;
  HRESULT hr = reader->GetCurrentMediaType(kVideoStream, &current);
  if (FAILED(hr)) return hr;
  OfferedType got = DescribeType(current.Get());
  bool readable = ReadableWithoutDecoding(got.Subtype);
  // AskDecoded changes the reader's type, so it runs only for an unreadable subtype. If it fails,
  // the function still returns S_OK, and the caller must look at Readable.
  if (!readable && AskDecoded(reader)) {
    hr = reader->GetCurrentMediaType(kVideoStream, current.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    got = DescribeType(current.Get());
    readable = true;
  }
  // The attribute is stored unsigned but means a signed number: 0xFFFFFB00 becomes -1280, a
  // bottom-up picture. It must be read before current is moved away below.
  delivered.Stride = static_cast<LONG>(MFGetAttributeUINT32(current.Get(), MF_MT_DEFAULT_STRIDE, 0));
  delivered.Type = std::move(current);
  delivered.Described = got;
  delivered.Out = KeptShape(got.Width, got.Height, outHeight);
  delivered.Readable = readable;
  return S_OK;
}

std::string DeliveredText(const DeliveredType& delivered) {
  const OfferedType& got = delivered.Described;
  return std::string(SubtypeName(got.Subtype)) + " " + std::to_string(got.Width) + "x" + std::to_string(got.Height) +
         ", images de " + std::to_string(delivered.Out.Width) + "x" + std::to_string(delivered.Out.Height);
}

}  // namespace parivex::win32
