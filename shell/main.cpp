// The scoreboard program: the main window over the feed, until the window closes.
#include <QApplication>
#include <QByteArray>
#include <QTimer>

#include "core/FormatSettings.h"
#include "graphics/Bitmap.h"
#include "graphics/Fonts.h"
#include "render/PanelLayout.h"
#include "services/ServiceManager.h"
#include "services/StatusServer.h"
#include "shell/MainFrm.h"

namespace {

// A program under Wayland can neither place its own window nor bring it back from minimized; through XWayland
// it can. A platform chosen explicitly (offscreen for tests, xcb) is left alone, and so is a Wayland session
// without XWayland, where X11 would not start at all.
void PreferX11UnderWayland() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty() || qgetenv("XDG_SESSION_TYPE") == "wayland";
    const bool xwayland = !qgetenv("DISPLAY").isEmpty();
    if (wayland && xwayland && (chosen.isEmpty() || chosen.startsWith("wayland")))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

int main(int argc, char** argv) {
    PreferX11UnderWayland();
    quorvel::UseDevicePixels();
    quorvel::KeepFreedPixelMemory();
    QApplication app(argc, argv);
    // The application title, the caption of the message boxes. No display name: Qt would append it to every
    // window's title, and the windows' captions are exactly their own.
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    // Ties the window to the installed desktop entry, for its icon and name in docks and task lists.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
    // Error boxes and the preferences dialog may outlive a hidden main window; only its closing ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    quorvel::SetFormatSettings(quorvel::FormatSettingsFromLocale());
    quorvel::RegisterFonts();

    quorvel::TMainForm form;
    QObject::connect(&form, &quorvel::TMainForm::FormClosed, &app, &QCoreApplication::quit);
    // Both do nothing unless asked for: a status port in the settings, a service manager in the environment.
    auto* status = new quorvel::TStatusServer(form, &form);
    status->Start(quorvel::ReadStatusSettings());
    auto* service = new quorvel::TServiceManager(form, &form);
    form.show();
    service->Start();
    // Once the window is up, and before the first message is likely, the drawing is made ready: the other
    // drawing threads in the background, this thread one size at a time between its events, so that the
    // window paints and reports are handled meanwhile.
    const int pixelsPerInch = quorvel::ScreenPixelsPerInch();
    quorvel::WarmUpDrawingThreads(form, pixelsPerInch);
    auto* warmUp = new QTimer(&form);
    QObject::connect(warmUp, &QTimer::timeout, &form, [&form, warmUp, pixelsPerInch, size = 1]() mutable {
        quorvel::WarmUpFontSize(form.FontCache(), size, pixelsPerInch);
        if (++size > quorvel::kWarmSizes) {
            quorvel::WarmUpPixelMemory(form);
            warmUp->deleteLater();
        }
    });
    warmUp->start(0);
    return app.exec();
}
