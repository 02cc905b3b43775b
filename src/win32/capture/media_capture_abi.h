// The Windows Runtime interfaces the MediaCapture path calls, declared by hand in the way
// base/winrt.h describes (mingw-w64 has none of Windows.Media.Capture's headers). Only the
// slots used are typed; the others are placeholders that keep the count. Every slot number is
// pinned by a static_assert below, checked against Windows' metadata as microsoft/windows-rs
// generates it (the vtable structs of Windows/Media/Capture, Media/Capture/Frames, Foundation,
// Foundation/Collections, Graphics/Imaging, Devices/Enumeration and Win32/System/WinRT list
// each interface's methods in slot order); the identifiers come from core/detect/
// media_capture_iids.h, where a native test checks them.
//
// Generic interfaces: a specialisation's table is the generic one with the type argument
// filled in, and an object reference or an enum of the Windows Runtime (Int32) is passed as a
// pointer or an INT32 either way, so one declaration serves every specialisation used; only
// the identifier differs, and only matters where an object is asked for the interface.
#pragma once

#include <windows.h>
#include <eventtoken.h>
#include <winstring.h>

#include <cstddef>

#include "core/detect/media_capture_iids.h"
#include "win32/base/winrt.h"

namespace parivex::win32::mcabi {

using abi::Inspectable;

constexpr IID ToIid(const WinRtGuid& g) {
  return IID{g.Data1, g.Data2, g.Data3, {g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                                         g.Data4[6], g.Data4[7]}};
}

// Runtime class names.
inline constexpr wchar_t kMediaCaptureClass[] = L"Windows.Media.Capture.MediaCapture";
inline constexpr wchar_t kInitializationSettingsClass[] = L"Windows.Media.Capture.MediaCaptureInitializationSettings";
inline constexpr wchar_t kFrameSourceGroupClass[] = L"Windows.Media.Capture.Frames.MediaFrameSourceGroup";
inline constexpr wchar_t kSoftwareBitmapClass[] = L"Windows.Graphics.Imaging.SoftwareBitmap";

// Enumerations (Int32), with the values the metadata gives.
enum AsyncStatus : INT32 { kAsyncStarted = 0, kAsyncCompleted = 1, kAsyncCanceled = 2, kAsyncError = 3 };
enum StreamingCaptureMode : INT32 { kCaptureVideo = 2 };
enum MediaCaptureSharingMode : INT32 { kExclusiveControl = 0, kSharedReadOnly = 1 };
enum MediaCaptureMemoryPreference : INT32 { kMemoryAuto = 0, kMemoryCpu = 1 };
enum MediaStreamType : INT32 { kVideoPreview = 0, kVideoRecord = 1 };
enum MediaFrameSourceKind : INT32 { kSourceColor = 1 };
enum MediaFrameReaderStartStatus : INT32 {
  kStartSuccess = 0,
  kStartUnknownFailure = 1,
  kStartDeviceNotAvailable = 2,
  kStartOutputFormatNotSupported = 3,
  kStartExclusiveControlNotAvailable = 4,
};
enum BitmapBufferAccessMode : INT32 { kBufferRead = 0 };

struct BitmapPlaneDescription {
  INT32 StartIndex;
  INT32 Width;
  INT32 Height;
  INT32 Stride;
};

#define PARIVEX_DECLARE(Name) \
  struct Name;                \
  struct Name##Vtbl;          \
  struct Name {               \
    const Name##Vtbl* lpVtbl; \
  };

// --- Windows.Foundation ---

// IAsyncInfo, which every asynchronous operation and action also answers.
PARIVEX_DECLARE(AsyncInfo)
struct AsyncInfoVtbl {
  PARIVEX_INSPECTABLE_SLOTS(AsyncInfo)
  void* get_Id;
  HRESULT(STDMETHODCALLTYPE* get_Status)(AsyncInfo*, INT32* status);
  HRESULT(STDMETHODCALLTYPE* get_ErrorCode)(AsyncInfo*, HRESULT* code);
  HRESULT(STDMETHODCALLTYPE* Cancel)(AsyncInfo*);
  void* Close;
};

// IAsyncOperation<T> for the T used (an object reference or an Int32 enum): GetResults stores
// the result where `result` points.
PARIVEX_DECLARE(AsyncOperation)
struct AsyncOperationVtbl {
  PARIVEX_INSPECTABLE_SLOTS(AsyncOperation)
  HRESULT(STDMETHODCALLTYPE* put_Completed)(AsyncOperation*, IUnknown* handler);
  void* get_Completed;
  HRESULT(STDMETHODCALLTYPE* GetResults)(AsyncOperation*, void* result);
};

// IAsyncAction: the same first slots, and results of nothing.
PARIVEX_DECLARE(AsyncAction)
struct AsyncActionVtbl {
  PARIVEX_INSPECTABLE_SLOTS(AsyncAction)
  HRESULT(STDMETHODCALLTYPE* put_Completed)(AsyncAction*, IUnknown* handler);
  void* get_Completed;
  HRESULT(STDMETHODCALLTYPE* GetResults)(AsyncAction*);
};

// IClosable: MediaCapture, MediaFrameReader, SoftwareBitmap, BitmapBuffer and memory buffer
// references let their resources go at once when closed.
PARIVEX_DECLARE(Closable)
struct ClosableVtbl {
  PARIVEX_INSPECTABLE_SLOTS(Closable)
  HRESULT(STDMETHODCALLTYPE* Close)(Closable*);
};

// IVectorView<T> for the object types used.
PARIVEX_DECLARE(VectorView)
struct VectorViewVtbl {
  PARIVEX_INSPECTABLE_SLOTS(VectorView)
  HRESULT(STDMETHODCALLTYPE* GetAt)(VectorView*, UINT32 index, void** item);
  HRESULT(STDMETHODCALLTYPE* get_Size)(VectorView*, UINT32* size);
  void* IndexOf;
  void* GetMany;
};

// IMapView<String, T> for the object type used.
PARIVEX_DECLARE(StringMapView)
struct StringMapViewVtbl {
  PARIVEX_INSPECTABLE_SLOTS(StringMapView)
  HRESULT(STDMETHODCALLTYPE* Lookup)(StringMapView*, HSTRING key, void** value);
  HRESULT(STDMETHODCALLTYPE* get_Size)(StringMapView*, UINT32* size);
  void* HasKey;
  void* Split;
};

// IMemoryBuffer: BitmapBuffer's access to its bytes.
PARIVEX_DECLARE(MemoryBuffer)
struct MemoryBufferVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MemoryBuffer)
  HRESULT(STDMETHODCALLTYPE* CreateReference)(MemoryBuffer*, Inspectable** reference);
};

