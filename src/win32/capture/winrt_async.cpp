#include "win32/capture/winrt_async.h"

#include <exception>

#include "core/base/log.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {
namespace {

// The completion handler of one operation: records how it ended and sets an event.
class CompletionHandler final : public ComObject<CompletionHandler> {
 public:
  explicit CompletionHandler(const IID& iid) : iid_(iid), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

  HANDLE Done() const { return done_.Get(); }
  INT32 Status() const { return status_.load(); }

  // Its delegate's interface, and agile: the runtime may call it from any thread.
  bool Answers(REFIID iid) const { return iid == iid_ || iid == mcabi::kIidAgileObject; }
  // Slot 3: Invoke(IAsyncOperation<T>* or IAsyncAction*, AsyncStatus).
  virtual HRESULT STDMETHODCALLTYPE Invoke(void*, INT32 status) noexcept {
    status_.store(status);
    SetEvent(done_.Get());
    return S_OK;
  }

 private:
  friend ComObject;
  ~CompletionHandler() = default;

  const IID iid_;
  std::atomic<INT32> status_{mcabi::kAsyncStarted};
  UniqueKernelHandle done_;
};

HRESULT errorCodeOf(IUnknown* operation) {
  abi::Ref<mcabi::AsyncInfo> info;
  if (FAILED(operation->QueryInterface(mcabi::kIidAsyncInfo, info.PutVoid()))) return E_FAIL;
  HRESULT code = S_OK;
  if (FAILED(info->lpVtbl->get_ErrorCode(info.Get(), &code)) || SUCCEEDED(code)) return E_FAIL;
  return code;
}

void cancel(IUnknown* operation) {
  abi::Ref<mcabi::AsyncInfo> info;
  if (SUCCEEDED(operation->QueryInterface(mcabi::kIidAsyncInfo, info.PutVoid()))) {
    info->lpVtbl->Cancel(info.Get());
  }
}

}  // namespace

std::string AsyncOutcome::Text(DWORD timeoutMs) const {
  switch (Ended) {
    case End::Completed: return "terminée";
    case End::Canceled: return "annulée";
    case End::Stopped: return "arrêtée";
    case End::TimedOut: return "pas de réponse en " + std::to_string(timeoutMs / 1000) + " s";
    case End::Failed: break;
  }
  return HresultError(Code).Message();
}

namespace detail {

AsyncOutcome awaitCompletion(IUnknown* operation, const std::function<HRESULT(IUnknown* handler)>& putCompleted,
                             const IID& handlerIid, HANDLE stop, DWORD timeoutMs) {
  AsyncOutcome outcome;
  auto* handler = new CompletionHandler(handlerIid);
  if (!handler->Done()) {
    outcome.Code = HRESULT_FROM_WIN32(GetLastError());
    handler->Release();
    return outcome;
  }
  // An operation that has already ended calls the handler before put_Completed returns.
  const HRESULT hr = putCompleted(handler);
  if (FAILED(hr)) {
    outcome.Code = hr;
    handler->Release();
    return outcome;
  }
  const HANDLE events[] = {handler->Done(), stop};
  const DWORD got = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, timeoutMs);
  if (got == WAIT_OBJECT_0) {
    switch (handler->Status()) {
      case mcabi::kAsyncCompleted:
        outcome.Ended = AsyncOutcome::End::Completed;
        break;
      case mcabi::kAsyncCanceled:
        outcome.Ended = AsyncOutcome::End::Canceled;
        break;
      default:
        outcome.Code = errorCodeOf(operation);
        break;
    }
  } else {
    outcome.Ended = got == WAIT_OBJECT_0 + 1 ? AsyncOutcome::End::Stopped : AsyncOutcome::End::TimedOut;
    // The operation keeps its own reference to the handler, which ends whenever it does.
    cancel(operation);
  }
  handler->Release();
  return outcome;
}

}  // namespace detail

void EventDelegate::Detach() {
  Handler gone;
  std::lock_guard lock(mu_);
  gone.swap(handler_);
}

bool EventDelegate::Answers(REFIID iid) const { return iid == iid_ || iid == mcabi::kIidAgileObject; }

HRESULT STDMETHODCALLTYPE EventDelegate::Invoke(void* sender, void* args) noexcept {
  try {
    std::lock_guard lock(mu_);
    if (handler_) handler_(sender, args);
  } catch (const std::exception& e) {
    Log(std::string("camera: MediaCapture event: ") + e.what());
  }
  return S_OK;
}

}  // namespace parivex::win32
