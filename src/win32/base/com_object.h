// ComObject: the IUnknown every COM object the program hands to Windows implements (a source
// reader's callback, a Windows Runtime delegate): an atomic reference count, deletion at the
// last Release, and QueryInterface answering IUnknown, the interface implemented and whatever
// more the object says it answers to.
//
// `Self` is the class that derives from it (it deletes itself as that class, and its destructor
// may stay private with ComObject a friend); `Interface` is the one interface it implements,
// IUnknown itself for a runtime delegate whose interface is known only at run time. A `Self`
// that answers to more interfaces (the delegate's own IID, IAgileObject) declares
// `bool Answers(REFIID iid) const`, which hides the one here. ComObject adds no virtual function
// of its own: the interface's slots are the object's first, in their order, and a delegate's
// Invoke stays the fourth.
//
// Lifecycle: made with a count of 1, owned by its maker; deleted by the last Release.
// Threads: AddRef, Release and QueryInterface from any thread.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace parivex::win32 {

template <class Self, class Interface = IUnknown>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface) || static_cast<const Self*>(this)->Answers(iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete static_cast<Self*>(this);
    return left;
  }

  // No interface but IUnknown and Interface; a Self answering to more hides this.
  bool Answers(REFIID) const { return false; }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace parivex::win32
