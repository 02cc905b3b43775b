// The Windows Runtime as the program's hand-declared interfaces use it: mingw-w64 has the
// runtime's entry points (roapi.h, winstring.h) but not the headers of its classes, so each
// part declares the few interfaces it calls (shell/toast_abi.h, capture/media_capture_abi.h).
//
// Each interface is declared the way COM's C bindings are, a pointer to a table of functions,
// so that a static_assert can pin every slot used to its number: a slot off by one would call
// another method with the wrong arguments. Slots 0–2 are IUnknown's, 3–5 IInspectable's. Where
// the documentation takes a runtime class, the binary interface takes that class's default
// interface.
//
// Threads: an HString, a RuntimeScope and a Ref belong to the thread that made them, like any
// local; the objects a Ref points to are the runtime's, agile unless their documentation says.
#pragma once

#include <windows.h>
#include <roapi.h>
#include <winstring.h>

#include <cstddef>
#include <string>
#include <utility>

namespace parivex::win32 {

// An HSTRING made from a wide text, deleted when it goes.
class HString {
 public:
  explicit HString(const std::wstring& text) {
    hr_ = WindowsCreateString(text.c_str(), static_cast<UINT32>(text.size()), &s_);
  }
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() {
    if (s_ != nullptr) WindowsDeleteString(s_);
  }
  HSTRING Get() const { return s_; }
  HRESULT Status() const { return hr_; }

 private:
  HSTRING s_ = nullptr;
  HRESULT hr_ = E_FAIL;
};

// An HSTRING handed out by the runtime (a property's value), deleted when it goes.
class ReceivedString {
 public:
  ReceivedString() = default;
  ReceivedString(const ReceivedString&) = delete;
  ReceivedString& operator=(const ReceivedString&) = delete;
  ~ReceivedString() {
    if (s_ != nullptr) WindowsDeleteString(s_);
  }
  HSTRING* Put() {
    if (s_ != nullptr) WindowsDeleteString(std::exchange(s_, nullptr));
    return &s_;
  }
  HSTRING Get() const { return s_; }
  std::wstring Text() const {
    UINT32 length = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(s_, &length);
    return raw != nullptr ? std::wstring(raw, length) : std::wstring();
  }

 private:
  HSTRING s_ = nullptr;
};

// The Windows Runtime for the life of one scope, in the multithreaded apartment. A thread
// already in a single-threaded apartment keeps it (RPC_E_CHANGED_MODE): the classes the
// program uses work from either kind.
class RuntimeScope {
 public:
  RuntimeScope() : hr_(RoInitialize(RO_INIT_MULTITHREADED)) {}
  RuntimeScope(const RuntimeScope&) = delete;
  RuntimeScope& operator=(const RuntimeScope&) = delete;
  ~RuntimeScope() {
    if (SUCCEEDED(hr_)) RoUninitialize();
  }
  bool Usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT Status() const { return hr_; }

 private:
  HRESULT hr_;
};

namespace abi {

#define PARIVEX_UNKNOWN_SLOTS(Self)                                       \
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**);      \
  ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                                \
  ULONG(STDMETHODCALLTYPE* Release)(Self*);

#define PARIVEX_INSPECTABLE_SLOTS(Self) \
  PARIVEX_UNKNOWN_SLOTS(Self)           \
  void* GetIids;                        \
  void* GetRuntimeClassName;            \
  void* GetTrustLevel;

// Any WinRT object, seen only through IUnknown and IInspectable.
struct Inspectable;
struct InspectableVtbl {
  PARIVEX_INSPECTABLE_SLOTS(Inspectable)
};
struct Inspectable {
  const InspectableVtbl* lpVtbl;
};

constexpr std::size_t slot(std::size_t offset) { return offset / sizeof(void*); }
static_assert(slot(offsetof(InspectableVtbl, Release)) == 2);
static_assert(slot(offsetof(InspectableVtbl, GetTrustLevel)) == 5);

// Sole ownership of one reference to a WinRT or COM object; Release when it goes.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~Ref() { Reset(); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Where a call that hands out a reference stores it; the reference held is released first.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  // Releases the reference held, if any, and takes `p` (already counted for this owner).
  void Reset(T* p = nullptr) {
    if (T* old = std::exchange(p_, p)) old->lpVtbl->Release(old);
  }
  // Another interface of the same object; E_NOINTERFACE and an empty `out` when it has none.
  template <class U>
  HRESULT As(REFIID iid, Ref<U>& out) const {
    if (p_ == nullptr) return E_POINTER;
    return p_->lpVtbl->QueryInterface(p_, iid, out.PutVoid());
  }

 private:
  T* p_ = nullptr;
};

}  // namespace abi
}  // namespace parivex::win32
