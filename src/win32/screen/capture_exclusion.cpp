#include "win32/screen/capture_exclusion.h"

#include <string>

#include "core/base/log.h"
#include "win32/base/system_error.h"

namespace parivex::win32 {

#ifdef WDA_EXCLUDEFROMCAPTURE
static_assert(kExcludeFromCapture == WDA_EXCLUDEFROMCAPTURE);
#endif

CaptureExclusion ExcludeFromCapture(HWND hwnd, unsigned build, std::string_view component) {
  const std::string who(component);
  if (build < kExcludeFromCaptureBuild) {
    Log(who + ": non exclu des captures d'écran : Windows build " + std::to_string(build) + ", l'exclusion demande la build " +
        std::to_string(kExcludeFromCaptureBuild));
    return CaptureExclusion::TooOld;
  }
  if (!SetWindowDisplayAffinity(hwnd, kExcludeFromCapture)) {
    const Error why = LastError();
    Log(who + ": exclusion des captures d'écran refusée : " + why.Message());
    return CaptureExclusion::Refused;
  }
  Log(who + ": exclu des captures d'écran");
  return CaptureExclusion::Excluded;
}

}  // namespace parivex::win32
