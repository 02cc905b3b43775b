// The program's entry. The watch, the windows and the tray are being built; until they are
// wired here, the program says so plainly instead of pretending to guard the screen.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr,
              L"Parivex n\u2019est pas encore complet : la surveillance, les fen\u00eatres "
              L"et l\u2019ic\u00f4ne de notification arrivent dans les prochaines versions.",
              L"Parivex", MB_OK | MB_ICONINFORMATION);
  return 0;
}
