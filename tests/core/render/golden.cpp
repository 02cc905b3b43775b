#include "golden.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "core/render/canvas.h"
#include "core/render/png.h"

namespace parivex::testing {
namespace {

const std::filesystem::path& tablePath() {
  static const std::filesystem::path p =
      std::filesystem::path(PARIVEX_SOURCE_DIR) / "tests" / "core" / "render" / "golden_hashes.txt";
  return p;
}

std::map<std::string, std::string> readTable() {
  std::map<std::string, std::string> table;
  std::ifstream in(tablePath());
  std::string name, hash;
  while (in >> name >> hash) table[name] = hash;
  return table;
}

std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

std::uint64_t PictureHash(std::span<const std::uint8_t> premultiplied) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t b : premultiplied) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

void ExpectGolden(const std::string& name, int w, int h, std::span<const std::uint8_t> premultiplied) {
  ASSERT_EQ(premultiplied.size(), static_cast<std::size_t>(w) * h * 4) << name;
  if (const char* dir = std::getenv("PARIVEX_WRITE_PNG"); dir != nullptr && *dir != '\0') {
    Canvas c(w, h);
    std::copy(premultiplied.begin(), premultiplied.end(), c.Pixels().begin());
    auto png = EncodePng(w, h, c.StraightPixels());
    ASSERT_TRUE(png.Ok()) << png.Err().Message();
    std::filesystem::create_directories(dir);
    std::ofstream(std::filesystem::path(dir) / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  }
  const std::string actual = hex(PictureHash(premultiplied));
  if (const char* update = std::getenv("PARIVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    auto table = readTable();
    table[name] = actual;
    std::ofstream out(tablePath(), std::ios::trunc);
    for (const auto& [n, hash] : table) out << n << ' ' << hash << '\n';
    ASSERT_TRUE(out.good()) << "cannot write " << tablePath();
    return;
  }
  const auto table = readTable();
  const auto it = table.find(name);
  ASSERT_NE(it, table.end()) << "no golden hash for " << name << " in " << tablePath()
                             << " (run with PARIVEX_UPDATE_GOLDEN=1 to record " << actual << ")";
  EXPECT_EQ(it->second, actual) << name << ": the picture changed; look at it with PARIVEX_WRITE_PNG=dir and "
                                << "record it with PARIVEX_UPDATE_GOLDEN=1 if it is right";
}

}  // namespace parivex::testing
