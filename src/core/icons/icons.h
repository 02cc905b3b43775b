// The program's icons, drawn by code at every size they are shipped in: the three tray icons
// (each a complete ICO file; the active one is also the application icon) and the toast
// icon (a PNG file). Each size has its own drawing, with thicker strokes and fewer details as
// the size drops, so that the 16-pixel images still read.
//
// Pure functions: they share nothing and may be called on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/render/canvas.h"

namespace parivex {

enum class TrayIcon {
  Active,    // a blue eye on a dark navy rounded square, light-blue strokes on both sides
  Alert,     // a red eye with red strokes on both sides, on a transparent background
  Inactive,  // a dark grey eye with a grey outline, no strokes, on a transparent background
};

// The sizes of the images of each tray icon's ICO file, in the file's order.
inline constexpr int kTrayIconSizes[] = {256, 48, 32, 16};
inline constexpr int kToastIconSize = 128;

// One image of a tray icon.
Canvas DrawTrayIcon(TrayIcon icon, int size);
// The toast icon: a light-blue eye with a dark pupil on a blue rounded square.
Canvas DrawToastIcon(int size);

// The ICO file of a tray icon: 256 × 256 as PNG, 48, 32 and 16 as 32-bit bitmaps.
Result<std::vector<std::uint8_t>> TrayIconFile(TrayIcon icon);
// The toast icon as a 128 × 128 PNG with alpha.
Result<std::vector<std::uint8_t>> ToastIconPng();

// Every icon file by its file name: "active.ico", "alert.ico", "inactive.ico", "toast.png".
struct IconFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
Result<std::vector<IconFile>> IconFiles();

}  // namespace parivex
