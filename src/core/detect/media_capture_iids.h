// The identifiers of the Windows Runtime interfaces the MediaCapture path declares by hand
// (win32/capture/media_capture_abi.h), kept here as plain values so that a native test can
// check them: every parameterised one is derived again from its type signature
// (core/base/winrt_guid.h) and every class named in a signature carries its default
// interface's identifier.
//
// Sources: the interface identifiers as Windows' metadata gives them in microsoft/windows-rs
// (crates/libs/windows/src/Windows/{Media/Capture, Media/Capture/Frames, Foundation,
// Foundation/Collections, Graphics/Imaging, Devices/Enumeration, Win32/System/WinRT}); the
// parameterised ones as the Windows SDK 10.0.16299 headers publish them
// (winrt/windows.media.capture.frames.h), which the derivation reproduces.
//
// Pure values; any thread.
#pragma once

#include "core/base/winrt_guid.h"

namespace parivex::winrt_ids {

// Windows.Foundation
inline constexpr WinRtGuid kAsyncInfo = {0x00000036, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr WinRtGuid kAsyncAction = {0x5a648006, 0x843a, 0x4da9, {0x86, 0x5b, 0x9d, 0x26, 0xe5, 0xdf, 0xad, 0x7b}};
inline constexpr WinRtGuid kAsyncActionCompletedHandler = {0xa4ed5c81, 0x76c9, 0x40bd, {0x8b, 0xe6, 0xb1, 0xd9, 0x0f, 0xb2, 0x0a, 0xe7}};
inline constexpr WinRtGuid kClosable = {0x30d5a829, 0x7fa4, 0x4026, {0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e}};
inline constexpr WinRtGuid kMemoryBuffer = {0xfbc4dd2a, 0x245b, 0x11e4, {0xaf, 0x98, 0x68, 0x94, 0x23, 0x26, 0x0c, 0xf8}};
inline constexpr WinRtGuid kMemoryBufferReference = {0xfbc4dd29, 0x245b, 0x11e4, {0xaf, 0x98, 0x68, 0x94, 0x23, 0x26, 0x0c, 0xf8}};
// The generic interfaces' own identifiers, which only their signatures use.
inline constexpr WinRtGuid kAsyncOperationGeneric = {0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
inline constexpr WinRtGuid kAsyncOperationCompletedHandlerGeneric = {0xfcdcf02c, 0xe5d8, 0x4478, {0x91, 0x5a, 0x4d, 0x90, 0xb7, 0x4b, 0x83, 0xa5}};
inline constexpr WinRtGuid kTypedEventHandlerGeneric = {0x9de1c534, 0x6ae1, 0x11e0, {0x84, 0xe1, 0x18, 0xa9, 0x05, 0xbc, 0xc5, 0x3f}};
inline constexpr WinRtGuid kVectorViewGeneric = {0xbbe1fa4c, 0xb0e3, 0x4583, {0xba, 0xef, 0x1f, 0x1b, 0x2e, 0x48, 0x3e, 0x56}};
inline constexpr WinRtGuid kMapViewGeneric = {0xe480ce40, 0xa338, 0x4ada, {0xad, 0xcf, 0x27, 0x22, 0x72, 0xe4, 0x8c, 0xb9}};

// Classic COM interfaces the Windows Runtime objects also answer.
inline constexpr WinRtGuid kAgileObject = {0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};
inline constexpr WinRtGuid kMemoryBufferByteAccess = {0x5b0d3235, 0x4dba, 0x4d44, {0x86, 0x5e, 0x8f, 0x1d, 0x0e, 0x4f, 0xd0, 0x4d}};

// Windows.Media.Capture
inline constexpr WinRtGuid kMediaCapture = {0xc61afbb4, 0xfb10, 0x4a34, {0xac, 0x18, 0xca, 0x80, 0xd9, 0xc8, 0xe7, 0xee}};
inline constexpr WinRtGuid kMediaCapture5 = {0xda787c22, 0x3a9b, 0x4720, {0xa7, 0x1e, 0x97, 0x90, 0x0a, 0x31, 0x6e, 0x5a}};
inline constexpr WinRtGuid kMediaCaptureFailedEventArgs = {0x80fde3f4, 0x54c4, 0x42c0, {0x8d, 0x19, 0xce, 0xa1, 0xa8, 0x7c, 0xa1, 0x8b}};
inline constexpr WinRtGuid kMediaCaptureFailedEventHandler = {0x2014effb, 0x5cd8, 0x4f08, {0xa3, 0x14, 0x0d, 0x36, 0x0d, 0xa5, 0x9f, 0x14}};
inline constexpr WinRtGuid kMediaCaptureInitializationSettings = {0x9782ba70, 0xea65, 0x4900, {0x93, 0x56, 0x8c, 0xa8, 0x87, 0x72, 0x68, 0x84}};
inline constexpr WinRtGuid kMediaCaptureInitializationSettings5 = {0xd5a2e3b8, 0x2626, 0x4e94, {0xb7, 0xb3, 0x53, 0x08, 0xa0, 0xf6, 0x4b, 0x1a}};

// Windows.Media.Capture.Frames
inline constexpr WinRtGuid kMediaFrameSourceGroupStatics = {0x1c48bfc5, 0x436f, 0x4508, {0x94, 0xcf, 0xd5, 0xd8, 0xb7, 0x32, 0x64, 0x45}};
inline constexpr WinRtGuid kMediaFrameSourceGroup = {0x7f605b87, 0x4832, 0x4b5f, {0xae, 0x3d, 0x41, 0x2f, 0xaa, 0xb3, 0x7d, 0x34}};
inline constexpr WinRtGuid kMediaFrameSourceInfo = {0x87bdc9cd, 0x4601, 0x408f, {0x91, 0xcf, 0x03, 0x83, 0x18, 0xcd, 0x0a, 0xf3}};
inline constexpr WinRtGuid kMediaFrameSource = {0xd6782953, 0x90db, 0x46a8, {0x8a, 0xdd, 0x2a, 0xa8, 0x84, 0xa8, 0xd2, 0x53}};
inline constexpr WinRtGuid kMediaFrameReader = {0xe4c94395, 0x2028, 0x48ed, {0x90, 0xb0, 0xd1, 0xc1, 0xb1, 0x62, 0xe2, 0x4c}};
inline constexpr WinRtGuid kMediaFrameArrivedEventArgs = {0x0b430add, 0xa490, 0x4435, {0xad, 0xa1, 0x9a, 0xff, 0xd5, 0x52, 0x39, 0xf7}};
inline constexpr WinRtGuid kMediaFrameReference = {0xf6b88641, 0xf0dc, 0x4044, {0x8d, 0xc9, 0x96, 0x1c, 0xed, 0xd0, 0x5b, 0xad}};
inline constexpr WinRtGuid kVideoMediaFrame = {0x00dd4ccb, 0x32bd, 0x4fe1, {0xa0, 0x13, 0x7c, 0xc1, 0x3c, 0xf5, 0xdb, 0xcf}};

// Windows.Devices.Enumeration
inline constexpr WinRtGuid kDeviceInformation = {0xaba0fb95, 0x4398, 0x489d, {0x8e, 0x44, 0xe6, 0x13, 0x09, 0x27, 0x01, 0x1f}};

// Windows.Graphics.Imaging
inline constexpr WinRtGuid kSoftwareBitmap = {0x689e0708, 0x7eef, 0x483f, {0x96, 0x3f, 0xda, 0x93, 0x88, 0x18, 0xe0, 0x73}};
inline constexpr WinRtGuid kSoftwareBitmapStatics = {0xdf0385db, 0x672f, 0x4a9d, {0x80, 0x6e, 0xc2, 0x44, 0x2f, 0x34, 0x3e, 0x86}};
inline constexpr WinRtGuid kBitmapBuffer = {0xa53e04c4, 0x399c, 0x438c, {0xb2, 0x8f, 0xa6, 0x3a, 0x6b, 0x83, 0xd1, 0xa1}};

// One specialisation of a generic interface: its signature and the identifier written down.
struct ParameterizedInterface {
  const char* Name;       // for test messages
  const char* Signature;  // the WinRT type signature, from which the identifier derives
  WinRtGuid Iid;
};

// The specialisations the declarations use. Class types appear in a signature as
// rc(<class name>;<default interface's identifier>), enums as enum(<name>;i4), strings as
// "string", and a specialisation inside another as its own pinterface(…).
#define PARIVEX_RC_READER "rc(Windows.Media.Capture.Frames.MediaFrameReader;{e4c94395-2028-48ed-90b0-d1c1b162e24c})"
#define PARIVEX_RC_GROUP "rc(Windows.Media.Capture.Frames.MediaFrameSourceGroup;{7f605b87-4832-4b5f-ae3d-412faab37d34})"
#define PARIVEX_VECTOR_OF_GROUPS "pinterface({bbe1fa4c-b0e3-4583-baef-1f1b2e483e56};" PARIVEX_RC_GROUP ")"
#define PARIVEX_START_STATUS "enum(Windows.Media.Capture.Frames.MediaFrameReaderStartStatus;i4)"

inline constexpr ParameterizedInterface kAsyncOperationOfReader = {
    "IAsyncOperation<MediaFrameReader>", "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};" PARIVEX_RC_READER ")",
    {0xa10cb14d, 0x7935, 0x5c87, {0x90, 0x26, 0x8a, 0xbe, 0x79, 0x2a, 0x3b, 0xe5}}};
inline constexpr ParameterizedInterface kCompletedHandlerOfReader = {
    "AsyncOperationCompletedHandler<MediaFrameReader>",
    "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};" PARIVEX_RC_READER ")",
    {0xa6214dad, 0xb917, 0x5c89, {0xa0, 0x68, 0xe3, 0x2c, 0x9a, 0x70, 0x37, 0xd3}}};
inline constexpr ParameterizedInterface kAsyncOperationOfStartStatus = {
    "IAsyncOperation<MediaFrameReaderStartStatus>",
    "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};" PARIVEX_START_STATUS ")",
    {0xdb8e251a, 0xadc6, 0x5753, {0x87, 0x84, 0xc4, 0x4b, 0x4d, 0x7c, 0x5b, 0x07}}};
inline constexpr ParameterizedInterface kCompletedHandlerOfStartStatus = {
    "AsyncOperationCompletedHandler<MediaFrameReaderStartStatus>",
    "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};" PARIVEX_START_STATUS ")",
    {0x9f49b2e5, 0x2f68, 0x5c58, {0x8d, 0x8b, 0x12, 0x17, 0x6f, 0xf6, 0xea, 0x50}}};
inline constexpr ParameterizedInterface kVectorViewOfGroups = {
    "IVectorView<MediaFrameSourceGroup>", PARIVEX_VECTOR_OF_GROUPS,
    {0xd01148ae, 0xcccd, 0x56eb, {0xb2, 0xb4, 0xa7, 0xd2, 0xac, 0xce, 0x14, 0xec}}};
inline constexpr ParameterizedInterface kAsyncOperationOfGroups = {
    "IAsyncOperation<IVectorView<MediaFrameSourceGroup>>",
    "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};" PARIVEX_VECTOR_OF_GROUPS ")",
    {0xa795889f, 0x6d49, 0x5687, {0xaa, 0xbe, 0xf2, 0xfc, 0x62, 0x37, 0xfa, 0x1a}}};
inline constexpr ParameterizedInterface kCompletedHandlerOfGroups = {
    "AsyncOperationCompletedHandler<IVectorView<MediaFrameSourceGroup>>",
    "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};" PARIVEX_VECTOR_OF_GROUPS ")",
    {0xcff78a64, 0xbd44, 0x5638, {0xaf, 0x2f, 0x54, 0x0c, 0x23, 0xb3, 0x22, 0xe7}}};
inline constexpr ParameterizedInterface kVectorViewOfSourceInfos = {
    "IVectorView<MediaFrameSourceInfo>",
    "pinterface({bbe1fa4c-b0e3-4583-baef-1f1b2e483e56};"
    "rc(Windows.Media.Capture.Frames.MediaFrameSourceInfo;{87bdc9cd-4601-408f-91cf-038318cd0af3}))",
    {0xdbdb7946, 0x9b30, 0x51d0, {0x9c, 0x8c, 0xc7, 0x10, 0x5a, 0xf6, 0x90, 0xe0}}};
inline constexpr ParameterizedInterface kMapViewOfFrameSources = {
    "IMapView<String, MediaFrameSource>",
    "pinterface({e480ce40-a338-4ada-adcf-272272e48cb9};string;"
    "rc(Windows.Media.Capture.Frames.MediaFrameSource;{d6782953-90db-46a8-8add-2aa884a8d253}))",
    {0x534ea61f, 0x8be7, 0x5e93, {0xb0, 0x1b, 0xae, 0x1f, 0x9d, 0xd2, 0x42, 0xa4}}};
inline constexpr ParameterizedInterface kFrameArrivedHandler = {
    "TypedEventHandler<MediaFrameReader, MediaFrameArrivedEventArgs>",
    "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};" PARIVEX_RC_READER
    ";rc(Windows.Media.Capture.Frames.MediaFrameArrivedEventArgs;{0b430add-a490-4435-ada1-9affd55239f7}))",
    {0xd3dd49cb, 0x8d25, 0x591a, {0x80, 0xf7, 0x83, 0x63, 0xd5, 0xc0, 0x3e, 0xc9}}};

#undef PARIVEX_RC_READER
#undef PARIVEX_RC_GROUP
#undef PARIVEX_VECTOR_OF_GROUPS
#undef PARIVEX_START_STATUS

inline constexpr const ParameterizedInterface* kAllParameterized[] = {
    &kAsyncOperationOfReader,    &kCompletedHandlerOfReader, &kAsyncOperationOfStartStatus,
    &kCompletedHandlerOfStartStatus, &kVectorViewOfGroups,  &kAsyncOperationOfGroups,
    &kCompletedHandlerOfGroups,  &kVectorViewOfSourceInfos,  &kMapViewOfFrameSources,
    &kFrameArrivedHandler,
};

}  // namespace parivex::winrt_ids
