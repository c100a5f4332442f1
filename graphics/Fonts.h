#pragma once

namespace quorvel {

// Turns Qt's own high-DPI scaling off, and any scale the desktop or the environment asks for, so a pixel of
// a drawing is a pixel of the screen. Call before the application object is made.
void UseDevicePixels();

// Makes "Tahoma" (plain and bold), "MS Sans Serif" and "Wingdings" available from the fonts-wine files
// when the system's fonts lack a family, so text measures the same on every machine; a family whose
// file is missing too is drawn in DejaVu Sans, which is noted once on standard error. Needs the
// application object.
void RegisterFonts();

// The primary screen's logical vertical resolution in pixels per inch, rounded; 96 without a screen.
int ScreenPixelsPerInch();

}  // namespace quorvel
