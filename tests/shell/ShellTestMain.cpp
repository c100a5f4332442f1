// Runs the shell's tests on Qt's offscreen platform, by default with one 1280 x 1024 monitor, and with the
// settings store in a temporary folder so the user's own store is never touched.
#include <cstdlib>

#include <gtest/gtest.h>
#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include "graphics/Fonts.h"

namespace {

// The offscreen platform cannot raise windows or pass on size hints, and says so each time; everything else is passed
// on.
QtMessageHandler gDefaultHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support")))
        return;
    gDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    gDefaultHandler = qInstallMessageHandler(QuietHandler);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUORVEL_SHELL_TEST_DATA "/one-screen.json");
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    quorvel::UseDevicePixels();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    quorvel::RegisterFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
