// Waiting for the Windows Runtime's asynchronous operations and receiving its events, against a
// stand-in operation (Wine has none of the classes the capture awaits): the end as the
// completion handler tells it, on another thread or before put_Completed returns; the error
// code of a failed one; a stop or a time limit cancelling it; and the delegates' interfaces.
#include "win32/capture/winrt_async.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fake_runtime.h"

namespace parivex::win32 {
namespace {

using testing::FakeObject;
using testing::FakeWorld;

constexpr IID kHandlerIid = mcabi::ToIid(winrt_ids::kCompletedHandlerOfReader.Iid);
constexpr IID kOtherIid = mcabi::ToIid(winrt_ids::kCompletedHandlerOfGroups.Iid);

// The slots of any completion handler: IUnknown's, then Invoke(operation, status).
struct HandlerVtbl {
  void* QueryInterface;
  void* AddRef;
  ULONG(STDMETHODCALLTYPE* Release)(IUnknown*);
  HRESULT(STDMETHODCALLTYPE* Invoke)(IUnknown*, void* operation, INT32 status);
};

// An IAsyncOperation<T> that ends when the test says, with IAsyncInfo's ErrorCode and Cancel.
struct FakeOperation {
  FakeWorld world;
  FakeObject* object = nullptr;
  std::atomic<IUnknown*> handler{nullptr};
  std::atomic<int> cancels{0};
  HRESULT errorCode = S_OK;
  std::optional<INT32> endAtOnce;  // ends inside put_Completed with this status

  FakeOperation() {
    static const mcabi::AsyncOperationVtbl table = [] {
      mcabi::AsyncOperationVtbl t{};
      testing::fake::fillUnknown<mcabi::AsyncOperation>(t);
      t.put_Completed = [](mcabi::AsyncOperation* op, IUnknown* h) -> HRESULT {
        FakeOperation* me = owner(op);
        h->AddRef();
        me->handler = h;
        if (me->endAtOnce) me->End(*me->endAtOnce);
        return S_OK;
      };
      return t;
    }();
    static const mcabi::AsyncInfoVtbl infoTable = [] {
      mcabi::AsyncInfoVtbl t{};
      testing::fake::fillUnknown<mcabi::AsyncInfo>(t);
      t.get_ErrorCode = [](mcabi::AsyncInfo* info, HRESULT* code) -> HRESULT {
        *code = owner(info)->errorCode;
        return S_OK;
      };
      t.Cancel = [](mcabi::AsyncInfo* info) -> HRESULT {
        ++owner(info)->cancels;
        return S_OK;
      };
      return t;
    }();
    object = new FakeObject(&world, &table, IID{});
    object->child = [this]() { return reinterpret_cast<FakeObject*>(this); };  // the way back to the test's object
    object->facet = [this](REFIID iid) -> FakeObject* {
      if (iid != mcabi::kIidAsyncInfo) return nullptr;
      auto* info = new FakeObject(&world, &infoTable, mcabi::kIidAsyncInfo);
      info->child = object->child;
      return info;
    };
  }
  ~FakeOperation() {
    if (IUnknown* h = handler.exchange(nullptr)) h->Release();
    testing::fake::release(object);
    EXPECT_EQ(world.alive.load(), 0) << "a reference to the operation was kept";
  }

  template <class T>
  static FakeOperation* owner(T* p) {
    return reinterpret_cast<FakeOperation*>(reinterpret_cast<FakeObject*>(p)->child());
  }

  void End(INT32 status) {
    IUnknown* h = handler.load();
    (*reinterpret_cast<HandlerVtbl**>(h))->Invoke(h, object, status);
  }