// IMemoryBufferByteAccess, a classic COM interface of the reference: the bytes themselves.
PARIVEX_DECLARE(MemoryBufferByteAccess)
struct MemoryBufferByteAccessVtbl {
  PARIVEX_UNKNOWN_SLOTS(MemoryBufferByteAccess)
  HRESULT(STDMETHODCALLTYPE* GetBuffer)(MemoryBufferByteAccess*, BYTE** value, UINT32* capacity);
};

// --- Windows.Devices.Enumeration ---

PARIVEX_DECLARE(DeviceInformation)
struct DeviceInformationVtbl {
  PARIVEX_INSPECTABLE_SLOTS(DeviceInformation)
  HRESULT(STDMETHODCALLTYPE* get_Id)(DeviceInformation*, HSTRING* value);
  HRESULT(STDMETHODCALLTYPE* get_Name)(DeviceInformation*, HSTRING* value);
};

// --- Windows.Graphics.Imaging ---

PARIVEX_DECLARE(BitmapBuffer)
struct BitmapBufferVtbl {
  PARIVEX_INSPECTABLE_SLOTS(BitmapBuffer)
  HRESULT(STDMETHODCALLTYPE* GetPlaneCount)(BitmapBuffer*, INT32* count);
  HRESULT(STDMETHODCALLTYPE* GetPlaneDescription)(BitmapBuffer*, INT32 index, BitmapPlaneDescription* value);
};

