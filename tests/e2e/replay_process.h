// parivex-replay.exe (the program with a camera that plays recorded frames) as the end-to-end
// scenarios start it: on a clip, with the scenario's own folders. Lifecycle and threads: those
// of ProgramProcess.
#pragma once

#include <string>

#include "e2e/program_process.h"

namespace parivex::e2e {

inline fs::path Clip(const char* name) { return fs::path(PARIVEX_TESTDATA) / "clips" / name; }

class ReplayProcess : public ProgramProcess {
 public:
  // Starts parivex-replay.exe on `clip` (extra arguments after it) in the sandbox's folders.
  ReplayProcess(const Sandbox& sandbox, const fs::path& clip, const std::wstring& extra = L"")
      : ProgramProcess(WindowsPath(PARIVEX_REPLAY_EXE),
                       L"\"" + WindowsPath(clip) + L"\"" + (extra.empty() ? L"" : L" " + extra), &sandbox) {}
};

}  // namespace parivex::e2e
