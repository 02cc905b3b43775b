// The pictures of the shared test data are binary PGM files (P5, maxval 255, no comments):
// how a test reads one. Header-only, so that the native and the Windows tests read the same
// bytes. Any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ios>
#include <string>

#include "core/base/types.h"

namespace parivex::testing {

// The picture at `path`; an empty frame when the file is unreadable or not such a PGM.
inline Frame ReadPgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  Frame frame;
  if (magic != "P5" || maxval != 255 || width <= 0 || height <= 0) return frame;
  frame.Gray.resize(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(frame.Gray.data()), static_cast<std::streamsize>(frame.Gray.size()));
  if (!in) return Frame{};
  frame.Width = width;
  frame.Height = height;
  return frame;
}

}  // namespace parivex::testing
