#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "core/Errors.h"
#include "services/StatusServer.h"
#include "settings/Image.h"
#include "settings/PrefsFrm.h"
#include "shell/ErrorReport.h"
#include "shell/Label.h"
#include "shell/MainFrm.h"
#include "shell/PanelView.h"
#include "shell/Timer.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileOpens.h"
#include "tests/system/ScratchMount.h"

namespace quorvel {
namespace {

using testing::TConfigHome;
using testing::WriteSettings;

// Long enough never to expire during a test.
constexpr int kAutoHide = 100;

// Appends a panel with one small table.
void AddPanel(TZoomReportss& panels) {
    auto panel = std::make_unique<TZoomReports>();
    TZoomReport* table = panel->AddReport("Team", "Name,Score", "L,R");
    TZRows* row = table->FRows.Add(std::make_unique<TZRows>());
    row->AddCell("Ann", clNone);
    row->AddCell("12", clNone);
    panels.AddPanel(std::move(panel));
}

std::string WritePicture(const TConfigHome& home, const QString& name, QColor color) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    EXPECT_TRUE(image.save(QString::fromStdString(home.FilePath(name))));
    return home.FilePath(name);
}

// The geometry that the window was given, as (left, top, width, height).
std::vector<int> Geometry(const QWidget& widget) {
    return {widget.x(), widget.y(), widget.width(), widget.height()};
}

class LoadSettingsTest : public ::testing::Test {
  protected:
    std::unique_ptr<TMainForm> MakeForm() { return std::make_unique<TMainForm>(0, TMinimizeMode::Hide); }
    TConfigHome FHome;
};

// Starting, the board reads its settings file twice: once for the window and the feed together, once for the status
// server; also where a copied key stands in, and once only where the file is made afresh.
TEST_F(LoadSettingsTest, StartReadsTheSettingsFileAtMostTwice) {
    const QString path = FHome.Path() + "/quorvel/registry.reg";
    const QByteArray values =
        "\"SetX\"=dword:00000000\n\"SetY\"=dword:00000000\n\"SetWidth\"=dword:00000200\n\"SetHeight\"=dword:00000100\n"
        "\"NumberRows\"=dword:00000003\n\"AutoHideTime\"=dword:00000064\n\"SetMonitor\"=\"HDMI-9\"\n"
        "\"FeedAddress\"=\"127.0.0.1\"\n\"FeedSenders\"=\"127.0.0.1\"\n\"StatusAddress\"=\"127.0.0.2\"\n";
    const struct {
        const char* what;
        QByteArray file;  // empty: no file
        int opens;
        const char* statusAddress;  // the status server reads only the board's own key
    } cases[] = {
        {"every setting in our key", testing::SettingsFileText(values), 2, "127.0.0.2"},
        {"every setting in a copied key", testing::SettingsFileText(values, true), 2, "127.0.0.1"},
        {"no file yet", "", 1, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteSettingsFile(FHome, c.file);
        std::unique_ptr<TMainForm> form;
        TStatusSettings status;
        EXPECT_EQ(testing::OpensDuring(path,
                                       [&] {
                                           form = MakeForm();
                                           status = ReadStatusSettings();
                                       }),
                  c.opens);
        const bool stored = !c.file.isEmpty();
        const std::vector<int> place = stored ? std::vector<int>{0, 0, 512, 256} : std::vector<int>{0, 0, 1280, 1024};
        EXPECT_EQ(Geometry(*form), place);
        EXPECT_EQ(form->NumberRows(), stored ? 3 : 0);
        EXPECT_EQ(form->AutoHideTime(), stored ? 100 : 180);
        EXPECT_EQ(form->ErrorReporter()->CurrentBox(), nullptr);
        EXPECT_EQ(status.Address, c.statusAddress);
    }
}

TEST_F(LoadSettingsTest, EmptyStoreCoversTheOnlyMonitorWithTheDefaults) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{0, 0, screen.width(), screen.height()}));
    EXPECT_EQ(form->NumberRows(), 0);
    EXPECT_EQ(form->AutoHideTime(), 180);
    // The default background ships next to the program, and the test runs from there too.
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/IMGs/Background.bmp"));
    EXPECT_EQ(form->Background()->Picture().Width(), 1920);
    EXPECT_EQ(form->Background()->geometry(), QRect(0, 0, screen.width(), screen.height()));
    EXPECT_EQ(form->MessageLabel()->pos(), QPoint(16, screen.height() - 54));
    EXPECT_EQ(form->ErrorReporter()->CurrentBox(), nullptr);
}

TEST_F(LoadSettingsTest, StoredValuesAreAppliedWithAPlacePartlyBeyondTheMonitor) {
    // Partly beyond the monitor's edges, but shown at least half: a place that the monitors show less gives
    // way to the default place (the window place's own tests).
    WriteSettings({{"SetX", -30},
                   {"SetY", 850},
                   {"SetWidth", 300},
                   {"SetHeight", 200},
                   {"BackgroundBMP", WritePicture(FHome, "mine.png", Qt::red)},
                   {"NumberRows", 3},
                   {"AutoHideTime", std::string(" 7")}});
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{-30, 850, 300, 200}));
    EXPECT_EQ(form->MessageLabel()->pos(), QPoint(16, 146));
    EXPECT_EQ(form->Background()->size(), QSize(300, 200));
    EXPECT_EQ(form->Background()->Picture().Width(), 40);
    EXPECT_EQ(form->NumberRows(), 3);
    EXPECT_EQ(form->AutoHideTime(), 7);

    // A later load with a background path that names no file keeps the picture and applies the rest.
    WriteSettings({{"BackgroundBMP", FHome.FilePath("gone.bmp")}, {"NumberRows", 5}});
    form->LoadSettings();
    EXPECT_EQ(form->Background()->Picture().Width(), 40);
    EXPECT_EQ(form->NumberRows(), 5);
}

// A window of no size is shown by no monitor and hides none: its place is applied as it stands, however far
// off (a window of no width, out of sight).
TEST_F(LoadSettingsTest, APlaceOfNoSizeIsAppliedAsItStandsFarOff) {
    WriteSettings({{"SetX", 6000}, {"SetY", -6000}, {"SetWidth", 0}, {"SetHeight", 200}});
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{6000, -6000, 0, 200}));
}

