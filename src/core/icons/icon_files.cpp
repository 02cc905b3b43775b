#include <array>

#include "core/icons/ico_file.h"
#include "core/icons/icons.h"
#include "core/render/png.h"

namespace parivex {

Result<std::vector<std::uint8_t>> TrayIconFile(TrayIcon icon) {
  std::vector<Canvas> pictures;
  for (int size : kTrayIconSizes) pictures.push_back(DrawTrayIcon(icon, size));
  return EncodeIco(pictures);
}

Result<std::vector<std::uint8_t>> ToastIconPng() {
  const Canvas picture = DrawToastIcon(kToastIconSize);
  return EncodePng(kToastIconSize, kToastIconSize, picture.StraightPixels());
}

Result<std::vector<IconFile>> IconFiles() {
  std::vector<IconFile> files;
  const std::array<std::pair<const char*, TrayIcon>, 3> tray = {{
      {"active.ico", TrayIcon::Active},
      {"alert.ico", TrayIcon::Alert},
      {"inactive.ico", TrayIcon::Inactive},
  }};
  for (const auto& [name, icon] : tray) {
    Result<std::vector<std::uint8_t>> bytes = TrayIconFile(icon);
    if (!bytes) return bytes.Err().Wrap(name);
    files.push_back({name, std::move(bytes).Value()});
  }
  Result<std::vector<std::uint8_t>> toast = ToastIconPng();
  if (!toast) return toast.Err().Wrap("toast.png");
  files.push_back({"toast.png", std::move(toast).Value()});
  return files;
}

}  // namespace parivex
