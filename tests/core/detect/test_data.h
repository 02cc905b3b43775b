// The photographs of the shared test data and what the detector must find on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/types.h"
#include "support/pgm.h"

namespace parivex::testing {

inline std::filesystem::path FacesDir() { return std::filesystem::path(PARIVEX_TESTDATA) / "faces"; }

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of expected_candidates.tsv or expected_faces.tsv.
struct ExpectedWindow {
  int Row = 0;
  int Column = 0;
  int Side = 0;
  double Score = 0;
  int Members = 0;  // faces only
};

// Image name -> windows in file order. The faces file writes rows, columns and sides as
// decimals ("52.000"); they are whole numbers.
inline std::map<std::string, std::vector<ExpectedWindow>> ReadExpected(const std::string& file) {
  std::map<std::string, std::vector<ExpectedWindow>> out;
  std::ifstream in(FacesDir() / file);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string image;
    double row = 0, column = 0, side = 0;
    ExpectedWindow w;
    fields >> image >> row >> column >> side >> w.Score >> w.Members;
    w.Row = static_cast<int>(row);
    w.Column = static_cast<int>(column);
    w.Side = static_cast<int>(side);
    out[image].push_back(w);
  }
  return out;
}

// Every frame of the recorded clips (320 x 240 grey, back to back), clip by clip in name order.
inline std::vector<Frame> ClipFrames() {
  std::vector<std::filesystem::path> clips;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PARIVEX_TESTDATA) / "clips")) {
    if (entry.path().extension() == ".gray") clips.push_back(entry.path());
  }
  std::sort(clips.begin(), clips.end());
  std::vector<Frame> frames;
  constexpr std::size_t kFrameBytes = 320 * 240;
  for (const auto& clip : clips) {
    const std::vector<std::uint8_t> bytes = ReadBytes(clip);
    for (std::size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
      Frame frame;
      frame.Width = 320;
      frame.Height = 240;
      frame.Gray.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
      frames.push_back(std::move(frame));
    }
  }
  return frames;
}

// The photographs' names without extension, sorted.
inline std::vector<std::string> FaceImages() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(FacesDir())) {
    if (entry.path().extension() == ".pgm") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace parivex::testing
