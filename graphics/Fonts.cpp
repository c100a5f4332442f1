#include "graphics/Fonts.h"

#include <cmath>
#include <iostream>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

namespace {

struct TFontFamilyFiles {
    const char* Family;
    const char* Files[2];
};

// The families the scoreboard draws with, and the fonts-wine files that hold them.
constexpr TFontFamilyFiles kFamilies[] = {
    {"Tahoma", {"tahoma.ttf", "tahomabd.ttf"}},
    {"MS Sans Serif", {"ms_sans_serif.ttf", nullptr}},
    {"Wingdings", {"wingding.ttf", nullptr}},
};

constexpr const char* kFontFolder = "/usr/share/wine/fonts/";
constexpr const char* kFallbackFamily = "DejaVu Sans";

}  // namespace

void UseDevicePixels() {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt applies a scale asked for by the environment even with its own scaling off (a desktop session may
    // export one): the board is drawn at the monitor's own pixels whatever the scale. The desktop's pixels per
    // inch (Xft.dpi) still size fonts given in points, as the drawing rules ask.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
}

void RegisterFonts() {
    static bool noted = false;
    QStringList missing;
    const QStringList available = QFontDatabase::families();
    for (const TFontFamilyFiles& family : kFamilies) {
        const QString name = QString::fromLatin1(family.Family);
        if (available.contains(name, Qt::CaseInsensitive))
            continue;
        bool loaded = false;
        for (const char* file : family.Files) {
            if (file == nullptr)
                continue;
            const QString path = QString::fromLatin1(kFontFolder) + QString::fromLatin1(file);
            if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0)
                loaded = true;
        }
        if (!loaded) {
            QFont::insertSubstitution(name, QString::fromLatin1(kFallbackFamily));
            missing << name;
        }
    }
    if (!missing.isEmpty() && !noted) {
        noted = true;
        std::cerr << "quorvel: fonts " << missing.join(QStringLiteral(", ")).toStdString() << " not found in "
                  << kFontFolder << "; drawing them in " << kFallbackFamily << "\n";
    }
}

int ScreenPixelsPerInch() {
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (screen == nullptr)
        return 96;
    const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
    return dpi > 0 ? dpi : 96;
}

}  // namespace quorvel
