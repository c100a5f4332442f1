// Set-up of the shell's tests: Qt's offscreen platform, by default with one 1280 x 1024 monitor, and the settings
// store in a temporary folder so the user's own store is never touched.
#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

#include "graphics/Fonts.h"
#include "tests/support/QtSetup.h"
#include "tests/support/TestMain.h"

namespace quorvel::testing {

namespace {

// The offscreen platform cannot raise windows or pass on size hints, and says so each time; everything else is passed
// on.
QtMessageHandler gDefaultHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support")))
        return;
    gDefaultHandler(type, context, message);
}

// The settings folder outlives the application, as it is made before it.
struct TShellScope {
    QTemporaryDir ConfigHome;
    std::unique_ptr<QApplication> Application;
};

}  // namespace

TSuiteScope SetUpSuite(int& argc, char** argv) {
    gDefaultHandler = qInstallMessageHandler(QuietHandler);
    UseOffscreenUnlessChosen(QByteArray("offscreen:configfile=") + QUORVEL_SHELL_TEST_DATA "/one-screen.json");
    auto scope = std::make_shared<TShellScope>();
    qputenv("XDG_CONFIG_HOME", scope->ConfigHome.path().toLocal8Bit());
    UseDevicePixels();
    scope->Application = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterFonts();
    return scope;
}

}  // namespace quorvel::testing
