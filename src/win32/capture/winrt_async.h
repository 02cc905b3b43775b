// Waiting for the Windows Runtime's asynchronous operations, and receiving its events, on a
// thread of the program's own, with nothing polled.
//
// An operation (IAsyncOperation<T>, IAsyncAction) tells its end to a completion handler: here
// an object of ours that sets a kernel event, which the waiting thread waits for beside its
// stop event and a time limit. An event source calls a delegate: here an object that forwards
// to a function until it is detached. Both answer IAgileObject, so the runtime calls them on
// its own threads directly, and both are reference counted: the runtime may keep one after the
// program has let it go, and a delegate detached from its function then does nothing.
//
// Threads: AwaitAsync blocks the calling thread (a capture thread, never a window's); the
// handlers' Invoke runs on the runtime's threads; Detach on any thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "core/base/error.h"
#include "win32/base/com_object.h"
#include "win32/base/unique_handle.h"
#include "win32/capture/media_capture_abi.h"

namespace parivex::win32 {

struct AsyncOutcome {
  enum class End { Completed, Failed, Canceled, Stopped, TimedOut };
  End Ended = End::Failed;
  HRESULT Code = S_OK;  // the operation's error code, or the failure to wait for it
  bool Ok() const { return Ended == End::Completed; }
  // "0x80070005 (Accès refusé.)", "annulée", "arrêtée", "pas de réponse en 10 s".
  std::string Text(DWORD timeoutMs) const;
};

// Waits for `operation` (an IAsyncOperation<T> or IAsyncAction: both take their completion
// handler in slot 6) to end, `stop` to be set, or `timeoutMs` to pass; a stop or a time limit
// cancels the operation. `handlerIid` is the handler interface the operation takes
// (AsyncOperationCompletedHandler<T> or AsyncActionCompletedHandler). On Completed, the
// caller reads the operation's results.
template <class Operation>
AsyncOutcome AwaitAsync(Operation* operation, const IID& handlerIid, HANDLE stop, DWORD timeoutMs);

// A delegate of the Windows Runtime whose Invoke takes a sender and an argument object
// (TypedEventHandler<S, A>, MediaCaptureFailedEventHandler), forwarding them to a function.
class EventDelegate final : public ComObject<EventDelegate> {
 public:
  using Handler = std::function<void(void* sender, void* args)>;
  // Reference count 1, owned by the caller.
  EventDelegate(const IID& iid, Handler handler) : iid_(iid), handler_(std::move(handler)) {}

  // From then on Invoke does nothing; returns once no call of the function is under way.
  void Detach();

  // Its delegate's interface, and agile: the runtime may call it from any thread.
  bool Answers(REFIID iid) const;
  // Slot 3, as every Windows Runtime delegate's.
  virtual HRESULT STDMETHODCALLTYPE Invoke(void* sender, void* args) noexcept;

 private:
  friend ComObject;
  ~EventDelegate() = default;

  const IID iid_;
  std::mutex mu_;    // held while the function runs, so that Detach waits for it
  Handler handler_;  // guarded by mu_; empty once detached
};

namespace detail {
AsyncOutcome awaitCompletion(IUnknown* operation, const std::function<HRESULT(IUnknown* handler)>& putCompleted,
                             const IID& handlerIid, HANDLE stop, DWORD timeoutMs);
}

template <class Operation>
AsyncOutcome AwaitAsync(Operation* operation, const IID& handlerIid, HANDLE stop, DWORD timeoutMs) {
  // The runtime's objects are COM objects: their first slots are IUnknown's.
  return detail::awaitCompletion(
      reinterpret_cast<IUnknown*>(operation),
      [operation](IUnknown* handler) { return operation->lpVtbl->put_Completed(operation, handler); }, handlerIid,
      stop, timeoutMs);
}

}  // namespace parivex::win32