PARIVEX_DECLARE(SoftwareBitmap)
struct SoftwareBitmapVtbl {
  PARIVEX_INSPECTABLE_SLOTS(SoftwareBitmap)
  HRESULT(STDMETHODCALLTYPE* get_BitmapPixelFormat)(SoftwareBitmap*, INT32* value);
  void* get_BitmapAlphaMode;
  HRESULT(STDMETHODCALLTYPE* get_PixelWidth)(SoftwareBitmap*, INT32* value);
  HRESULT(STDMETHODCALLTYPE* get_PixelHeight)(SoftwareBitmap*, INT32* value);
  void* get_IsReadOnly;
  void* put_DpiX;
  void* get_DpiX;
  void* put_DpiY;
  void* get_DpiY;
  HRESULT(STDMETHODCALLTYPE* LockBuffer)(SoftwareBitmap*, INT32 mode, BitmapBuffer** value);
};

PARIVEX_DECLARE(SoftwareBitmapStatics)
struct SoftwareBitmapStaticsVtbl {
  PARIVEX_INSPECTABLE_SLOTS(SoftwareBitmapStatics)
  void* Copy;
  HRESULT(STDMETHODCALLTYPE* Convert)(SoftwareBitmapStatics*, SoftwareBitmap* source, INT32 format,
                                      SoftwareBitmap** value);
};

// --- Windows.Media.Capture.Frames ---

PARIVEX_DECLARE(MediaFrameSourceInfo)
struct MediaFrameSourceInfoVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaFrameSourceInfo)
  HRESULT(STDMETHODCALLTYPE* get_Id)(MediaFrameSourceInfo*, HSTRING* value);
  HRESULT(STDMETHODCALLTYPE* get_MediaStreamType)(MediaFrameSourceInfo*, INT32* value);
  HRESULT(STDMETHODCALLTYPE* get_SourceKind)(MediaFrameSourceInfo*, INT32* value);
  void* get_SourceGroup;
  HRESULT(STDMETHODCALLTYPE* get_DeviceInformation)(MediaFrameSourceInfo*, DeviceInformation** value);
};

PARIVEX_DECLARE(MediaFrameSourceGroup)
struct MediaFrameSourceGroupVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaFrameSourceGroup)
  void* get_Id;
  HRESULT(STDMETHODCALLTYPE* get_DisplayName)(MediaFrameSourceGroup*, HSTRING* value);
  HRESULT(STDMETHODCALLTYPE* get_SourceInfos)(MediaFrameSourceGroup*, VectorView** value);
};

PARIVEX_DECLARE(MediaFrameSourceGroupStatics)
struct MediaFrameSourceGroupStaticsVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaFrameSourceGroupStatics)
  HRESULT(STDMETHODCALLTYPE* FindAllAsync)(MediaFrameSourceGroupStatics*, AsyncOperation** value);
};

PARIVEX_DECLARE(VideoMediaFrame)
struct VideoMediaFrameVtbl {
  PARIVEX_INSPECTABLE_SLOTS(VideoMediaFrame)
  void* get_FrameReference;
  void* get_VideoFormat;
  HRESULT(STDMETHODCALLTYPE* get_SoftwareBitmap)(VideoMediaFrame*, SoftwareBitmap** value);
};

PARIVEX_DECLARE(MediaFrameReference)
struct MediaFrameReferenceVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaFrameReference)
  void* get_SourceKind;
  void* get_Format;
  void* get_SystemRelativeTime;
  void* get_Duration;
  void* get_Properties;
  void* get_BufferMediaFrame;
  HRESULT(STDMETHODCALLTYPE* get_VideoMediaFrame)(MediaFrameReference*, VideoMediaFrame** value);
};

