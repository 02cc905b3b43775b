// The diagnostic report with a camera whose driver never answers its activation: the report
// comes back with the camera said to be silent, and the program that made it ends without
// waiting for the stuck worker.
#include "win32/diagnostic/diagnostic_gather.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "child_process.h"

namespace parivex::win32 {
namespace {

// A look at the camera as a hung driver gives it: it never returns (the event is never set).
CameraFacts neverAnswers(int) {
  static const HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, INFINITE);
  return {};
}

// Run in a process of its own by the test below: makes the report and ends, its worker stuck.
TEST(DiagnosticGather, DISABLED_ReportWithACameraThatNeverAnswers) {
  DiagnosticSources sources;
  sources.Version = "1.6.2";
  sources.VersionFull = "1.6.2.0";
  sources.Cameras = DiagnosticSources::CameraList{{"Caméra figée", "Integrated Webcam"}, [](int index) {
                                                    if (index == 0) return neverAnswers(index);
                                                    CameraFacts facts;
                                                    facts.Index = index;
                                                    facts.Name = "Integrated Webcam";
                                                    return facts;
                                                  }};
  const auto began = std::chrono::steady_clock::now();
  const std::string report = MakeDiagnosticReport(sources);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::printf("report made in %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_NE(report.find("Caméra 0 : Caméra figée\r\nCaméra 0, modes : non lus, ne répond pas en 5 s\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Caméra 1 : Integrated Webcam\r\nCaméra 1, modes : aucun\r\n"), std::string::npos) << report;
  // A silent camera costs the report its 5 s of waiting and no more: the support script or
  // the button that asked for it gets its answer within 6 s.
  EXPECT_LT(took.count(), 6'000);
}

// The report above, in a second process: it passes, and its process ends (within the minute
// RunChildTest allows) though a worker waits in the "driver" for ever.
TEST(DiagnosticGather, AHungCameraCostsTheReportFiveSecondsAndDoesNotHoldTheProgram) {
  EXPECT_EQ(testing::RunChildTest(L"DiagnosticGather.DISABLED_ReportWithACameraThatNeverAnswers"), 0);
}

}  // namespace
}  // namespace parivex::win32