  mcabi::AsyncOperation* Get() { return reinterpret_cast<mcabi::AsyncOperation*>(object); }
};

struct Event {
  UniqueKernelHandle h{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST(WinRtAsync, TheEndIsTheOneTheHandlerIsTold) {
  {  // later, from the runtime's thread
    FakeOperation op;
    Event stop;
    std::thread runtime([&] {
      while (op.handler.load() == nullptr) std::this_thread::yield();
      op.End(mcabi::kAsyncCompleted);
    });
    const AsyncOutcome outcome = AwaitAsync(op.Get(), kHandlerIid, stop.h.Get(), 30'000);
    runtime.join();
    EXPECT_TRUE(outcome.Ok());
    EXPECT_EQ(op.cancels.load(), 0);
  }
  {  // already ended: the handler is called before put_Completed returns
    FakeOperation op;
    op.endAtOnce = mcabi::kAsyncCompleted;
    EXPECT_TRUE(AwaitAsync(op.Get(), kHandlerIid, nullptr, 30'000).Ok());
  }
  {  // failed: the operation's own error code
    FakeOperation op;
    op.endAtOnce = mcabi::kAsyncError;
    op.errorCode = E_ACCESSDENIED;
    const AsyncOutcome outcome = AwaitAsync(op.Get(), kHandlerIid, nullptr, 30'000);
    EXPECT_EQ(outcome.Ended, AsyncOutcome::End::Failed);
    EXPECT_EQ(outcome.Code, E_ACCESSDENIED);
  }
  {  // cancelled by someone else
    FakeOperation op;
    op.endAtOnce = mcabi::kAsyncCanceled;
    EXPECT_EQ(AwaitAsync(op.Get(), kHandlerIid, nullptr, 30'000).Ended, AsyncOutcome::End::Canceled);
  }
}

TEST(WinRtAsync, AStopOrTheTimeLimitCancelsTheOperation) {
  {
    FakeOperation op;
    Event stop;
    SetEvent(stop.h.Get());
    EXPECT_EQ(AwaitAsync(op.Get(), kHandlerIid, stop.h.Get(), 30'000).Ended, AsyncOutcome::End::Stopped);
    EXPECT_EQ(op.cancels.load(), 1);
    // The operation may still end afterwards: its handler is still there and does no harm.
    op.End(mcabi::kAsyncCanceled);
  }
  {
    FakeOperation op;
    const AsyncOutcome outcome = AwaitAsync(op.Get(), kHandlerIid, nullptr, 50);
    EXPECT_EQ(outcome.Ended, AsyncOutcome::End::TimedOut);
    EXPECT_EQ(outcome.Text(10'000), "pas de réponse en 10 s");
    EXPECT_EQ(op.cancels.load(), 1);
  }
}

// The runtime asks a handler for its interface and for IAgileObject before calling it from any
// thread; anything else is refused.
TEST(WinRtAsync, HandlersAnswerTheirInterfaceAndAgility) {
  FakeOperation op;
  op.endAtOnce = mcabi::kAsyncCompleted;
  ASSERT_TRUE(AwaitAsync(op.Get(), kHandlerIid, nullptr, 30'000).Ok());
  IUnknown* handler = op.handler.load();
  for (const IID& iid : {kHandlerIid, mcabi::kIidAgileObject, IID(__uuidof(IUnknown))}) {
    void* out = nullptr;
    EXPECT_EQ(handler->QueryInterface(iid, &out), S_OK);
    ASSERT_NE(out, nullptr);
    static_cast<IUnknown*>(out)->Release();
  }
  void* out = nullptr;
  EXPECT_EQ(handler->QueryInterface(kOtherIid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);

  std::atomic<int> calls{0};
  void* seenSender = nullptr;
  auto* delegate = new EventDelegate(mcabi::kIidFrameArrivedHandler, [&](void* sender, void*) {
    seenSender = sender;
    ++calls;
  });
  EXPECT_EQ(delegate->QueryInterface(mcabi::kIidFrameArrivedHandler, &out), S_OK);
  static_cast<IUnknown*>(out)->Release();
  EXPECT_EQ(delegate->QueryInterface(mcabi::kIidMediaCaptureFailedEventHandler, &out), E_NOINTERFACE);
  // Called as the runtime calls a delegate: through slot 3 of its table.
  struct DelegateVtbl {
    void* iunknown[3];
    HRESULT(STDMETHODCALLTYPE* Invoke)(IUnknown*, void* sender, void* args);
  };
  int sender = 0;
  (*reinterpret_cast<DelegateVtbl**>(delegate))->Invoke(delegate, &sender, nullptr);
  EXPECT_EQ(seenSender, &sender);
  // Detached: the runtime may still call a delegate it holds, and nothing happens.
  delegate->Detach();
  delegate->Invoke(&sender, nullptr);
  EXPECT_EQ(calls.load(), 1);
  delegate->Release();
}

}  // namespace
}  // namespace parivex::win32