// Settings copied from 64-bit Windows, where a 32-bit build keeps them under WOW6432Node, are applied.
TEST_F(LoadSettingsTest, TheKeyOfA32BitBuildIsReadWhereOursHoldsNoSetting) {
    const std::string picture = WritePicture(FHome, "mine.png", Qt::red);
    testing::WriteSettingsFile(
        FHome,
        testing::SettingsFileText("\"SetX\"=dword:0000000a\n\"SetY\"=dword:00000014\n\"SetWidth\"=dword:0000012c\n"
                                  "\"SetHeight\"=dword:000000c8\n\"BackgroundBMP\"=\"" +
                                      QByteArray::fromStdString(picture) +
                                      "\"\n\"NumberRows\"=dword:00000003\n\"AutoHideTime\"=dword:00000007\n",
                                  true));
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{10, 20, 300, 200}));
    EXPECT_EQ(form->Background()->Picture().Width(), 40);
    EXPECT_EQ(form->NumberRows(), 3);
    EXPECT_EQ(form->AutoHideTime(), 7);
    EXPECT_EQ(form->ErrorReporter()->CurrentBox(), nullptr);
}

// A store that cannot be opened or created still gives the window its defaults, so reports show; its error
// is reported once, naming the file.
TEST_F(LoadSettingsTest, AnUnusableStoreGivesTheDefaultsAndOneReport) {
    const QString folder = FHome.Path() + "/quorvel";
    const QString store = folder + "/registry.reg";
    const struct {
        const char* what;
        std::function<bool(std::unique_ptr<testing::TScratchMount>&)> arrange;  // false: cannot here
        const char* reason;
    } cases[] = {
        {"the file is a folder", [&](auto&) { return QDir().mkpath(store); }, "Is a directory"},
        {"a file where the folder belongs",
         [&](auto&) {
             QFile blocker(folder);
             return blocker.open(QIODevice::WriteOnly);
         },
         "Not a directory"},
        {"a file that is not a registry export",
         [&](auto&) {
             QFile file(store);
             return QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) &&
                    file.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n") > 0;
         },
         "the file is not a registry export; its first line must be REGEDIT4 or Windows Registry Editor Version 5.00"},
        {"a read-only folder and no file yet",
         [&](auto& mount) {
             mount = std::make_unique<testing::TScratchMount>(folder);
             return mount->Mounted() && mount->MakeReadOnly();
         },
         "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<testing::TScratchMount> mount;
        if (!c.arrange(mount)) {
            std::cout << "cannot arrange \"" << c.what << "\" here (mounting needs root)\n";
            continue;
        }
        auto form = MakeForm();
        EXPECT_EQ(Geometry(*form), (std::vector<int>{0, 0, 1280, 1024}));
        EXPECT_EQ(form->Background()->Picture().Width(), 1920);
        EXPECT_EQ(form->NumberRows(), 0);
        EXPECT_EQ(form->AutoHideTime(), 180);
        ASSERT_NE(form->ErrorReporter()->CurrentBox(), nullptr);
        EXPECT_EQ(form->ErrorReporter()->CurrentBox()->text().toStdString(),
                  "Failed to open the settings key 'SOFTWARE\\Pellarin\\Quorvel'\n" + store.toStdString() + ": " +
                      c.reason + ".");
        EXPECT_TRUE(form->ErrorReporter()->Waiting().empty());
        // FormCreate went on.
        EXPECT_NE(form->Feed()->LocalPort(), 0);
        mount.reset();
        QDir(folder).removeRecursively();
        QFile::remove(folder);
    }
}

// A file that holds something other than a registry export (someone else's, or a damaged one) is never written
// to: not at start, not after a report, not by the preferences dialog's Save, which is refused with the reason.
TEST_F(LoadSettingsTest, AFileThatIsNoRegistryExportStaysByteForByte) {
    const QString store = FHome.Path() + "/quorvel/registry.reg";
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    std::mt19937 random(20);
    for (char& byte : noise)
        byte = static_cast<char>(random());
    ASSERT_TRUE(QDir().mkpath(FHome.Path() + "/quorvel"));
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(noise), noise.size());
    }
    const auto stored = [&] {
        QFile file(store);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const std::string reason =
        store.toStdString() +
        ": the file is not a registry export; its first line must be REGEDIT4 or Windows Registry Editor Version 5.00";

    auto form = MakeForm();
    EXPECT_EQ(form->AutoHideTime(), 180);
    ASSERT_NE(form->ErrorReporter()->CurrentBox(), nullptr);
    EXPECT_EQ(form->ErrorReporter()->CurrentBox()->text().toStdString(),
              "Failed to open the settings key 'SOFTWARE\\Pellarin\\Quorvel'\n" + reason + ".");
    EXPECT_TRUE(form->ErrorReporter()->Waiting().empty());
    EXPECT_EQ(stored(), noise);

    AddPanel(form->Panels());
    form->FeedReportMessage("DISPLAYREPORTS");
    EXPECT_EQ(stored(), noise);

    std::vector<std::string> errors;
    TPrefsForm dialog(nullptr, [&](const std::exception& error) { errors.push_back(error.what()); });
    EXPECT_TRUE(errors.empty());
    dialog.show();
    dialog.SaveButton->click();
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to set data for 'BackgroundBMP'\n" + reason});
    EXPECT_EQ(stored(), noise);
}

// The row count keeps to the dialog's limits, 0 to 60; a row count beyond them left only the background.
TEST_F(LoadSettingsTest, TheRowCountKeepsToTheDialogsLimits) {
    const struct { int stored, applied; } cases[] = {{2147483647, 60}, {61, 60}, {60, 60}, {3, 3}, {0, 0}, {-5, 0}};
    auto form = MakeForm();
    for (const auto& c : cases) {
        WriteSettings({{"NumberRows", c.stored}});
        form->LoadSettings();
        EXPECT_EQ(form->NumberRows(), c.applied) << c.stored;
    }
    AddPanel(form->Panels());
    form->FeedReportMessage("DISPLAYREPORTS");
    ASSERT_EQ(form->PanelViews().size(), 1u);
    EXPECT_TRUE(form->PanelViews()[0]->isVisibleTo(form.get()));
    EXPECT_GT(form->PanelViews()[0]->height(), 0);
}

