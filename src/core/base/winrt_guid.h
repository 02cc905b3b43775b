// The identifiers of the Windows Runtime's interfaces, as plain values the core can compute
// and compare.
//
// A parameterised interface (IAsyncOperation<MediaFrameReader>, TypedEventHandler<…>) has no
// identifier written anywhere in the system's metadata: each specialisation's is derived from
// its type signature, by the rule every Windows Runtime language projection follows — a
// name-based (version 5, SHA-1) UUID over the namespace 11f47ad5-7b73-42c0-abae-878b1e16adee
// and the signature's UTF-8 bytes, e.g.
//   pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};rc(Windows.Media.Capture.Frames.MediaFrameReader;{e4c94395-2028-48ed-90b0-d1c1b162e24c}))
// A hand declaration that writes such an identifier down is checked against the derivation.
//
// Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parivex {

// The layout of Windows' GUID, field for field, so that the Windows layer turns one into an
// IID without reordering bytes.
struct WinRtGuid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};
  friend constexpr bool operator==(const WinRtGuid&, const WinRtGuid&) = default;
};

// The identifier of the parameterised interface whose type signature is `signature`.
WinRtGuid ParameterizedIid(std::string_view signature);

// "{9fc2b0bb-e446-44e2-aa61-9cab8f636af2}": lower case, in braces, as signatures write it.
std::string GuidText(const WinRtGuid& guid);

// The inverse of GuidText, braces optional, either case; none for anything else.
std::optional<WinRtGuid> ParseGuid(std::string_view text);

}  // namespace parivex
