#include "core/icons/ico_file.h"

#include "core/render/png.h"

namespace parivex {
namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A bitmap image as icons hold it: the header counts the colour and mask planes together,
// so its height is twice the picture's; rows run bottom to top.
std::vector<std::uint8_t> bitmapImage(const Canvas& picture) {
  const int w = picture.Width(), h = picture.Height();
  const std::vector<std::uint8_t> rgba = picture.StraightPixels();
  const std::size_t maskStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  std::vector<std::uint8_t> out;
  out.reserve(40 + static_cast<std::size_t>(w) * h * 4 + maskStride * h);
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, static_cast<std::uint32_t>(w));
  put32(out, static_cast<std::uint32_t>(2 * h));
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // BI_RGB
  put32(out, static_cast<std::uint32_t>(static_cast<std::size_t>(w) * h * 4 + maskStride * h));
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: unused
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskStride, 0);
    for (int x = 0; x < w; ++x) {
      if (rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] == 0) {
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> EncodeIco(std::span<const Canvas> pictures) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const Canvas& p : pictures) {
    if (p.Width() != p.Height() || p.Width() < 1 || p.Width() > 256) {
      return Error("icon pictures must be square, 1 to 256 pixels");
    }
    if (p.Width() == 256) {
      Result<std::vector<std::uint8_t>> png = EncodePng(256, 256, p.StraightPixels());
      if (!png) return png.Err().Wrap("icon");
      images.push_back(std::move(png).Value());
    } else {
      images.push_back(bitmapImage(p));
    }
  }
  std::vector<std::uint8_t> out;
  put16(out, 0);  // reserved
  put16(out, 1);  // icon, not cursor
  put16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int size = pictures[i].Width();
    out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));  // 0 means 256
    out.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  return out;
}

Result<std::vector<IcoEntry>> ReadIcoDirectory(std::span<const std::uint8_t> file) {
  const auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(file[at] | file[at + 1] << 8);
  };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::size_t>(file[at]) | static_cast<std::size_t>(file[at + 1]) << 8 |
           static_cast<std::size_t>(file[at + 2]) << 16 | static_cast<std::size_t>(file[at + 3]) << 24;
  };
  if (file.size() < 6 || u16(0) != 0 || u16(2) != 1) return Error("not an icon file");
  const std::size_t count = u16(4);
  if (count == 0 || file.size() < 6 + 16 * count) return Error("icon file directory cut short");
  std::vector<IcoEntry> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * i;
    IcoEntry entry;
    entry.Width = file[at] == 0 ? 256 : file[at];
    entry.Height = file[at + 1] == 0 ? 256 : file[at + 1];
    entry.Size = u32(at + 8);
    entry.Offset = u32(at + 12);
    if (entry.Offset > file.size() || entry.Size > file.size() - entry.Offset || entry.Size == 0) {
      return Error("icon picture " + std::to_string(i) + " lies outside the file");
    }
    out.push_back(entry);
  }
  return out;
}

const IcoEntry& PickIcoEntry(const std::vector<IcoEntry>& entries, int size) {
  const IcoEntry* best = nullptr;
  const IcoEntry* largest = &entries.front();
  for (const IcoEntry& e : entries) {
    if (e.Width > largest->Width) largest = &e;
    if (e.Width >= size && (!best || e.Width < best->Width)) best = &e;
  }
  return best ? *best : *largest;
}

}  // namespace parivex