// The window, and with it every panel image, is no larger than the whole desktop; the stored value stays.
// Sizes of 0 or less are applied as they are.
TEST_F(LoadSettingsTest, SizesAreBoundByTheDesktopOnly) {
    const struct {
        int width, height;
        QSize applied;
    } cases[] = {{2147483647, 2147483647, {1280, 1024}},
                 {5000, 700, {1280, 700}},
                 {1280, 1024, {1280, 1024}},
                 {0, 300, {0, 300}},
                 {-5, -7, {0, 0}}};
    for (const auto& c : cases) {
        WriteSettings({{"SetWidth", c.width}, {"SetHeight", c.height}});
        auto form = MakeForm();
        EXPECT_EQ(form->size(), c.applied) << c.width << " x " << c.height;
        TRegistryDef store;
        store.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(store.OpenKey("SOFTWARE\\Pellarin\\Quorvel", false));
        EXPECT_EQ(store.ReadIntegerDef("SetWidth", 0), c.width) << "the stored value stays";
        AddPanel(form->Panels());
        form->FeedReportMessage("DISPLAYREPORTS");
        for (TPanelView* view : form->PanelViews()) {
            EXPECT_LE(view->Image.Bitmap.Width(), 1280);
            EXPECT_LE(view->Image.Bitmap.Height(), 1024);
        }
    }
}

// A background file that exists but cannot be loaded is reported once, and the values after it are read all
// the same: left unread, they kept 0 at start-up and the board never hid for the whole session.
TEST_F(LoadSettingsTest, AnUnloadablePictureIsReportedAndTheValuesAfterItAreRead) {
    const struct {
        QString name;
        QByteArray bytes;
        QString shown;  // the start of the report's text; the file's path stands for %1
    } cases[] = {
        {"damaged.bmp", "BM this is no bitmap", "Cannot load the picture '%1': "},
        // A picture of another kind, picked through "All files".
        {"photo.webp", QByteArray("RIFF\x1A\0\0\0WEBPVP8L", 16), "Unknown picture file extension (.webp)"},
    };
    const std::string picture = WritePicture(FHome, "mine.png", Qt::red);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QFile unloadable(QString::fromStdString(FHome.FilePath(c.name)));
        ASSERT_TRUE(unloadable.open(QIODevice::WriteOnly));
        unloadable.write(c.bytes);
        unloadable.close();
        const std::string path = unloadable.fileName().toStdString();
        WriteSettings(
            {{"SetWidth", 640}, {"SetHeight", 480}, {"BackgroundBMP", path}, {"NumberRows", 4}, {"AutoHideTime", 9}});
        auto form = MakeForm();
        EXPECT_EQ(form->size(), QSize(640, 480));
        EXPECT_TRUE(form->Background()->Picture().Empty());
        EXPECT_EQ(form->NumberRows(), 4);
        EXPECT_EQ(form->AutoHideTime(), 9);
        ASSERT_NE(form->ErrorReporter()->CurrentBox(), nullptr);
        EXPECT_TRUE(form->ErrorReporter()->CurrentBox()->text().startsWith(c.shown.arg(unloadable.fileName())))
            << form->ErrorReporter()->CurrentBox()->text().toStdString();
        EXPECT_TRUE(form->ErrorReporter()->Waiting().empty()) << "one report";
        // FormCreate went on: the feed listens and the restore hook is in place; a report starts the countdown.
        EXPECT_NE(form->Feed()->LocalPort(), 0);
        EXPECT_TRUE(static_cast<bool>(form->App().OnRestore));
        form->FeedReportMessage("DISPLAYREPORTS");
        EXPECT_TRUE(form->HideTimer()->Enabled());
        EXPECT_EQ(form->HideTimer()->Interval(), 9000);

        // A later load raises the picture's error after applying the values; the picture shown stays.
        WriteSettings({{"BackgroundBMP", picture}});
        form->LoadSettings();
        WriteSettings({{"BackgroundBMP", path}, {"NumberRows", 8}, {"AutoHideTime", 0}});
        EXPECT_THROW(form->LoadSettings(), EInvalidGraphic);
        EXPECT_EQ(form->Background()->Picture().Width(), 40);
        EXPECT_EQ(form->NumberRows(), 8);
        EXPECT_EQ(form->AutoHideTime(), 0);
    }
}

// The panel views' places and picture sizes, as (left, top, width, height, picture width, picture height).
std::vector<std::vector<int>> PanelPlaces(const TMainForm& form) {
    std::vector<std::vector<int>> places;
    for (const TPanelView* view : form.PanelViews()) {
        if (view->isVisible())
            places.push_back({view->x(), view->y(), view->width(), view->height(), view->Image.Bitmap.Width(),
                              view->Image.Bitmap.Height()});
    }
    return places;
}

// A window manager may give the window the size asked for only after a report was laid out for the size that
// the window had meanwhile: the report is laid out again for the size asked for, and for no other.
TEST_F(LoadSettingsTest, AReportIsLaidOutAgainWhenTheSizeAskedForArrives) {
    auto form = MakeForm();
    // Only this test moves the window: the place is not put back by the program meanwhile.
    form->Placement().SetSettleTime(600000);
    form->Placement().SetCheckTime(600000);
    form->App().SetEchoTime(0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QSize asked = form->Placement().Requested().size();
    ASSERT_EQ(asked, QSize(1280, 1024));
    const auto resized = [&](QSize size) {
        form->resize(size);
        return QTest::qWaitFor([&] { return form->size() == size; });
    };
    // What a report looks like laid out for the size asked for.
    for (int i = 0; i < 3; ++i)
        AddPanel(form->Panels());
    form->FeedReportMessage("DISPLAYREPORTS");
    const auto meant = PanelPlaces(*form);
    ASSERT_EQ(meant.size(), 3u);

    ASSERT_TRUE(resized({640, 1024})) << "the window manager's interim size";
    form->FeedReportMessage("DISPLAYREPORTS");
    const auto interim = PanelPlaces(*form);
    ASSERT_NE(interim, meant) << "the report is laid out for the window's size of the moment";
    ASSERT_TRUE(resized(asked));
    EXPECT_EQ(PanelPlaces(*form), meant) << "laid out again for the size asked for";

    // Some other size is the window manager's own idea: the layout stays for the size asked for.
    ASSERT_TRUE(resized({900, 700}));
    EXPECT_EQ(PanelPlaces(*form), meant);

    // A message that failed leaves the panels as it left them: they are not laid out again.
    form->FeedReportMessage("DISPLAYREPORTS");
    ASSERT_TRUE(resized({640, 1024}));
    form->FeedReportMessage("DISPLAYREPORTS");
    form->FeedError(EConvertError("a message that failed"));
    ASSERT_NE(form->ErrorReporter()->CurrentBox(), nullptr);
    form->ErrorReporter()->CurrentBox()->close();
    ASSERT_TRUE(resized(asked));
    EXPECT_EQ(PanelPlaces(*form), interim);
}

// Run by their own CTest entry, with Qt's offscreen platform reporting two monitors (data/two-screens.json).
TEST_F(LoadSettingsTest, TwoMonitorsEmptyStoreTakesTheSecondMonitor) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor offscreen configuration";
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{1280, 100, 1024, 768}));
}

