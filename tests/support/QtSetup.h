#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace quorvel::testing {

// Runs the suite on the platform (offscreen by default) unless the environment names one: test discovery runs the
// suite without the test's environment, and a test machine has no display.
inline void UseOffscreenUnlessChosen(const QByteArray& platform = "offscreen") {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace quorvel::testing
