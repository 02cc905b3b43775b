// UserCover: what a user alone at the screen hides from the camera, as the windows that no
// other face can be while the user is there.
//
// Another face can come into view only beside the user or above them: a face centred behind the
// user's head or body is hidden by it, and one in front of the head would stand between the user
// and the screen, where it sees nothing. So while the user is the one face in view, the windows
// centred on the user need no scan for a newcomer: what moves there is the user, talking,
// nodding, breathing (core/detect/frame_scan.h keeps those windows as they were).
// - The head: the face's box widened by an eighth of its side on each side (the ears and the
//   hair) and raised by a quarter of it (the hair), down to the chin; windows of every side.
// - The body beneath it, as wide as the head, down to the picture's bottom; windows no larger
//   than the face. A face centred there that is no larger than the user's is behind the user,
//   further from the camera; a larger one would be in front of the user's body, nearer the
//   camera than the user (a child on the user's lap): those windows are scanned.
// Shoulders are wider than the head; beside the neck, between the jaw and the shoulder, a little
// of the room shows, and a face there would be mostly hidden: the cover's windows are scanned
// afresh every few seconds all the same (FrameScan::kCoverRefreshMs).
//
// Pure; any thread.
#pragma once

#include <array>

#include "core/base/types.h"
#include "core/detect/detector.h"

namespace parivex {

// The head and the body of `face` in a picture of `width` x `height`, as window centres within
// the picture; empty areas for a face without a size.
std::array<KeptArea, 2> UserCover(const FaceBox& face, int width, int height);

}  // namespace parivex