TEST_F(LoadSettingsTest, TwoMonitorsSizesAreBoundByTheWholeDesktop) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "needs the two-monitor offscreen configuration";
    // The screens span 0 to 2304 across. (The offscreen platform itself keeps a window's height to its screen's,
    // so the height's bound shows only in the width's.)
    WriteSettings({{"SetX", 0}, {"SetY", 0}, {"SetWidth", 2147483647}, {"SetHeight", 500}});
    auto form = MakeForm();
    EXPECT_EQ(Geometry(*form), (std::vector<int>{0, 0, 2304, 500}));
}

// The window's state and countdown, under both ways of leaving the screen.
class MainFormStateTest : public ::testing::TestWithParam<TMinimizeMode> {
  protected:
    enum class TState { Minimized, ShownIdle, ShownCounting };

    void SetUp() override {
        FForm = std::make_unique<TMainForm>(0, GetParam());
        FForm->App().SetEchoTime(0);
        FForm->show();
        FForm->SetAutoHideTime(kAutoHide);
    }

    void Enter(TState state) {
        if (state == TState::ShownCounting)
            FForm->FeedReportMessage("DISPLAYREPORTS");
        if (state == TState::Minimized)
            FForm->FeedHideCommand();
        ASSERT_EQ(State(), state);
    }

    TState State() const {
        if (FForm->App().Minimized()) {
            EXPECT_TRUE(OffScreen()) << "minimized but on screen";
            return TState::Minimized;
        }
        EXPECT_FALSE(OffScreen()) << "shown but off screen";
        return FForm->HideTimer()->Counting() ? TState::ShownCounting : TState::ShownIdle;
    }

    bool OffScreen() const { return !FForm->isVisible() || FForm->isMinimized(); }

    std::unique_ptr<TMainForm> FForm;
};

TEST_P(MainFormStateTest, FeedOutcomesFollowTheStateTable) {
    using S = TState;
    enum class TEvent { Report, Hide, Text };
    struct Row {
        S from;
        TEvent event;
        S to;
    };
    const std::vector<Row> rows = {
        {S::Minimized, TEvent::Report, S::ShownCounting},     {S::ShownIdle, TEvent::Report, S::ShownCounting},
        {S::ShownCounting, TEvent::Report, S::ShownCounting}, {S::ShownIdle, TEvent::Hide, S::Minimized},
        {S::ShownCounting, TEvent::Hide, S::Minimized},       {S::Minimized, TEvent::Hide, S::Minimized},
        {S::Minimized, TEvent::Text, S::Minimized},           {S::ShownIdle, TEvent::Text, S::ShownIdle},
        {S::ShownCounting, TEvent::Text, S::ShownCounting},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "from " << int(row.from) << " event " << int(row.event));
        SetUp();
        Enter(row.from);
        QTest::qWait(20);
        const int left = FForm->HideTimer()->RemainingTime();
        switch (row.event) {
            case TEvent::Report:
                FForm->FeedReportMessage("DISPLAYREPORTS");
                break;
            case TEvent::Hide:
                FForm->FeedHideCommand();
                break;
            case TEvent::Text:
                FForm->FeedTextMessage("Half time");
                EXPECT_TRUE(FForm->MessageLabel()->isVisibleTo(FForm.get()));
                EXPECT_EQ(FForm->MessageLabel()->Caption(), "Half time");
                break;
        }
        EXPECT_EQ(State(), row.to);
        if (row.from == S::ShownCounting && row.to == S::ShownCounting) {
            EXPECT_LE(FForm->HideTimer()->RemainingTime(), left) << "a running countdown goes on, not restarted";
        } else if (row.to == S::ShownCounting) {
            EXPECT_GT(FForm->HideTimer()->RemainingTime(), kAutoHide * 1000 - 1000) << "a fresh countdown";
        }
    }
}

TEST_P(MainFormStateTest, ReportsRestartTheCountdownOnlyForANewLengthAndNeverWithoutOne) {
    FForm->FeedReportMessage("DISPLAYREPORTS");
    EXPECT_EQ(FForm->HideTimer()->Interval(), kAutoHide * 1000);
    QTest::qWait(20);
    FForm->SetAutoHideTime(2 * kAutoHide);  // the setting changed meanwhile
    FForm->FeedReportMessage("DISPLAYREPORTS");
    EXPECT_EQ(FForm->HideTimer()->Interval(), 2 * kAutoHide * 1000);
    EXPECT_GT(FForm->HideTimer()->RemainingTime(), kAutoHide * 1000);

    for (const int never : {0, -5}) {
        FForm->FeedHideCommand();
        FForm->SetAutoHideTime(never);
        FForm->FeedReportMessage("DISPLAYREPORTS");
        EXPECT_EQ(State(), TState::ShownIdle) << never;
    }
}

TEST_P(MainFormStateTest, CountdownExpiryMinimizesAndTheNextReportComesBackCounting) {
    FForm->FeedReportMessage("DISPLAYREPORTS");
    FForm->HideTimer()->SetInterval(10);  // what a short auto-hide time would give
    ASSERT_TRUE(QTest::qWaitFor([&] { return FForm->App().Minimized(); }, 5000));
    EXPECT_EQ(State(), TState::Minimized);
    EXPECT_FALSE(FForm->HideTimer()->Enabled());
    FForm->FeedReportMessage("DISPLAYREPORTS");
    EXPECT_EQ(State(), TState::ShownCounting);
}