PARIVEX_DECLARE(MediaFrameReader)
struct MediaFrameReaderVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaFrameReader)
  HRESULT(STDMETHODCALLTYPE* add_FrameArrived)(MediaFrameReader*, IUnknown* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_FrameArrived)(MediaFrameReader*, EventRegistrationToken token);
  HRESULT(STDMETHODCALLTYPE* TryAcquireLatestFrame)(MediaFrameReader*, MediaFrameReference** value);
  HRESULT(STDMETHODCALLTYPE* StartAsync)(MediaFrameReader*, AsyncOperation** operation);
  HRESULT(STDMETHODCALLTYPE* StopAsync)(MediaFrameReader*, AsyncAction** action);
};

// --- Windows.Media.Capture ---

PARIVEX_DECLARE(MediaCaptureInitializationSettings)
struct MediaCaptureInitializationSettingsVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaCaptureInitializationSettings)
  void* put_AudioDeviceId;
  void* get_AudioDeviceId;
  void* put_VideoDeviceId;
  void* get_VideoDeviceId;
  HRESULT(STDMETHODCALLTYPE* put_StreamingCaptureMode)(MediaCaptureInitializationSettings*, INT32 value);
};

PARIVEX_DECLARE(MediaCaptureInitializationSettings5)
struct MediaCaptureInitializationSettings5Vtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaCaptureInitializationSettings5)
  void* get_SourceGroup;
  HRESULT(STDMETHODCALLTYPE* put_SourceGroup)(MediaCaptureInitializationSettings5*, MediaFrameSourceGroup* value);
  void* get_SharingMode;
  HRESULT(STDMETHODCALLTYPE* put_SharingMode)(MediaCaptureInitializationSettings5*, INT32 value);
  void* get_MemoryPreference;
  HRESULT(STDMETHODCALLTYPE* put_MemoryPreference)(MediaCaptureInitializationSettings5*, INT32 value);
};

PARIVEX_DECLARE(MediaCaptureFailedEventArgs)
struct MediaCaptureFailedEventArgsVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaCaptureFailedEventArgs)
  HRESULT(STDMETHODCALLTYPE* get_Message)(MediaCaptureFailedEventArgs*, HSTRING* value);
  HRESULT(STDMETHODCALLTYPE* get_Code)(MediaCaptureFailedEventArgs*, UINT32* value);
};

// IMediaCapture, the default interface of MediaCapture.
PARIVEX_DECLARE(MediaCapture)
struct MediaCaptureVtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaCapture)
  void* InitializeAsync;
  HRESULT(STDMETHODCALLTYPE* InitializeWithSettingsAsync)(MediaCapture*, MediaCaptureInitializationSettings* settings,
                                                          AsyncAction** action);
  // StartRecordToStorageFileAsync … GetEncoderProperty: slots 8 to 18.
  void* recordingAndEffects[11];
  HRESULT(STDMETHODCALLTYPE* add_Failed)(MediaCapture*, IUnknown* handler, EventRegistrationToken* token);
  HRESULT(STDMETHODCALLTYPE* remove_Failed)(MediaCapture*, EventRegistrationToken token);
};

PARIVEX_DECLARE(MediaCapture5)
struct MediaCapture5Vtbl {
  PARIVEX_INSPECTABLE_SLOTS(MediaCapture5)
  void* RemoveEffectAsync;
  void* PauseRecordWithResultAsync;
  void* StopRecordWithResultAsync;
  HRESULT(STDMETHODCALLTYPE* get_FrameSources)(MediaCapture5*, StringMapView** value);
  HRESULT(STDMETHODCALLTYPE* CreateFrameReaderAsync)(MediaCapture5*, Inspectable* source, AsyncOperation** operation);
  HRESULT(STDMETHODCALLTYPE* CreateFrameReaderWithSubtypeAsync)(MediaCapture5*, Inspectable* source, HSTRING subtype,
                                                                AsyncOperation** operation);
};

#undef PARIVEX_DECLARE

