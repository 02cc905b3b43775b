#include "core/base/winrt_guid.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/base/sha1.h"

namespace parivex {
namespace {

std::string hex(const Sha1Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Sha1Digest sha1Of(std::string_view text) {
  return Sha1(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// FIPS 180 examples, and lengths on each side of the 55/56/64-byte padding boundaries.
TEST(Sha1, KnownDigests) {
  EXPECT_EQ(hex(sha1Of("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1Of("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha1Of(std::string(55, 'a'))), "c1c8bbdc22796e28c0e15163d20899b65621d65a");
  EXPECT_EQ(hex(sha1Of(std::string(56, 'a'))), "c2db330f6083854c99d4b5bfb6e8f29f201be699");
  EXPECT_EQ(hex(sha1Of(std::string(64, 'a'))), "0098ba824b5c16427bd7a1122a5a442a25ec644d");
  EXPECT_EQ(hex(sha1Of(std::string(1'000'000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(WinRtGuid, TextRoundTripsAndRejectsMalformedText) {
  const WinRtGuid g = {0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
  EXPECT_EQ(GuidText(g), "{9fc2b0bb-e446-44e2-aa61-9cab8f636af2}");
  EXPECT_EQ(ParseGuid("{9FC2B0BB-E446-44E2-AA61-9CAB8F636AF2}"), g);
  EXPECT_EQ(ParseGuid("9fc2b0bb-e446-44e2-aa61-9cab8f636af2"), g);
  for (const char* bad : {"", "{9fc2b0bb-e446-44e2-aa61-9cab8f636af2", "9fc2b0bb_e446-44e2-aa61-9cab8f636af2",
                          "9fc2b0bb-e446-44e2-aa61-9cab8f636afz", "9fc2b0bbe-446-44e2-aa61-9cab8f636af2"}) {
    EXPECT_FALSE(ParseGuid(bad)) << bad;
  }
}

// The rule against an identifier the Windows SDK publishes for a specialisation outside the
// capture's own (windows.foundation.collections.h: IIterable<String>).
TEST(WinRtGuid, ParameterizedIidFollowsTheRuntimesRule) {
  EXPECT_EQ(GuidText(ParameterizedIid("pinterface({faa585ea-6214-4217-afda-7f46de5869b3};string)")),
            "{e2fcc7c1-3bfc-5a0b-b2b0-72e769d1cb7e}");
}

}  // namespace
}  // namespace parivex