TEST_P(MainFormStateTest, ReportsShowTheirPanelsAndHideTheSurplus) {
    for (int i = 0; i < 3; ++i)
        AddPanel(FForm->Panels());
    FForm->FeedReportMessage("DISPLAYREPORTS");
    ASSERT_EQ(FForm->PanelViews().size(), 3u);
    for (TPanelView* view : FForm->PanelViews())
        EXPECT_TRUE(view->isVisibleTo(FForm.get()));

    FForm->Panels().Clear();
    AddPanel(FForm->Panels());
    FForm->FeedReportMessage("DISPLAYREPORTS");
    ASSERT_EQ(FForm->PanelViews().size(), 3u) << "images are reused, never removed";
    const TPanelView& shown = *FForm->PanelViews()[0];
    EXPECT_TRUE(shown.isVisibleTo(FForm.get()));
    EXPECT_EQ(Geometry(shown), (std::vector<int>{10, 10, FForm->width() - 20, FForm->height() - 20}));
    EXPECT_EQ(shown.Image.Bitmap.Size(), shown.size());
    EXPECT_FALSE(FForm->PanelViews()[1]->isVisibleTo(FForm.get()));
    EXPECT_FALSE(FForm->PanelViews()[2]->isVisibleTo(FForm.get()));

    // Stacking: background lowest, then the message line, then the panel images in creation order.
    const QObjectList& order = FForm->children();
    const auto at = [&](const QObject* child) { return order.indexOf(child); };
    EXPECT_LT(at(FForm->Background()), at(FForm->MessageLabel()));
    EXPECT_LT(at(FForm->MessageLabel()), at(FForm->PanelViews()[0]));
    EXPECT_LT(at(FForm->PanelViews()[0]), at(FForm->PanelViews()[1]));
    EXPECT_LT(at(FForm->PanelViews()[1]), at(FForm->PanelViews()[2]));

    FForm->Panels().Clear();
    FForm->FeedReportMessage("DISPLAYREPORTS");
    for (TPanelView* view : FForm->PanelViews())
        EXPECT_FALSE(view->isVisibleTo(FForm.get()));
    EXPECT_EQ(State(), TState::ShownCounting);
}

INSTANTIATE_TEST_SUITE_P(Modes, MainFormStateTest, ::testing::Values(TMinimizeMode::Iconify, TMinimizeMode::Hide),
                         [](const auto& info) {
                             return std::string(info.param == TMinimizeMode::Iconify ? "Iconify" : "Hide");
                         });

// The pixels each widget paints, from the regions of its paint events.
class TPaintedPixels : public QObject {
  public:
    TPaintedPixels() { QCoreApplication::instance()->installEventFilter(this); }
    ~TPaintedPixels() override { QCoreApplication::instance()->removeEventFilter(this); }

    // What was painted since the last call, widget by widget.
    std::map<const QObject*, long long> Take() { return std::exchange(FPixels, {}); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                FPixels[watched] += static_cast<long long>(rect.width()) * rect.height();
        }
        return false;
    }

  private:
    std::map<const QObject*, long long> FPixels;
};

// Shows the window with a report of twelve small panels, painted.
void ShowTwelvePanels(TMainForm& form) {
    form.App().SetEchoTime(0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < 12; ++i)
        AddPanel(form.Panels());
    form.FeedReportMessage("DISPLAYREPORTS");
    QTest::qWait(50);
}

// A report puts each pixel of the window on the screen once at most: a shown window repaints only its panel
// images, a window that comes back repaints its whole area with nothing painted twice.
TEST(MainFormPaintTest, AReportPaintsEachPixelOfTheWindowOnceAtMost) {
    TConfigHome home;
    TMainForm form(0, TMinimizeMode::Hide);
    ASSERT_FALSE(form.Background()->Picture().Empty()) << "the default background is missing";
    ShowTwelvePanels(form);
    const long long window = static_cast<long long>(form.width()) * form.height();

    TPaintedPixels painted;
    int round = 0;
    for (const bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "window hidden before the report" : "window shown");
        if (hiddenBefore) {
            form.FeedHideCommand();
            QTest::qWait(50);
            ASSERT_FALSE(form.isVisible());
        }
        // New numbers in every panel.
        ++round;
        for (int i = 0; i < form.Panels().Count(); ++i)
            form.Panels().Items(i)->Items(0)->FRows.Rows(0)->Cells(1)->FText = std::to_string(12 + round);
        painted.Take();
        form.FeedReportMessage("DISPLAYREPORTS");
        QTest::qWait(50);
        const std::map<const QObject*, long long> pixels = painted.Take();
        long long total = 0;
        for (const auto& [widget, count] : pixels)
            total += count;
        for (const TPanelView* view : form.PanelViews())
            EXPECT_GT(pixels.count(view), 0u) << "every panel image repaints";
        if (hiddenBefore) {
            EXPECT_EQ(total, window) << "the whole window, each pixel once";
        } else {
            EXPECT_EQ(pixels.count(&form) + pixels.count(form.Background()), 0u) << "nothing beneath the panels";
            EXPECT_LE(total, window);
        }
    }

    // The same report again on the shown window: nothing changed, nothing is painted. New numbers in one panel:
    // only that panel is painted.
    painted.Take();
    form.FeedReportMessage("DISPLAYREPORTS");
    QTest::qWait(50);
    EXPECT_TRUE(painted.Take().empty()) << "an unchanged report was painted again";
    form.Panels().Items(5)->Items(0)->FRows.Rows(0)->Cells(1)->FText = "99";
    form.FeedReportMessage("DISPLAYREPORTS");
    QTest::qWait(50);
    const std::map<const QObject*, long long> pixels = painted.Take();
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels.begin()->first, form.PanelViews()[5]);
}

