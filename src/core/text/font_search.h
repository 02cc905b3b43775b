// Finding the alert picture's font: a list of TrueType files tried in order, the first that
// loads wins. Each file is read and parsed at most once per cache (the process-wide cache by
// default) and kept, whether it loaded or failed, so that drawing a picture again reads no
// file: a font installed while the program runs is seen at its next start.
//
// FontCache is thread-safe: any thread may load through it at any time.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error.h"
#include "core/text/face.h"
#include "core/text/font_file.h"

namespace parivex {

// The fonts the alert picture looks for, in order.
inline constexpr std::array<std::string_view, 3> kAlertFontPaths = {
    "C:\\Windows\\Fonts\\segoeuib.ttf",
    "C:\\Windows\\Fonts\\arialbd.ttf",
    "C:\\Windows\\Fonts\\calibrib.ttf",
};

class FontCache {
 public:
  using Reader = std::function<Result<std::string>(const std::filesystem::path&)>;

  // `reader` reads a whole file; tests count or fake the reads through it.
  explicit FontCache(Reader reader);
  FontCache();  // reads with ReadFileBytes

  // The process-wide cache the pictures use.
  static FontCache& Shared();

  // The font file at `utf8Path` (UTF-8; a Windows path with backslashes on Windows). The
  // first call reads and parses it; later calls give the same font or the same error.
  Result<std::shared_ptr<const FontFile>> Load(std::string_view utf8Path);

 private:
  Reader reader_;
  std::mutex mutex_;
  std::map<std::string, Result<std::shared_ptr<const FontFile>>, std::less<>> loaded_;
};

// A list of font paths and the cache that loads them; the cache must outlive the search.
// Find may be called on any thread.
class FontSearch {
 public:
  // kAlertFontPaths through the shared cache.
  FontSearch();
  explicit FontSearch(std::vector<std::string> paths, FontCache& cache = FontCache::Shared());

  // The first font of the list that loads, at `sizePx` pixels; nothing when none loads, and
  // the caller keeps the face it had (the built-in face, or the last one found).
  std::optional<Face> Find(double sizePx) const;

  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::vector<std::string> paths_;
  FontCache* cache_;
};

}  // namespace parivex