// Slot numbers as the metadata orders each interface's methods (see the file's opening).
static_assert(abi::slot(offsetof(AsyncInfoVtbl, get_Status)) == 7);
static_assert(abi::slot(offsetof(AsyncInfoVtbl, get_ErrorCode)) == 8);
static_assert(abi::slot(offsetof(AsyncInfoVtbl, Cancel)) == 9);
static_assert(abi::slot(offsetof(AsyncOperationVtbl, put_Completed)) == 6);
static_assert(abi::slot(offsetof(AsyncOperationVtbl, GetResults)) == 8);
static_assert(abi::slot(offsetof(AsyncActionVtbl, put_Completed)) == 6);
static_assert(abi::slot(offsetof(AsyncActionVtbl, GetResults)) == 8);
static_assert(abi::slot(offsetof(ClosableVtbl, Close)) == 6);
static_assert(abi::slot(offsetof(VectorViewVtbl, GetAt)) == 6);
static_assert(abi::slot(offsetof(VectorViewVtbl, get_Size)) == 7);
static_assert(abi::slot(offsetof(StringMapViewVtbl, Lookup)) == 6);
static_assert(abi::slot(offsetof(StringMapViewVtbl, get_Size)) == 7);
static_assert(abi::slot(offsetof(MemoryBufferVtbl, CreateReference)) == 6);
static_assert(abi::slot(offsetof(MemoryBufferByteAccessVtbl, GetBuffer)) == 3);
static_assert(abi::slot(offsetof(DeviceInformationVtbl, get_Id)) == 6);
static_assert(abi::slot(offsetof(DeviceInformationVtbl, get_Name)) == 7);
static_assert(abi::slot(offsetof(BitmapBufferVtbl, GetPlaneCount)) == 6);
static_assert(abi::slot(offsetof(BitmapBufferVtbl, GetPlaneDescription)) == 7);
static_assert(abi::slot(offsetof(SoftwareBitmapVtbl, get_BitmapPixelFormat)) == 6);
static_assert(abi::slot(offsetof(SoftwareBitmapVtbl, get_PixelWidth)) == 8);
static_assert(abi::slot(offsetof(SoftwareBitmapVtbl, get_PixelHeight)) == 9);
static_assert(abi::slot(offsetof(SoftwareBitmapVtbl, LockBuffer)) == 15);
static_assert(abi::slot(offsetof(SoftwareBitmapStaticsVtbl, Convert)) == 7);
static_assert(abi::slot(offsetof(MediaFrameSourceInfoVtbl, get_Id)) == 6);
static_assert(abi::slot(offsetof(MediaFrameSourceInfoVtbl, get_MediaStreamType)) == 7);
static_assert(abi::slot(offsetof(MediaFrameSourceInfoVtbl, get_SourceKind)) == 8);
static_assert(abi::slot(offsetof(MediaFrameSourceInfoVtbl, get_DeviceInformation)) == 10);
static_assert(abi::slot(offsetof(MediaFrameSourceGroupVtbl, get_DisplayName)) == 7);
static_assert(abi::slot(offsetof(MediaFrameSourceGroupVtbl, get_SourceInfos)) == 8);
static_assert(abi::slot(offsetof(MediaFrameSourceGroupStaticsVtbl, FindAllAsync)) == 6);
static_assert(abi::slot(offsetof(VideoMediaFrameVtbl, get_SoftwareBitmap)) == 8);
static_assert(abi::slot(offsetof(MediaFrameReferenceVtbl, get_VideoMediaFrame)) == 12);
static_assert(abi::slot(offsetof(MediaFrameReaderVtbl, add_FrameArrived)) == 6);
static_assert(abi::slot(offsetof(MediaFrameReaderVtbl, remove_FrameArrived)) == 7);
static_assert(abi::slot(offsetof(MediaFrameReaderVtbl, TryAcquireLatestFrame)) == 8);
static_assert(abi::slot(offsetof(MediaFrameReaderVtbl, StartAsync)) == 9);
static_assert(abi::slot(offsetof(MediaFrameReaderVtbl, StopAsync)) == 10);
static_assert(abi::slot(offsetof(MediaCaptureInitializationSettingsVtbl, put_StreamingCaptureMode)) == 10);
static_assert(abi::slot(offsetof(MediaCaptureInitializationSettings5Vtbl, put_SourceGroup)) == 7);
static_assert(abi::slot(offsetof(MediaCaptureInitializationSettings5Vtbl, put_SharingMode)) == 9);
static_assert(abi::slot(offsetof(MediaCaptureInitializationSettings5Vtbl, put_MemoryPreference)) == 11);
static_assert(abi::slot(offsetof(MediaCaptureFailedEventArgsVtbl, get_Message)) == 6);
static_assert(abi::slot(offsetof(MediaCaptureFailedEventArgsVtbl, get_Code)) == 7);
static_assert(abi::slot(offsetof(MediaCaptureVtbl, InitializeWithSettingsAsync)) == 7);
static_assert(abi::slot(offsetof(MediaCaptureVtbl, add_Failed)) == 19);
static_assert(abi::slot(offsetof(MediaCaptureVtbl, remove_Failed)) == 20);
static_assert(abi::slot(offsetof(MediaCapture5Vtbl, get_FrameSources)) == 9);
static_assert(abi::slot(offsetof(MediaCapture5Vtbl, CreateFrameReaderAsync)) == 10);
static_assert(abi::slot(offsetof(MediaCapture5Vtbl, CreateFrameReaderWithSubtypeAsync)) == 11);
static_assert(sizeof(BitmapPlaneDescription) == 16);
static_assert(sizeof(EventRegistrationToken) == 8);

