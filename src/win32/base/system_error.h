// Win32 and COM failures as Errors carrying the system's own text, the way log lines quote
// them ("overlay: CreateWindowExW failed: Invalid window class name.").
//
// Pure apart from reading the calling thread's last error; any thread may call them. Call
// LastError right after the failed call, before anything else can overwrite the code.
#pragma once

#include <windows.h>

#include <string>

#include "core/base/error.h"

namespace parivex::win32 {

// The message Windows has for `code`; "system error N" when it has none.
Error SystemError(DWORD code);

// SystemError(GetLastError()).
Error LastError();

// The message of a COM result; "HRESULT 0x8XXXXXXX" when Windows has none.
Error HresultError(HRESULT hr);

// Windows' words for a COM result alone; empty when it has none.
std::string HresultText(HRESULT hr);

// "0x80040154 (Classe non enregistrée)": the code a support request can search for, and
// Windows' words when it has some ("0x80040154" alone otherwise).
std::string HresultCodeText(HRESULT hr);

}  // namespace parivex::win32
