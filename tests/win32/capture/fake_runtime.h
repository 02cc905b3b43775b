// Stand-ins for the Windows Runtime objects a MediaFrameReader hands out (Wine has none), built
// on the program's own hand declarations (win32/capture/media_capture_abi.h): a reader whose
// latest frame is a reference, a video frame, a SoftwareBitmap, its locked BitmapBuffer and the
// memory reference that gives the bytes. Each object counts itself alive until its last
// reference goes, and every Close is counted, so that a test sees that the frame path lets
// every frame go.
//
// Threads: any; the counters are atomic.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <vector>

#include "win32/capture/media_capture_abi.h"

namespace parivex::win32::testing {

struct FakeWorld {
  std::atomic<int> alive{0};   // fake objects not yet released
  std::atomic<int> closes{0};  // IClosable::Close calls
};

// One fake object seen through one interface: `lpVtbl` first, as every COM object. Other
// interfaces of "the same object" are other fakes handed out by `facet`.
struct FakeObject {
  const void* lpVtbl = nullptr;
  IID own{};
  std::atomic<ULONG> refs{1};
  FakeWorld* world = nullptr;
  std::function<FakeObject*(REFIID)> facet;  // a new object for another interface, or null
  std::function<FakeObject*()> child;        // what the getter of this kind hands out
  INT32 format = 0, width = 0, height = 0;   // a bitmap's
  mcabi::BitmapPlaneDescription plane{};     // a buffer's first plane
  std::vector<BYTE>* bytes = nullptr;        // a memory reference's

