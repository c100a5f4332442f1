#include "graphics/DrawingApplication.h"

#include "core/FormatSettings.h"
#include "graphics/Bitmap.h"
#include "graphics/Fonts.h"

namespace quorvel {

int& TDrawingApplication::BeforeApplication(int& argc) {
    // Test discovery runs a test binary without the test's environment: offscreen unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UseDevicePixels();
    KeepFreedPixelMemory();
    return argc;
}

TDrawingApplication::TDrawingApplication(int& argc, char** argv) : FApplication(BeforeApplication(argc), argv) {
    RegisterFonts();
    SetFormatSettings(FormatSettingsFromLocale());
}

}  // namespace quorvel