// A panel drawn anew goes to the screen as soon as it is complete, within the report, not once the event loop
// runs again; a repaint still pending from before is done first, so that it never paints a panel being drawn.
TEST(MainFormPaintTest, PanelsDrawnAnewReachTheScreenWithinTheReport) {
    TConfigHome home;
    TMainForm form(0, TMinimizeMode::Hide);
    ShowTwelvePanels(form);

    TPaintedPixels painted;
    for (int i = 0; i < form.Panels().Count(); ++i)
        form.Panels().Items(i)->Items(0)->FRows.Rows(0)->Cells(1)->FText = "13";
    form.FeedReportMessage("DISPLAYREPORTS");
    std::map<const QObject*, long long> pixels = painted.Take();
    for (const TPanelView* view : form.PanelViews())
        EXPECT_GT(pixels.count(view), 0u) << "painted within the report";
    QTest::qWait(50);
    EXPECT_TRUE(painted.Take().empty()) << "left for later";

    // A repaint pending on panel 3, then new numbers in panel 5 only: panel 3 is painted before panel 5 is drawn.
    struct TWhenPainted : QObject {
        const TPanelView* Watched = nullptr;
        const TPanelView* Other = nullptr;
        std::vector<qint64> OtherKeys;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (object == Watched && event->type() == QEvent::Paint)
                OtherKeys.push_back(Other->Image.Bitmap.Key());
            return false;
        }
    } when;
    when.Watched = form.PanelViews()[3];
    when.Other = form.PanelViews()[5];
    form.PanelViews()[3]->installEventFilter(&when);
    const qint64 before = form.PanelViews()[5]->Image.Bitmap.Key();
    form.PanelViews()[3]->update();
    form.Panels().Items(5)->Items(0)->FRows.Rows(0)->Cells(1)->FText = "14";
    form.FeedReportMessage("DISPLAYREPORTS");
    pixels = painted.Take();
    EXPECT_EQ(pixels.size(), 2u);
    EXPECT_GT(pixels.count(form.PanelViews()[5]), 0u);
    EXPECT_EQ(when.OtherKeys, std::vector<qint64>{before});
    EXPECT_NE(form.PanelViews()[5]->Image.Bitmap.Key(), before);
    form.PanelViews()[3]->removeEventFilter(&when);
}

// The background shows the window colour through a picture's transparent parts, as if painted over it.
TEST(MainFormPaintTest, TransparentPartsOfTheBackgroundShowTheWindowColour) {
    for (const int alpha : {0, 128, 255}) {
        SCOPED_TRACE(alpha);
        TConfigHome home;
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(QColor(200, 0, 100, alpha));
        const std::string file = home.FilePath("see-through.png");
        ASSERT_TRUE(picture.save(QString::fromStdString(file)));
        WriteSettings({{"SetWidth", 300}, {"SetHeight", 200}, {"BackgroundBMP", file}});
        TMainForm form(0, TMinimizeMode::Hide);
        const QColor under = form.palette().color(QPalette::Window);
        const QImage shown = form.grab().toImage();
        const auto expected = [&](int color, int beneath) { return (color * alpha + beneath * (255 - alpha)) / 255; };
        for (const QPoint at : {QPoint(0, 0), QPoint(150, 100), QPoint(299, 199)}) {
            const QColor pixel = shown.pixelColor(at);
            EXPECT_NEAR(pixel.red(), expected(200, under.red()), 1) << at.x() << "," << at.y();
            EXPECT_NEAR(pixel.green(), expected(0, under.green()), 1) << at.x() << "," << at.y();
            EXPECT_NEAR(pixel.blue(), expected(100, under.blue()), 1) << at.x() << "," << at.y();
        }
    }
}

// What the user does through a window manager.
class UserWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FForm.show();
        FForm.SetAutoHideTime(kAutoHide);
    }
    TMainForm FForm{0, TMinimizeMode::Iconify};
};

TEST_F(UserWindowTest, UserRestoreStopsTheCountdownAndUserMinimizeLeavesIt) {
    FForm.App().SetEchoTime(0);
    FForm.FeedReportMessage("DISPLAYREPORTS");
    FForm.setWindowState(Qt::WindowMinimized);  // the user minimizes
    EXPECT_TRUE(FForm.App().Minimized());
    EXPECT_TRUE(FForm.HideTimer()->Counting()) << "the countdown goes on";

    FForm.setWindowState(Qt::WindowNoState);  // the user restores
    EXPECT_FALSE(FForm.App().Minimized());
    EXPECT_FALSE(FForm.HideTimer()->Counting());

    // Minimized by the user while counting, a report restores the window: the restore notification stops the
    // old countdown before the report starts a fresh one.
    FForm.FeedReportMessage("DISPLAYREPORTS");
    FForm.setWindowState(Qt::WindowMinimized);
    QTest::qWait(30);
    const int left = FForm.HideTimer()->RemainingTime();
    FForm.FeedReportMessage("DISPLAYREPORTS");
    EXPECT_FALSE(FForm.isMinimized());
    EXPECT_GT(FForm.HideTimer()->RemainingTime(), left);
}

TEST_F(UserWindowTest, TheEchoOfOurOwnRequestsDoesNotStopAFreshCountdown) {
    FForm.App().SetEchoTime(500);
    FForm.FeedHideCommand();
    FForm.FeedReportMessage("DISPLAYREPORTS");
    ASSERT_TRUE(FForm.HideTimer()->Counting());
    // The window manager reports the iconify only now, after the restore, and then the restore.
    FForm.setWindowState(Qt::WindowMinimized);
    FForm.setWindowState(Qt::WindowNoState);
    QTest::qWait(600);
    EXPECT_FALSE(FForm.App().Minimized());
    EXPECT_TRUE(FForm.HideTimer()->Counting());
}

TEST_F(UserWindowTest, ReportsAndHideCommandsGoByTheWindowsStateNotOnlyByTheirOwnRequests) {
    // Every state change in this test falls within the time in which it counts as the echo of a request.
    FForm.App().SetEchoTime(60000);
    FForm.FeedHideCommand();
    FForm.FeedReportMessage("DISPLAYREPORTS");
    FForm.setWindowState(Qt::WindowMinimized);  // the user minimizes at once
    QTest::qWait(30);
    const int left = FForm.HideTimer()->RemainingTime();
    FForm.FeedReportMessage("DISPLAYREPORTS");
    EXPECT_FALSE(FForm.isMinimized()) << "the next report brings the window back";
    EXPECT_FALSE(FForm.App().Minimized());
    EXPECT_GT(FForm.HideTimer()->RemainingTime(), left) << "the restore notification ran, then a fresh countdown";

    FForm.FeedHideCommand();
    FForm.setWindowState(Qt::WindowNoState);  // the user restores at once
    FForm.FeedHideCommand();
    EXPECT_TRUE(FForm.isMinimized()) << "the next hide command takes the window off the screen";
    EXPECT_TRUE(FForm.App().Minimized());
}

