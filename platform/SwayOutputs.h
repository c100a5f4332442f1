#pragma once

#include <QRect>

namespace quorvel {

// Whether the program's windows are managed by sway, which tells the programs it runs where its command socket is.
bool SwayRunning();

// Makes the X window full screen on the sway output whose rectangle is the area, through the compositor's
// command socket (SWAYSOCK). Sway maps an X window on the focused output whatever its place, and makes it full
// screen where it is mapped: an X client has no other way to choose its output there. False where no sway
// runs, no output has that rectangle, or sway does not (yet) manage the window; true when the window is full
// screen on that output, also when it already was.
bool SwayFullScreenOn(unsigned long window, const QRect& area);

}  // namespace quorvel