  FakeObject(FakeWorld* w, const void* table, const IID& iid) : lpVtbl(table), own(iid), world(w) { ++world->alive; }
};

namespace fake {

inline HRESULT STDMETHODCALLTYPE queryInterface(FakeObject* self, REFIID iid, void** out) {
  if (iid == __uuidof(IUnknown) || iid == self->own) {
    ++self->refs;
    *out = self;
    return S_OK;
  }
  if (self->facet) {
    if (FakeObject* other = self->facet(iid)) {
      *out = other;
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
inline ULONG STDMETHODCALLTYPE addRef(FakeObject* self) { return ++self->refs; }
inline ULONG STDMETHODCALLTYPE release(FakeObject* self) {
  const ULONG left = --self->refs;
  if (left == 0) {
    --self->world->alive;
    delete self;
  }
  return left;
}

// The three IUnknown slots and the three IInspectable placeholders of a table of type T.
template <class T, class Table>
void fillUnknown(Table& t) {
  t.QueryInterface = reinterpret_cast<decltype(t.QueryInterface)>(&queryInterface);
  t.AddRef = reinterpret_cast<decltype(t.AddRef)>(&addRef);
  t.Release = reinterpret_cast<decltype(t.Release)>(&release);
}

template <class T>
FakeObject* self(T* p) {
  return reinterpret_cast<FakeObject*>(p);
}

inline const mcabi::ClosableVtbl* closableTable() {
  static const mcabi::ClosableVtbl table = [] {
    mcabi::ClosableVtbl t{};
    fillUnknown<mcabi::Closable>(t);
    t.Close = [](mcabi::Closable* c) -> HRESULT {
      ++self(c)->world->closes;
      return S_OK;
    };
    return t;
  }();
  return &table;
}

// A facet function answering IClosable (and whatever `more` answers).
inline std::function<FakeObject*(REFIID)> closable(FakeWorld* world, std::function<FakeObject*(REFIID)> more = {}) {
  return [world, more](REFIID iid) -> FakeObject* {
    if (iid == mcabi::kIidClosable) return new FakeObject(world, closableTable(), mcabi::kIidClosable);
    return more ? more(iid) : nullptr;
  };
}

}  // namespace fake

// The bytes of one frame as a SoftwareBitmap holds them.
struct FakeBitmapShape {
  INT32 format = 103;  // BitmapPixelFormat: NV12
  INT32 width = 0, height = 0;
  mcabi::BitmapPlaneDescription plane{};
  std::vector<BYTE>* bytes = nullptr;
};

inline FakeObject* MakeFakeBitmap(FakeWorld* world, const FakeBitmapShape& shape) {
  using namespace fake;
  static const mcabi::MemoryBufferByteAccessVtbl accessTable = [] {
    mcabi::MemoryBufferByteAccessVtbl t{};
    fillUnknown<mcabi::MemoryBufferByteAccess>(t);
    t.GetBuffer = [](mcabi::MemoryBufferByteAccess* a, BYTE** value, UINT32* capacity) -> HRESULT {
      *value = self(a)->bytes->data();
      *capacity = static_cast<UINT32>(self(a)->bytes->size());
      return S_OK;
    };
    return t;
  }();
  static const abi::InspectableVtbl referenceTable = [] {
    abi::InspectableVtbl t{};
    fillUnknown<abi::Inspectable>(t);
    return t;
  }();
  static const mcabi::MemoryBufferVtbl memoryTable = [] {
    mcabi::MemoryBufferVtbl t{};
    fillUnknown<mcabi::MemoryBuffer>(t);
    t.CreateReference = [](mcabi::MemoryBuffer* m, abi::Inspectable** out) -> HRESULT {
      FakeObject* me = self(m);
      auto* reference = new FakeObject(me->world, &referenceTable, mcabi::ToIid(winrt_ids::kMemoryBufferReference));
      reference->bytes = me->bytes;
      std::vector<BYTE>* bytes = me->bytes;
      FakeWorld* owner = me->world;
      reference->facet = closable(owner, [owner, bytes](REFIID iid) -> FakeObject* {
        if (iid != mcabi::kIidMemoryBufferByteAccess) return nullptr;
        auto* access = new FakeObject(owner, &accessTable, mcabi::kIidMemoryBufferByteAccess);
        access->bytes = bytes;
        return access;
      });
      *out = reinterpret_cast<abi::Inspectable*>(reference);
      return S_OK;
    };
    return t;
  }();
  static const mcabi::BitmapBufferVtbl bufferTable = [] {
    mcabi::BitmapBufferVtbl t{};
    fillUnknown<mcabi::BitmapBuffer>(t);
    t.GetPlaneCount = [](mcabi::BitmapBuffer*, INT32* count) -> HRESULT {
      *count = 1;
      return S_OK;
    };
    t.GetPlaneDescription = [](mcabi::BitmapBuffer* b, INT32 index, mcabi::BitmapPlaneDescription* value) -> HRESULT {
      if (index != 0) return E_INVALIDARG;
      *value = self(b)->plane;
      return S_OK;
    };
    return t;
  }();
  static const mcabi::SoftwareBitmapVtbl bitmapTable = [] {
    mcabi::SoftwareBitmapVtbl t{};
    fillUnknown<mcabi::SoftwareBitmap>(t);
    t.get_BitmapPixelFormat = [](mcabi::SoftwareBitmap* b, INT32* v) -> HRESULT {
      *v = self(b)->format;
      return S_OK;
    };
    t.get_PixelWidth = [](mcabi::SoftwareBitmap* b, INT32* v) -> HRESULT {
      *v = self(b)->width;
      return S_OK;
    };
    t.get_PixelHeight = [](mcabi::SoftwareBitmap* b, INT32* v) -> HRESULT {
      *v = self(b)->height;
      return S_OK;
    };
    t.LockBuffer = [](mcabi::SoftwareBitmap* b, INT32 mode, mcabi::BitmapBuffer** out) -> HRESULT {
      if (mode != mcabi::kBufferRead) return E_INVALIDARG;
      *out = reinterpret_cast<mcabi::BitmapBuffer*>(self(b)->child());
      return S_OK;
    };
    return t;
  }();

  auto* bitmap = new FakeObject(world, &bitmapTable, IID{});
  bitmap->format = shape.format;
  bitmap->width = shape.width;
  bitmap->height = shape.height;
  bitmap->facet = closable(world);
  bitmap->child = [world, shape]() {
    auto* buffer = new FakeObject(world, &bufferTable, IID{});
    buffer->plane = shape.plane;
    buffer->bytes = shape.bytes;
    std::vector<BYTE>* bytes = shape.bytes;
    buffer->facet = closable(world, [world, bytes](REFIID iid) -> FakeObject* {
      if (iid != mcabi::kIidMemoryBuffer) return nullptr;
      auto* memory = new FakeObject(world, &memoryTable, mcabi::kIidMemoryBuffer);
      memory->bytes = bytes;
      return memory;
    });
    return buffer;
  };
  return bitmap;
}

// A MediaFrameReader whose latest frame carries a bitmap of `shape` (or nothing when `shape` is
// null), a new reference at every TryAcquireLatestFrame.
inline FakeObject* MakeFakeReader(FakeWorld* world, std::function<const FakeBitmapShape*()> shape) {
  using namespace fake;
  static const mcabi::VideoMediaFrameVtbl videoTable = [] {
    mcabi::VideoMediaFrameVtbl t{};
    fillUnknown<mcabi::VideoMediaFrame>(t);
    t.get_SoftwareBitmap = [](mcabi::VideoMediaFrame* v, mcabi::SoftwareBitmap** out) -> HRESULT {
      *out = reinterpret_cast<mcabi::SoftwareBitmap*>(self(v)->child());
      return S_OK;
    };
    return t;
  }();
  static const mcabi::MediaFrameReferenceVtbl referenceTable = [] {
    mcabi::MediaFrameReferenceVtbl t{};
    fillUnknown<mcabi::MediaFrameReference>(t);
    t.get_VideoMediaFrame = [](mcabi::MediaFrameReference* r, mcabi::VideoMediaFrame** out) -> HRESULT {
      *out = reinterpret_cast<mcabi::VideoMediaFrame*>(self(r)->child());
      return S_OK;
    };
    return t;
  }();
  static const mcabi::MediaFrameReaderVtbl readerTable = [] {
    mcabi::MediaFrameReaderVtbl t{};
    fillUnknown<mcabi::MediaFrameReader>(t);
    t.TryAcquireLatestFrame = [](mcabi::MediaFrameReader* r, mcabi::MediaFrameReference** out) -> HRESULT {
      *out = reinterpret_cast<mcabi::MediaFrameReference*>(self(r)->child());
      return S_OK;
    };
    return t;
  }();
  auto* reader = new FakeObject(world, &readerTable, IID{});
  reader->child = [world, shape]() -> FakeObject* {
    const FakeBitmapShape* now = shape();
    if (now == nullptr) return nullptr;
    auto* reference = new FakeObject(world, &referenceTable, IID{});
    reference->facet = closable(world);
    const FakeBitmapShape copy = *now;
    reference->child = [world, copy]() {
      auto* video = new FakeObject(world, &videoTable, IID{});
      video->child = [world, copy]() { return MakeFakeBitmap(world, copy); };
      return video;
    };
    return reference;
  };
  return reader;
}

}  // namespace parivex::win32::testing
