#include "core/base/winrt_guid.h"

#include <cstdio>
#include <vector>

#include "core/base/sha1.h"

namespace parivex {
namespace {

// The namespace of the Windows Runtime's parameterised interface identifiers.
constexpr WinRtGuid kParameterizedNamespace = {0x11f47ad5, 0x7b73, 0x42c0, {0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee}};

// A GUID's bytes in network order (Data1 to Data3 big-endian), as RFC 4122 hashes them.
void appendBigEndian(std::vector<std::uint8_t>& out, const WinRtGuid& g) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(g.Data1 >> shift));
  out.push_back(static_cast<std::uint8_t>(g.Data2 >> 8));
  out.push_back(static_cast<std::uint8_t>(g.Data2));
  out.push_back(static_cast<std::uint8_t>(g.Data3 >> 8));
  out.push_back(static_cast<std::uint8_t>(g.Data3));
  out.insert(out.end(), g.Data4.begin(), g.Data4.end());
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

WinRtGuid ParameterizedIid(std::string_view signature) {
  std::vector<std::uint8_t> bytes;
  appendBigEndian(bytes, kParameterizedNamespace);
  bytes.insert(bytes.end(), signature.begin(), signature.end());
  const Sha1Digest h = Sha1(bytes);
  WinRtGuid g;
  g.Data1 = std::uint32_t{h[0]} << 24 | std::uint32_t{h[1]} << 16 | std::uint32_t{h[2]} << 8 | h[3];
  g.Data2 = static_cast<std::uint16_t>(h[4] << 8 | h[5]);
  // Version 5 in the top four bits of the time-high field, the RFC 4122 variant in clock-seq.
  g.Data3 = static_cast<std::uint16_t>(((h[6] << 8 | h[7]) & 0x0fff) | 0x5000);
  for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = h[8 + i];
  g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3f) | 0x80);
  return g;
}

std::string GuidText(const WinRtGuid& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::optional<WinRtGuid> ParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0 || n >= bytes.size()) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  WinRtGuid g;
  g.Data1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  g.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

}  // namespace parivex
