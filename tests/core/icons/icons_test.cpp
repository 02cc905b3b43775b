#include "core/icons/icons.h"
#include "core/icons/ico_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace parivex {
namespace {

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}

// A decoded image, straight RGBA, top row first.
struct Image {
  int size = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> andMask;  // bitmaps only: 1 bit per pixel, rows top first

  Rgba8 At(int x, int y) const {
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  Rgba8 AtFraction(double fx, double fy) const {
    return At(static_cast<int>(fx * size), static_cast<int>(fy * size));
  }
};

Image decodePng(const std::uint8_t* data, std::size_t length) {
  int w = 0, h = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, static_cast<int>(length), &w, &h, &channels, 4), stbi_image_free);
  EXPECT_TRUE(pixels) << stbi_failure_reason();
  EXPECT_EQ(w, h);
  EXPECT_EQ(channels, 4);  // the file itself carries alpha
  Image image;
  if (!pixels || w != h) return image;
  image.size = w;
  image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
  return image;
}

// Reads an ICO file the way Windows does, checking its structure on the way.
std::vector<Image> readIco(const std::vector<std::uint8_t>& file) {
  std::vector<Image> images;
  EXPECT_EQ(le16(file, 0), 0u);
  EXPECT_EQ(le16(file, 2), 1u);  // icon
  const std::uint32_t count = le16(file, 4);
  EXPECT_EQ(count, 4u);
  std::size_t expectedOffset = 6 + 16 * count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t e = 6 + 16 * i;
    const int size = file.at(e) == 0 ? 256 : file.at(e);
    EXPECT_EQ(file.at(e + 1), file.at(e)) << "square";
    EXPECT_EQ(le16(file, e + 4), 1u) << "planes";
    EXPECT_EQ(le16(file, e + 6), 32u) << "bits per pixel";
    const std::uint32_t length = le32(file, e + 8), offset = le32(file, e + 12);
    EXPECT_EQ(offset, expectedOffset) << "images follow each other";
    EXPECT_LE(static_cast<std::size_t>(offset) + length, file.size());
    if (static_cast<std::size_t>(offset) + length > file.size()) return images;
    expectedOffset = offset + length;
    const std::uint8_t* data = file.data() + offset;
    static const std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = length >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
    EXPECT_EQ(png, size == 256) << size;
    if (png) {
      Image image = decodePng(data, length);
      EXPECT_EQ(image.size, 256);
      images.push_back(std::move(image));
      continue;
    }
    const std::vector<std::uint8_t> dib(data, data + length);
    EXPECT_EQ(le32(dib, 0), 40u);
    EXPECT_EQ(le32(dib, 4), static_cast<std::uint32_t>(size));
    EXPECT_EQ(le32(dib, 8), static_cast<std::uint32_t>(2 * size)) << "colour and mask";
    EXPECT_EQ(le16(dib, 14), 32u);
    EXPECT_EQ(le32(dib, 16), 0u) << "BI_RGB";
    const std::size_t maskStride = (static_cast<std::size_t>(size) + 31) / 32 * 4;
    EXPECT_EQ(length, 40 + static_cast<std::size_t>(size) * size * 4 + maskStride * size);
    if (length != 40 + static_cast<std::size_t>(size) * size * 4 + maskStride * size) continue;
    Image image;
    image.size = size;
    image.rgba.resize(static_cast<std::size_t>(size) * size * 4);
    image.andMask.resize(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
      const std::uint8_t* row = data + 40 + static_cast<std::size_t>(size - 1 - y) * size * 4;
      const std::uint8_t* mask = data + 40 + static_cast<std::size_t>(size) * size * 4 +
                                 static_cast<std::size_t>(size - 1 - y) * maskStride;
      for (int x = 0; x < size; ++x) {
        std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        p[0] = row[4 * x + 2], p[1] = row[4 * x + 1], p[2] = row[4 * x], p[3] = row[4 * x + 3];
        image.andMask[static_cast<std::size_t>(y) * size + x] = (mask[x / 8] >> (7 - x % 8)) & 1;
      }
    }
    images.push_back(std::move(image));
  }
  EXPECT_EQ(expectedOffset, file.size()) << "nothing after the last image";
  return images;
}

int opaquePixels(const Image& image) {
  int n = 0;
  for (std::size_t i = 3; i < image.rgba.size(); i += 4) n += image.rgba[i] == 255;
  return n;
}

bool reddish(Rgba8 c) { return c.A == 255 && c.R > 2 * c.G && c.R > 2 * c.B; }
bool bluish(Rgba8 c) { return c.A == 255 && c.B > c.R + 40; }
bool greyish(Rgba8 c) { return c.A == 255 && c.R == c.G && c.G == c.B; }

struct IconCase {
  TrayIcon icon;
  const char* name;
};

class TrayIconFileTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(TrayIconFileTest, HoldsFourImagesOfTheShippedSizesThatLookTheirPart) {
  Result<std::vector<std::uint8_t>> file = TrayIconFile(GetParam().icon);
  ASSERT_TRUE(file.Ok()) << file.Err().Message();
  const std::vector<Image> images = readIco(*file);
  ASSERT_EQ(images.size(), 4u);
  const int sizes[] = {256, 48, 32, 16};
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Image& image = images[i];
    SCOPED_TRACE(std::string(GetParam().name) + " at " + std::to_string(sizes[i]));
    ASSERT_EQ(image.size, sizes[i]);
    EXPECT_GT(opaquePixels(image), image.size * image.size / 10);
    // The middle of the eye (iris or pupil) and, above it, what surrounds the eye.
    const Rgba8 middle = image.AtFraction(0.5, 0.5);
    const Rgba8 aboveEye = image.AtFraction(0.5, 0.12);
    const Rgba8 corner = image.At(0, 0);
    switch (GetParam().icon) {
      case TrayIcon::Active:
        EXPECT_TRUE(bluish(middle));
        EXPECT_EQ(aboveEye, (Rgba8{14, 27, 58, 255})) << "the navy square";
        EXPECT_LT(corner.A, 255) << "rounded corners";
        break;
      case TrayIcon::Alert:
        EXPECT_TRUE(reddish(image.AtFraction(0.5 - 0.2, 0.5))) << "the eye beside the iris";
        EXPECT_EQ(aboveEye.A, 0);
        EXPECT_EQ(corner.A, 0);
        break;
      case TrayIcon::Inactive:
        EXPECT_TRUE(greyish(middle));
        EXPECT_EQ(aboveEye.A, 0);
        EXPECT_EQ(corner.A, 0);
        break;
    }
    // Bitmaps: the AND mask marks exactly the fully transparent pixels.
    if (!image.andMask.empty()) {
      for (int p = 0; p < image.size * image.size; ++p) {
        ASSERT_EQ(image.andMask[p], image.rgba[4 * p + 3] == 0 ? 1 : 0) << "pixel " << p;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Icons, TrayIconFileTest,
                         ::testing::Values(IconCase{TrayIcon::Active, "active"},
                                           IconCase{TrayIcon::Alert, "alert"},
                                           IconCase{TrayIcon::Inactive, "inactive"}),
                         [](const ::testing::TestParamInfo<IconCase>& p) { return std::string(p.param.name); });

TEST(ToastIconTest, IsA128PixelPngOfAnEyeOnABlueRoundedSquare) {
  Result<std::vector<std::uint8_t>> png = ToastIconPng();
  ASSERT_TRUE(png.Ok()) << png.Err().Message();
  const Image image = decodePng(png->data(), png->size());
  ASSERT_EQ(image.size, 128);
  EXPECT_EQ(image.At(0, 0).A, 0) << "rounded corners on transparency";
  EXPECT_TRUE(bluish(image.AtFraction(0.5, 0.1))) << "the square";
  const Rgba8 pupil = image.AtFraction(0.5, 0.5);
  EXPECT_EQ(pupil.A, 255);
  EXPECT_LT(pupil.R + pupil.G + pupil.B, 200) << "a dark pupil";
  const Rgba8 eye = image.AtFraction(0.5 - 0.25, 0.5);
  EXPECT_GT(eye.R + eye.G + eye.B, 3 * 180) << "a light eye";
}

TEST(IconFilesTest, NamesEveryFileTheProgramShips) {
  Result<std::vector<IconFile>> files = IconFiles();
  ASSERT_TRUE(files.Ok()) << files.Err().Message();
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ((*files)[0].name, "active.ico");
  EXPECT_EQ((*files)[1].name, "alert.ico");
  EXPECT_EQ((*files)[2].name, "inactive.ico");
  EXPECT_EQ((*files)[3].name, "toast.png");
  EXPECT_EQ((*files)[0].bytes, *TrayIconFile(TrayIcon::Active));
  EXPECT_EQ((*files)[3].bytes, *ToastIconPng());
  EXPECT_NE((*files)[1].bytes, (*files)[2].bytes);
}

}  // namespace
}  // namespace parivex

namespace parivex {
namespace {

TEST(IcoDirectoryTest, ReadsTheShippedFileAndPicksTheSizeToShow) {
  Result<std::vector<std::uint8_t>> file = TrayIconFile(TrayIcon::Active);
  ASSERT_TRUE(file.Ok());
  Result<std::vector<IcoEntry>> entries = ReadIcoDirectory(*file);
  ASSERT_TRUE(entries.Ok()) << entries.Err().Message();
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].Width, 256);
  const std::pair<int, int> picks[] = {{16, 16}, {20, 32}, {24, 32}, {32, 32}, {40, 48}, {64, 256}, {300, 256}};
  for (const auto& [size, want] : picks) EXPECT_EQ(PickIcoEntry(*entries, size).Width, want) << size;
}

TEST(IcoDirectoryTest, RefusesWhatIsNotAnIconOrPointsOutside) {
  Result<std::vector<std::uint8_t>> file = TrayIconFile(TrayIcon::Alert);
  ASSERT_TRUE(file.Ok());
  std::vector<std::uint8_t> cut(file->begin(), file->begin() + 40);
  std::vector<std::uint8_t> farOffset = *file;
  farOffset[6 + 12 + 3] = 0x7F;  // the first picture's offset, past the end
  const std::vector<std::uint8_t> cases[] = {{}, {0, 0, 2, 0, 1, 0}, {0, 0, 1, 0, 0, 0}, cut, farOffset};
  for (const auto& bytes : cases) EXPECT_FALSE(ReadIcoDirectory(bytes).Ok()) << bytes.size();
}

}  // namespace
}  // namespace parivex

namespace parivex {
namespace {

// The program's resources carry the active icon as a file (the Windows resource compiler reads
// files, not code): it must be the very bytes the code draws today.
TEST(ApplicationIconTest, ResourceFileIsTheActiveTrayIcon) {
  std::ifstream in(PARIVEX_SOURCE_DIR "/src/app/resources/parivex.ico", std::ios::binary);
  ASSERT_TRUE(in) << "src/app/resources/parivex.ico is missing";
  const std::vector<std::uint8_t> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<std::vector<std::uint8_t>> drawn = TrayIconFile(TrayIcon::Active);
  ASSERT_TRUE(drawn.Ok());
  EXPECT_TRUE(kept == *drawn) << "the icon's drawing changed: write it again with "
                                 "`parivex-render icons -o DIR` and copy DIR/active.ico there";
}

}  // namespace
}  // namespace parivex