// The preferences dialog open when the countdown expires: it goes with the window where the window is
// iconified, and stays on the screen where the window is hidden, as it holds the feed back.
TEST(MainFormDialogTest, AutoHideTakesTheDialogAlongOnlyWhereTheWindowIsIconified) {
    for (const TMinimizeMode mode : {TMinimizeMode::Iconify, TMinimizeMode::Hide}) {
        const bool iconify = mode == TMinimizeMode::Iconify;
        SCOPED_TRACE(iconify ? "iconify" : "hide");
        TConfigHome home;
        TMainForm form(0, mode);
        form.App().SetEchoTime(0);
        form.SetAutoHideTime(kAutoHide);
        form.show();
        form.FeedReportMessage("DISPLAYREPORTS");
        TPrefsForm dialog;
        dialog.show();

        form.Timer1Timer();
        EXPECT_TRUE(form.App().Minimized());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.isMinimized(), iconify);
        form.FeedReportMessage("DISPLAYREPORTS");
        EXPECT_FALSE(form.isMinimized());
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(dialog.isMinimized()) << "back with the window";

        if (iconify) {
            // Brought back by the user, the window brings the dialog too.
            form.FeedHideCommand();
            EXPECT_TRUE(dialog.isMinimized());
            form.setWindowState(Qt::WindowNoState);
            EXPECT_FALSE(form.App().Minimized());
            EXPECT_FALSE(dialog.isMinimized());
        }
    }
}

// An error box open when a report brings the window back comes back above it and takes the focus, which the
// window it blocks cannot use, also from a window manager that focuses the window later; where no window
// manager runs, the screen tests check the stacking.
TEST(MainFormDialogTest, AnOpenErrorBoxComesBackAboveTheWindowWithTheFocus) {
    for (const TMinimizeMode mode : {TMinimizeMode::Iconify, TMinimizeMode::Hide}) {
        SCOPED_TRACE(mode == TMinimizeMode::Iconify ? "iconify" : "hide");
        TConfigHome home;
        TMainForm form(0, mode);
        form.App().SetEchoTime(0);
        form.show();
        form.FeedError(EConvertError("'first' is not a valid integer value"));
        QMessageBox* box = form.ErrorReporter()->CurrentBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &form) << "the box belongs to the window";

        form.FeedHideCommand();
        form.FeedReportMessage("DISPLAYREPORTS");
        ASSERT_TRUE(form.isVisible());
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->isMinimized());
        EXPECT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 2000))
            << "the active window: " << (QApplication::activeWindow() != nullptr ? "another one" : "none");
        // A window manager that focuses the window as it maps it, after the box asked for the focus.
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([box] { return QApplication::activeWindow() == box; }, 2000))
            << "the window kept the focus that its box needs";
        box->button(QMessageBox::Ok)->click();
        QTest::qWait(0);
        EXPECT_EQ(form.ErrorReporter()->CurrentBox(), nullptr);
    }
}

TEST_F(UserWindowTest, MenuHasPreferencesAndExitWhichClosesTheFeed) {
    const QList<QAction*> actions = FForm.PopupMenu()->actions();
    // "Show on" between them: its own test is with the window's place.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0], FForm.PreferencesAction());
    EXPECT_EQ(actions[2], FForm.ExitAction());
    EXPECT_EQ(FForm.PreferencesAction()->text(), "Preferences");
    EXPECT_EQ(FForm.ExitAction()->text(), "Exit");

    QSignalSpy closed(&FForm, &TMainForm::FormClosed);
    FForm.ExitAction()->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(FForm.isVisible());
    EXPECT_EQ(FForm.Feed()->Socket(), -1);
}

TEST_F(UserWindowTest, MessageLineShowsSenderTextPlainWithTheAmpersandRule) {
    EXPECT_FALSE(FForm.MessageLabel()->isVisibleTo(&FForm));
    FForm.FeedTextMessage(
        "<b>Fish &&amp; Chips</b> &Now \xA3"
        "5");
    EXPECT_TRUE(FForm.MessageLabel()->isVisibleTo(&FForm));
    EXPECT_EQ(FForm.MessageLabel()->Shown().Text, QString::fromUtf8("<b>Fish &amp; Chips</b> Now \u00A35"));
    EXPECT_EQ(FForm.MessageLabel()->font().family(), "MS Sans Serif");
    EXPECT_EQ(FForm.MessageLabel()->font().pixelSize(), 19);
    EXPECT_EQ(FForm.MessageLabel()->height(), 24);
    EXPECT_EQ(FForm.MessageLabel()->pos(), QPoint(16, FForm.height() - 54));

    // Drawn white on opaque black.
    const QImage shot = FForm.MessageLabel()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::black));
    bool white = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            white = white || shot.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

TEST(MainFormFeedTest, ATakenPortIsReportedOnceAndTheWindowRunsWithoutAFeed) {
    TConfigHome home;
    TMainForm first(0, TMinimizeMode::Hide);
    TMainForm second(first.Feed()->LocalPort(), TMinimizeMode::Hide);
    const QList<QMessageBox*> boxes = second.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), "Socket error 10048 occurred.");
    EXPECT_EQ(boxes[0]->windowTitle(), "Quorvel");
    EXPECT_EQ(boxes[0]->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(second.ErrorReporter()->CurrentBox(), nullptr) << "a plain message, not an error report";
    // Counted with the errors all the same, for the desk.
    EXPECT_EQ(second.ErrorReporter()->Reported(), 1u);
    EXPECT_EQ(second.ErrorReporter()->LastMessage(), "Socket error 10048 occurred.");
    EXPECT_TRUE(static_cast<bool>(second.App().OnRestore)) << "start-up went on";
}

