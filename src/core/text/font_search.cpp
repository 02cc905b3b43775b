#include "core/text/font_search.h"

#include <cmath>
#include <string>

#include "core/base/files.h"

namespace parivex {

FontCache::FontCache(Reader reader) : reader_(std::move(reader)) {}

FontCache::FontCache() : FontCache([](const std::filesystem::path& p) { return ReadFileBytes(p); }) {}

FontCache& FontCache::Shared() {
  static FontCache cache;
  return cache;
}

Result<std::shared_ptr<const FontFile>> FontCache::Load(std::string_view utf8Path) {
  // The lock is held while a file is read, so two threads asking for the same new file read
  // it once; the alert picture is the only user, so nobody waits for long.
  std::lock_guard lock(mutex_);
  if (auto it = loaded_.find(utf8Path); it != loaded_.end()) return it->second;
  Result<std::shared_ptr<const FontFile>> font = [&]() -> Result<std::shared_ptr<const FontFile>> {
    Result<std::string> bytes = reader_(PathFromUtf8(utf8Path));
    if (!bytes) return bytes.Err();
    Result<std::shared_ptr<const FontFile>> parsed = FontFile::Parse(std::move(bytes).Value());
    if (!parsed) return parsed.Err().Wrap(utf8Path);
    return parsed;
  }();
  loaded_.emplace(std::string(utf8Path), font);
  return font;
}

FontSearch::FontSearch()
    : FontSearch(std::vector<std::string>(kAlertFontPaths.begin(), kAlertFontPaths.end())) {}

FontSearch::FontSearch(std::vector<std::string> paths, FontCache& cache)
    : paths_(std::move(paths)), cache_(&cache) {}

std::optional<Face> FontSearch::Find(double sizePx) const {
  if (!(sizePx > 0) || !std::isfinite(sizePx)) return std::nullopt;
  for (const std::string& path : paths_) {
    Result<std::shared_ptr<const FontFile>> font = cache_->Load(path);
    if (font) return Face::TrueType(*font, sizePx);
  }
  return std::nullopt;
}

}  // namespace parivex