// Identifiers.
inline constexpr IID kIidAsyncInfo = ToIid(winrt_ids::kAsyncInfo);
inline constexpr IID kIidAsyncActionCompletedHandler = ToIid(winrt_ids::kAsyncActionCompletedHandler);
inline constexpr IID kIidClosable = ToIid(winrt_ids::kClosable);
inline constexpr IID kIidMemoryBuffer = ToIid(winrt_ids::kMemoryBuffer);
inline constexpr IID kIidMemoryBufferByteAccess = ToIid(winrt_ids::kMemoryBufferByteAccess);
inline constexpr IID kIidAgileObject = ToIid(winrt_ids::kAgileObject);
inline constexpr IID kIidDeviceInformation = ToIid(winrt_ids::kDeviceInformation);
inline constexpr IID kIidSoftwareBitmapStatics = ToIid(winrt_ids::kSoftwareBitmapStatics);
inline constexpr IID kIidMediaFrameSourceGroupStatics = ToIid(winrt_ids::kMediaFrameSourceGroupStatics);
inline constexpr IID kIidMediaFrameSourceGroup = ToIid(winrt_ids::kMediaFrameSourceGroup);
inline constexpr IID kIidMediaFrameSourceInfo = ToIid(winrt_ids::kMediaFrameSourceInfo);
inline constexpr IID kIidVideoMediaFrame = ToIid(winrt_ids::kVideoMediaFrame);
inline constexpr IID kIidMediaCapture = ToIid(winrt_ids::kMediaCapture);
inline constexpr IID kIidMediaCapture5 = ToIid(winrt_ids::kMediaCapture5);
inline constexpr IID kIidMediaCaptureFailedEventHandler = ToIid(winrt_ids::kMediaCaptureFailedEventHandler);
inline constexpr IID kIidInitializationSettings = ToIid(winrt_ids::kMediaCaptureInitializationSettings);
inline constexpr IID kIidInitializationSettings5 = ToIid(winrt_ids::kMediaCaptureInitializationSettings5);
inline constexpr IID kIidCompletedHandlerOfGroups = ToIid(winrt_ids::kCompletedHandlerOfGroups.Iid);
inline constexpr IID kIidCompletedHandlerOfReader = ToIid(winrt_ids::kCompletedHandlerOfReader.Iid);
inline constexpr IID kIidCompletedHandlerOfStartStatus = ToIid(winrt_ids::kCompletedHandlerOfStartStatus.Iid);
inline constexpr IID kIidFrameArrivedHandler = ToIid(winrt_ids::kFrameArrivedHandler.Iid);

}  // namespace parivex::win32::mcabi