// Datagrams through a real loopback socket reach the window.
TEST(MainFormFeedTest, DatagramsOverLoopbackReachTheWindow) {
    TConfigHome home;
    TMainForm form(0, TMinimizeMode::Hide);
    form.show();
    const std::uint16_t port = form.Feed()->LocalPort();
    ASSERT_NE(port, 0);

    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto send = [&](const std::string& datagram) {
        ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    };
    send("01 time");
    send("00Half");
    send("99");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.MessageLabel()->Caption() == "Half time"; }, 5000));
    send("MINIMIZE");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.App().Minimized(); }, 5000));
    EXPECT_FALSE(form.isVisible());
    ::close(sender);
}

// Sends datagrams to the port on 127.0.0.1 from a socket bound to a loopback address of its own.
class TLoopbackSource {
  public:
    TLoopbackSource(const char* source, std::uint16_t port) : FSocket(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        EXPECT_EQ(::bind(FSocket, reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << source;
        FTo.sin_family = AF_INET;
        FTo.sin_port = htons(port);
        FTo.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TLoopbackSource() { ::close(FSocket); }
    TLoopbackSource(const TLoopbackSource&) = delete;
    TLoopbackSource& operator=(const TLoopbackSource&) = delete;

    void Send(const std::vector<std::string>& datagrams) const {
        for (const std::string& datagram : datagrams)
            ::sendto(FSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&FTo), sizeof FTo);
    }

  private:
    int FSocket;
    sockaddr_in FTo{};
};

const std::string kOnePanelReport =
    "00DISPLAYREPORTS,clWhite,clNavy,$FFFFFF,clSilver,Scores,\"Team,Score\",\"left,right\","
    "Red,clNone,-1,120,clNone,-1,EOREOR,EOTEOT,EOSEOS";

// With "FeedSenders" set, the window shows what a listed sender sends and nothing of anyone else: neither
// a report, nor a text, nor a "MINIMIZE".
TEST(MainFormFeedTest, OnlyListedSendersReachTheWindow) {
    TConfigHome home;
    WriteSettings({{"FeedSenders", "127.0.0.1"}});
    TMainForm form(0, TMinimizeMode::Hide);
    form.show();
    EXPECT_EQ(form.ErrorReporter()->CurrentBox(), nullptr);
    const TLoopbackSource host("127.0.0.1", form.Feed()->LocalPort());
    const TLoopbackSource stranger("127.0.0.2", form.Feed()->LocalPort());

    stranger.Send({kOnePanelReport, "01", "00Intruder", "00"});
    host.Send({"00Host", "00"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.MessageLabel()->Caption() == "Host"; }, 5000));
    EXPECT_EQ(form.Panels().Count(), 0);

    stranger.Send({"MINIMIZE"});
    host.Send({kOnePanelReport, "01"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Panels().Count() == 1; }, 5000));
    EXPECT_FALSE(form.App().Minimized());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Feed()->Counters().SendersRefused, 5u);
    EXPECT_EQ(form.ErrorReporter()->CurrentBox(), nullptr);
}

// A "FeedSenders" value that cannot be read is reported once, quoting the entry at fault, and only its
// well-formed entries are heard: a slip never opens the feed to everyone.
TEST(MainFormFeedTest, AMalformedSenderListIsReportedAndFailsClosed) {
    TConfigHome home;
    WriteSettings({{"FeedSenders", "127.0.0.1, 10.1.0.0/33"}});
    TMainForm form(0, TMinimizeMode::Hide);
    form.show();
    ASSERT_NE(form.ErrorReporter()->CurrentBox(), nullptr);
    EXPECT_EQ(form.ErrorReporter()->CurrentBox()->text().toStdString(),
              "'10.1.0.0/33' in FeedSenders is not an IPv4 or IPv6 address or network; the feed hears only the other "
              "entries.");
    EXPECT_TRUE(form.ErrorReporter()->Waiting().empty());
    TLoopbackSource("127.0.0.2", form.Feed()->LocalPort()).Send({"00Anyone", "00"});
    TLoopbackSource("127.0.0.1", form.Feed()->LocalPort()).Send({"00Host", "00"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.MessageLabel()->Caption() == "Host"; }, 5000));
    EXPECT_EQ(form.Feed()->Counters().SendersRefused, 2u);
}

// The board's side of the services' interface: a kept report comes back as it was left, and a report shown from
// the feed reaches the services with its joined text.
TEST(BoardInterfaceTest, ARestoredReportComesBackAsItWasLeftAndAFailedOneLeavesNoPanels) {
    const std::string message = kOnePanelReport.substr(2);
    const struct {
        const char* Name;
        bool Minimized;
        std::int64_t HideLeftMs;
        bool Counting, EndsMinimized;
    } cases[] = {
        {"counting", false, 30000, true, false},
        {"no countdown", false, -1, false, false},
        {"time is up", false, 0, false, true},
        {"minimized", true, 30000, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TMainForm form(0, TMinimizeMode::Hide);
        form.App().SetEchoTime(0);
        form.SetAutoHideTime(100);
        form.show();
        form.Restore(message, row.Minimized, row.HideLeftMs);
        EXPECT_GT(form.PanelsShown(), 0);
        EXPECT_EQ(form.HideTimer()->Counting(), row.Counting);
        if (row.Counting) {
            EXPECT_LE(form.HideLeftMs(), row.HideLeftMs);
            EXPECT_GT(form.HideLeftMs(), 0);
        } else {
            EXPECT_EQ(form.HideLeftMs(), -1);
        }
        EXPECT_EQ(form.Minimized(), row.EndsMinimized);
    }

    TMainForm form(0, TMinimizeMode::Hide);
    form.show();
    EXPECT_THROW(form.Restore("DISPLAYREPORTS,clWhite,clNavy", false, -1), std::exception);
    EXPECT_EQ(form.PanelsShown(), 0);
}

TEST(BoardInterfaceTest, AReportFromTheFeedReachesTheServicesWithItsText) {
    TMainForm form(0, TMinimizeMode::Hide);
    form.show();
    std::vector<std::string> shown;
    QObject::connect(&form.Events(), &TBoardEvents::ReportShown,
                     [&](const std::string& text) { shown.push_back(text); });
    const std::string message = kOnePanelReport.substr(2);
    form.FeedReportMessage(message);
    EXPECT_EQ(shown, std::vector<std::string>{message});
    EXPECT_EQ(form.WindowState(), TWindowState::Shown);
    EXPECT_EQ(form.Picture().size(), form.size());
}

}  // namespace
}  // namespace quorvel
