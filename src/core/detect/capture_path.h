// Which capture interface a camera goes through, decided at each start.
//
// A camera must be read beside a video call, never in its way: a call started after Parivex
// must get the camera, and Parivex must go on reading while the call has it. How depends on
// the build of Windows:
//   - from build 26100 (Windows 11 24H2), Media Foundation opens the camera as one of the frame
//     server's sharing instances (MF_DEVSOURCE_ATTRIBUTE_FRAMESERVER_SHARE_MODES), which that
//     build is the first to honour;
//   - from build 14393 (Windows 10 1607) up to it, Windows.Media.Capture.MediaCapture in its
//     SharedReadOnly mode with a MediaFrameReader is the documented second reader, tried first;
//   - when MediaCapture is missing or fails (older Windows, N editions, Wine), Media Foundation
//     as on 24H2, which on those builds opens the camera in control.
// Media Foundation lists every camera, including those of the frame server, and gives frames
// in the camera's own formats; Video for Windows reaches modern cameras only through one
// wrapper driver. So Media Foundation is used whenever it is there and lists a camera; Video
// for Windows stays the fallback when Media Foundation is missing (Windows "N" editions
// without the media features) or lists none: an old driver may still answer there, and when
// none does, its failure is the one the user is told of.
//
// Pure; any thread.
#pragma once

#include <optional>
#include <string>

namespace parivex {

// Windows 10 1607: MediaCapture's SharedReadOnly mode and MediaFrameReader.
inline constexpr unsigned kSharedMediaCaptureBuild = 14393;
// Windows 11 24H2: the frame server honours Media Foundation's sharing attribute.
inline constexpr unsigned kFrameServerSharingBuild = 26100;

enum class CapturePath { MediaCapture, MediaFoundation, VideoForWindows };

// Whether MediaCapture's shared mode is tried first on this build.
bool TriesSharedMediaCapture(unsigned build);

// Whether Media Foundation itself opens cameras as a sharing instance on this build.
bool MediaFoundationShares(unsigned build);

// The path after MediaCapture (not tried, or unavailable). `mfCameras`: how many cameras Media
// Foundation lists; none when it is missing or failed.
CapturePath ChooseCapturePath(std::optional<int> mfCameras);

// That choice in words: "Media Foundation, 2 caméras", "Video for Windows (Media Foundation :
// aucune caméra)", "Video for Windows (Media Foundation absent : <why>)".
std::string CapturePathText(std::optional<int> mfCameras, const std::string& whyMissing = {});

// The log line of that choice, the same words after "camera: ".
std::string DescribeCapturePath(std::optional<int> mfCameras, const std::string& whyMissing = {});

// The log line when MediaCapture runs: "camera: MediaCapture partagé, « Integrated Camera »".
std::string DescribeSharedMediaCapture(const std::string& cameraName);

// The log line when MediaCapture was tried and could not be used: "camera: MediaCapture
// indisponible (<why>), Media Foundation, 2 caméras", or "…, Video for Windows (…)".
std::string DescribeMediaCaptureFallback(const std::string& why, std::optional<int> mfCameras,
                                         const std::string& mfWhyMissing = {});

// What a start on this build does, for the diagnostic report: "MediaCapture partagé, sinon
// Media Foundation, 2 caméras" from 14393, "Media Foundation, 2 caméras, partage du serveur de
// trames" from 26100, the plain choice before 14393.
std::string CapturePlanText(unsigned build, std::optional<int> mfCameras, const std::string& mfWhyMissing = {});

}  // namespace parivex
