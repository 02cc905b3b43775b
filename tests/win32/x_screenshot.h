// Screenshots of the X screen that Wine draws on, as a user would see it: taken with xwd
// outside Wine, because reading the screen through GDI gives Wine's own copy of the windows,
// without the layered ones blended in.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace parivex::win32::testing {

class XScreenshot {
 public:
  // The whole X screen now; a copy goes to `png` (a Unix path) for a person to look at.
  // Empty when the tools failed.
  static XScreenshot Take(const std::string& png) {
    const std::string ppm = png + ".ppm";
    const std::string script = "xwd -root -silent > '" + png + ".xwd' && convert 'xwd:" + png + ".xwd' 'ppm:" + ppm +
                               "' && convert 'xwd:" + png + ".xwd' '" + png + "'; rm -f '" + png + ".xwd'";
    XScreenshot shot;
    if (!runUnix({"/bin/sh", "-c", script})) return shot;
    shot.readPpm("Z:" + ppm);
    std::remove(("Z:" + ppm).c_str());
    return shot;
  }

  bool Empty() const { return rgb_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // R, G, B at (x, y) of the X screen (Wine's virtual screen starts at its top-left corner).
  std::array<int, 3> At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }

 private:
  // Runs a Unix program and waits for it to end. A Unix program started through CreateProcess
  // is not waitable (its handle is signalled at once), so this goes through the loader's own
  // call, the one Wine's start.exe uses for /unix.
  static bool runUnix(std::vector<std::string> args) {
    using Spawn = LONG(__cdecl*)(char* const argv[], int wait);
    const auto spawn = reinterpret_cast<Spawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    if (spawn == nullptr) return false;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return spawn(argv.data(), 1) >= 0;
  }

  void readPpm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Header fields separated by blanks, with "#" comments (convert names the xwd dump there).
    auto field = [&in]() -> std::string {
      std::string word;
      while (in >> word && word[0] == '#') in.ignore(1 << 20, '\n');
      return word;
    };
    const std::string magic = field();
    width_ = std::atoi(field().c_str());
    height_ = std::atoi(field().c_str());
    const int maxValue = std::atoi(field().c_str());
    in.get();
    if (magic != "P6" || maxValue != 255 || width_ <= 0 || height_ <= 0) return;
    rgb_.resize(static_cast<std::size_t>(width_) * height_ * 3);
    in.read(reinterpret_cast<char*>(rgb_.data()), static_cast<std::streamsize>(rgb_.size()));
    if (!in) rgb_.clear();
  }

  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace parivex::win32::testing
