// Media Foundation as the capture uses it: its few entry points, found at run time, and a
// session (COM and MFStartup) for the life of one scope on one thread.
//
// Media Foundation is loaded at run time: on Windows "N" editions without the media features
// its DLLs are missing, and a program linked against them would not even start. Without it,
// MfApi::Get().Missing says why and the caller falls back to Video for Windows.
//
// Threads: MfApi::Get from any thread (loaded once); an MfSession lives on one thread.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <string>

#include "core/base/error.h"

namespace parivex::win32 {

struct MfApi {
  decltype(&MFStartup) Startup = nullptr;
  decltype(&MFShutdown) Shutdown = nullptr;
  decltype(&MFCreateAttributes) CreateAttributes = nullptr;
  decltype(&MFCreateMediaType) CreateMediaType = nullptr;
  decltype(&MFCreateSourceResolver) CreateSourceResolver = nullptr;
  decltype(&MFEnumDeviceSources) EnumDeviceSources = nullptr;
  decltype(&MFCreateSourceReaderFromMediaSource) CreateReader = nullptr;
  decltype(&MFScheduleWorkItem) ScheduleWorkItem = nullptr;
  decltype(&MFCancelWorkItem) CancelWorkItem = nullptr;
  std::string Missing;  // empty when every entry point was found

  static const MfApi& Get();
};

// COM joined in the multithreaded apartment, or used as the thread already has it (a dialog's
// thread is single-threaded: Media Foundation works either way), and Media Foundation started.
class MfSession {
 public:
  MfSession();
  MfSession(const MfSession&) = delete;
  MfSession& operator=(const MfSession&) = delete;
  ~MfSession();
  // Why Media Foundation cannot be used on this thread; empty when it can.
  const Error& Failure() const { return error_; }

 private:
  bool uninitializeCom_ = false;
  bool started_ = false;
  Error error_;
};

}  // namespace parivex::win32
