/*
 * Drives a real main window and its preferences dialog through key releases, menu actions and UDP
 * datagrams, and checks what the window applies, shows and holds back. The dialog blocks the call
 * that opens it, so a test first sets up an answerer, whose polling timer works from inside the
 * modal loop and closes the dialog; only then does it release F5 or trigger the menu. The
 * recording window logs texts, reports and errors in the order they reach it. Assertions after the
 * opening call therefore see the state once the dialog has closed. Settings written before the
 * window is built decide how it starts.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "settings/Image.h"
#include "settings/OpenDialog.h"
#include "settings/PrefsFrm.h"
#include "settings/SpinEdit.h"
#include "shell/ErrorReport.h"
#include "shell/Label.h"
#include "shell/MainFrm.h"
#include "shell/PanelView.h"
#include "system/Screens.h"
#include "tests/LargestMessages.h"
#include "tests/shell/ShellTestSupport.h"

namespace quorvel {
namespace {

using testing::LargestMessages;
using testing::RunEventLoopUntil;
using testing::TConfigHome;
using testing::WriteSettings;

// Answers each preferences dialog that opens, from inside its modal loop, until destroyed.
class TDialogAnswerer {
  public:
    // The connection has no receiver object and lasts as long as FPoll, which is a member, so the
    // captured this cannot be used after destruction. A message box on top of the dialog fails the
    // cast and is ignored, which lets a TBoxAnswerer work at the same time.
    explicit TDialogAnswerer(std::function<void(TPrefsForm&)> answer) : FAnswer(std::move(answer)) {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<TPrefsForm*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialog == FLast)
                return;
            // Marked before FAnswer runs, so a later tick that still finds this dialog modal does
            // not answer it twice. Being a QPointer, FLast turns null when the dialog is
            // destroyed, and a new dialog at the same address still counts as new.
            FLast = dialog;
            ++Count;
            Dialogs.push_back(dialog);
            FAnswer(*dialog);
        });
        FPoll.start(5);
    }

    // Raised before the answer runs, so it counts dialogs that opened, whether or not the answer
    // managed to close them.
    int Count = 0;
    // Every dialog answered; released ones read as null.
    std::vector<QPointer<TPrefsForm>> Dialogs;

  private:
    std::function<void(TPrefsForm&)> FAnswer;
    QTimer FPoll;
    QPointer<TPrefsForm> FLast;
};

// Presses OK on each message box that comes up modal, recording what it showed and over what.
class TBoxAnswerer {
  public:
    // Values copied while the box is up, for checks made after it has closed. Parent is kept for
    // comparing addresses and may dangle later, so it must not be dereferenced.
    struct TSeen {
        QString Title;
        QString Text;
        QWidget* Parent;
        bool ParentShown;
        QPoint Centre;
        QPoint ParentCentre;
    };

    // Works like the dialog answerer but on a timer of its own, so it can dismiss a box while a
    // dialog's answer is still waiting in a nested event loop. It expects the box to have an OK
    // button.
    TBoxAnswerer() {
        QObject::connect(&FPoll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box == FLast)
                return;
            FLast = box;
            QWidget* parent = box->parentWidget();
            // Recorded before the click, because the click closes the box and its text, position
            // and parent's visibility could no longer be read reliably.
            Seen.push_back({box->windowTitle(), box->text(), parent, parent != nullptr && parent->isVisible(),
                            box->frameGeometry().center(),
                            parent != nullptr ? parent->frameGeometry().center() : QPoint()});
            box->button(QMessageBox::Ok)->click();
        });
        FPoll.start(5);
    }

    std::vector<TSeen> Seen;

  private:
    QTimer FPoll;
    QPointer<QMessageBox> FLast;
};

// Clicks the real button, so the dialog's own handler does the storing and closing, as for a user.
void Save(TPrefsForm& dialog) {
    dialog.SaveButton->click();
}
void Cancel(TPrefsForm& dialog) {
    dialog.CloseButton->click();
}

// Delivers the release directly with sendEvent, without a press before it. The call returns when
// the window has handled the event, so for an F5 that opens the dialog it returns after the dialog
// has closed.
void ReleaseKey(QWidget& window, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&window, &release);
}

// The main window, recording the text messages the feed delivers, and each report and error as the window
// showed it.
class TRecordingForm : public TMainForm {
  public:
    TRecordingForm() : TMainForm(0, TMinimizeMode::Hide) {}
    void FeedTextMessage(const std::string& text) override {
        // Logged before the window handles it, so a text is on record even if handling it throws.
        Texts.push_back(text);
        TMainForm::FeedTextMessage(text);
    }
    // Noted as "<first panel's title>: <panels> panels, <images shown> shown" once the window has refreshed.
    void FeedReportMessage(const std::string& message) override {
        // The hook runs before the base class handles the report and before Reports grows; a hook
        // can therefore tell the first report by Reports still being empty.
        if (OnReport)
            OnReport();
        // The base class has to run first: the counts below describe the panels after this report,
        // not those left from the one before. The note also reads the first item of the first
        // panel, so a report needs at least one panel with one item.
        TMainForm::FeedReportMessage(message);
        int shown = 0;
        for (const TPanelView* view : PanelViews())
            shown += view->isVisibleTo(this) && !view->size().isEmpty() ? 1 : 0;
        Reports.push_back(Panels().Items(0)->Items(0)->FTitle + ": " + std::to_string(Panels().Count()) + " panels, " +
                          std::to_string(shown) + " shown");
    }
    void FeedError(const std::exception& error) override {
        // Errors go into the same list as reports, so an unexpected one spoils the comparison with
        // the expected reports and shows where in the sequence it came.
        Reports.push_back(std::string("error: ") + error.what());
        TMainForm::FeedError(error);
    }
    std::vector<std::string> Texts;
    std::vector<std::string> Reports;
    // Runs as a report comes in, before the window draws it.
    std::function<void()> OnReport;
};

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stored before the window is constructed, as the window takes its starting place from the
        // store. The tests rely on this known rectangle differing from the ones they save.
        WriteSettings({{"SetX", 0}, {"SetY", 0}, {"SetWidth", 800}, {"SetHeight", 600}});
        FForm = std::make_unique<TRecordingForm>();
        FForm->show();
    }

    // Datagrams to the window's feed over loopback.
    void Send(const std::vector<std::string>& datagrams) {
        // Each string becomes one datagram, sent in list order. The socket is closed at once,
        // because what has been sent waits at the receiving socket until the feed reads it; this
        // makes it usable while the feed is held back.
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(FForm->Feed()->LocalPort());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const std::string& datagram : datagrams)
            ::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address);
        ::close(sender);
    }

    // Declared before the window so that it is constructed first and destroyed last: the window
    // never runs against the settings folder that was set before the test.
    TConfigHome FHome;
    std::unique_ptr<TRecordingForm> FForm;
};

TEST_F(PreferencesTest, F5OpensOneDialogWhateverTheShiftStateAndOtherKeysNone) {
    TDialogAnswerer answerer(Cancel);
    for (const Qt::KeyboardModifiers shift :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ShiftModifier | Qt::AltModifier}) {
        // Compared with the count before the release, so that each modifier must open exactly one
        // dialog; a missing one could not be made up for by two at the next.
        const int before = answerer.Count;
        ReleaseKey(*FForm, Qt::Key_F5, shift);
        EXPECT_EQ(answerer.Count, before + 1) << shift.toInt();
    }
    for (const int other : {Qt::Key_F4, Qt::Key_F6, Qt::Key_Return, Qt::Key_Escape})
        ReleaseKey(*FForm, other, {});
    // Holding F5 repeats it; only the real release counts.
    ReleaseKey(*FForm, Qt::Key_F5, {}, true);
    // Six polling intervals of 5 ms, time enough for the answerer to notice a dialog that one of
    // these keys opened by mistake. The count must stay at the four from the loop above.
    QTest::qWait(30);
    EXPECT_EQ(answerer.Count, 4);
    // Each dialog is fresh, and released once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer reads null once its object is destroyed, so this tells a released dialog from one
    // merely hidden. The flush above carries out deletions that are still queued.
    for (const QPointer<TPrefsForm>& dialog : answerer.Dialogs)
        EXPECT_TRUE(dialog.isNull());
}

// The same answer serves both ways of opening, so the stored values are alike and the difference
// lies in what happens after the dialog closes. The picture's width of 16 marks whether the new
// background was loaded.
TEST_F(PreferencesTest, OnlyTheMenuAppliesWhatTheDialogSaved) {
    const std::string picture = FHome.FilePath("new.png");
    QImage image(16, 9, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    TDialogAnswerer answerer([&](TPrefsForm& dialog) {
        dialog.SetX->SetValue(40);
        dialog.SetY->SetValue(30);
        dialog.SetWidth->SetValue(640);
        dialog.SetHeight->SetValue(480);
        dialog.BackgroundBMP->setText(QString::fromStdString(picture));
        dialog.NumberRows->SetValue(3);
        dialog.AutoHideTime->SetValue(60);
        Save(dialog);
    });
    const QRect before = FForm->geometry();
    const int rowsBefore = FForm->NumberRows();
    ReleaseKey(*FForm, Qt::Key_F5, {});
    ASSERT_EQ(answerer.Count, 1);
    EXPECT_EQ(FForm->geometry(), before) << "F5 saves for the next start only";
    EXPECT_EQ(FForm->NumberRows(), rowsBefore);
    EXPECT_NE(FForm->Background()->Picture().Width(), 16);

    // The F5 round has already stored these values. The window changes only now, which shows that
    // the menu path loads the settings after a Save.
    FForm->PreferencesAction()->trigger();
    ASSERT_EQ(answerer.Count, 2);
    EXPECT_EQ(FForm->geometry(), QRect(40, 30, 640, 480));
    EXPECT_EQ(FForm->Background()->Picture().Width(), 16);
    EXPECT_EQ(FForm->NumberRows(), 3);
    EXPECT_EQ(FForm->AutoHideTime(), 60);
}

TEST_F(PreferencesTest, CancelFromTheMenuLeavesTheWindowAsItIs) {
    TDialogAnswerer answerer(Cancel);
    // The store changed behind the window's back: only a load would apply it.
    WriteSettings({{"SetX", 99}, {"NumberRows", 7}});
    const QRect before = FForm->geometry();
    FForm->PreferencesAction()->trigger();
    ASSERT_EQ(answerer.Count, 1);
    // Had the menu loaded the store after a Cancel, x would be 99 and the rows 7. The rows stay at
    // 0 because SetUp stores no number of rows.
    EXPECT_EQ(FForm->geometry(), before);
    EXPECT_EQ(FForm->NumberRows(), 0);
}

// Runs once per way of opening with the same window, so the texts are cleared at the start of each
// round. The datagrams are sent from inside the modal loop and must come out after it, unharmed.
TEST_F(PreferencesTest, DatagramsSentWhileTheDialogIsOpenAreHandledAfterItInOrder) {
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "menu" : "F5");
        FForm->Texts.clear();
        std::vector<std::string> seenWhileOpen;
        TDialogAnswerer answerer([&](TPrefsForm& dialog) {
            // The two leading digits number a piece of a message, and a bare "00" ends it. The
            // second message arrives with its pieces swapped, "01nd" before "00seco", and must
            // still be put together as "second".
            Send({"00first", "00", "01nd", "00seco", "00", "00third", "00"});
            // Keeps the event loop running with the dialog open, so a feed that was not held back
            // would have time to deliver. The copy is taken before Cancel, as closing the dialog
            // lets the texts through.
            QTest::qWait(100);
            seenWhileOpen = FForm->Texts;
            Cancel(dialog);
        });
        if (fromMenu)
            FForm->PreferencesAction()->trigger();
        else
            ReleaseKey(*FForm, Qt::Key_F5, {});
        ASSERT_EQ(answerer.Count, 1);
        EXPECT_TRUE(seenWhileOpen.empty()) << "the feed is held back while the dialog is open";
        EXPECT_TRUE(QTest::qWaitFor([&] { return FForm->Texts.size() == 3; }, 5000));
        EXPECT_EQ(FForm->Texts, (std::vector<std::string>{"first", "second", "third"}));
        EXPECT_EQ(FForm->MessageLabel()->Caption(), "third");
    }
}

// Two of the largest report messages sent back to back, with no pause between datagrams, as a host that
// does not pace them sends them: both are shown in turn, whether the window is idle, busy with the previous
// one, or holding the feed back for the dialog. Their panels are few enough to be seen on the window, and
// their rows many enough to fill the messages.
enum class TBurstArrives { Idle, WhileDrawing, WithDialogFromF5, WithDialogFromMenu };
// Indexed by the enum's value, so the names must stay in the order of TBurstArrives.
constexpr const char* kBurstArrivalNames[] = {"Idle", "WhileDrawing", "WithDialogFromF5", "WithDialogFromMenu"};

// Adds the parameter to the ordinary fixture, so the window, the temporary store and Send are the
// same as in the plain tests.
class WholeMessagesTest : public PreferencesTest, public ::testing::WithParamInterface<TBurstArrives> {};

TEST_P(WholeMessagesTest, TwoLargestReportsSentBackToBackAreBothShown) {
    const std::vector<std::string> burst = LargestMessages({{"A", 6}, {"B", 4}});
    // What FeedReportMessage notes for the burst: title of the first panel, panels in the report,
    // images visible. An image left over from A would make B read "6 shown" instead of 4.
    std::vector<std::string> expected = {"A 0: 6 panels, 6 shown", "B 0: 4 panels, 4 shown"};
    // Starts with a text that cannot match the empty list expected later, so the check fails if
    // the answer never ran.
    std::vector<std::string> seenWhileOpen{"the dialog never opened"};
    // Filled in the two dialog cases alone, yet declared out here so that it outlives the switch.
    // It comes after seenWhileOpen, which its answer writes to, and so is destroyed before it.
    std::optional<TDialogAnswerer> answerer;
    switch (GetParam()) {
        case TBurstArrives::Idle:
            Send(burst);
            break;
        case TBurstArrives::WhileDrawing:
            // The burst arrives while a first report is handled, and waits while the window draws that one.
            FForm->OnReport = [&] {
                // True for the first report only, as Reports grows after the hook has run. Without
                // this test the burst's own reports would each send another burst.
                if (FForm->Reports.empty())
                    Send(burst);
            };
            Send(LargestMessages({{"Z", 5}}));
            expected.insert(expected.begin(), "Z 0: 5 panels, 5 shown");
            break;
        case TBurstArrives::WithDialogFromF5:
        case TBurstArrives::WithDialogFromMenu:
            answerer.emplace([&](TPrefsForm& dialog) {
                Send(burst);
                // Waits up to 300 ms but stops as soon as a report slips through, which the copy
                // on the next line then shows.
                RunEventLoopUntil([&] { return !FForm->Reports.empty(); }, 300);
                seenWhileOpen = FForm->Reports;
                Cancel(dialog);
            });
            if (GetParam() == TBurstArrives::WithDialogFromMenu)
                FForm->PreferencesAction()->trigger();
            else
                ReleaseKey(*FForm, Qt::Key_F5, {});
            ASSERT_EQ(answerer->Count, 1);
            EXPECT_EQ(seenWhileOpen, std::vector<std::string>{}) << "the feed is held back while the dialog is open";
            break;
    }
    // Waits for at least the expected number rather than exactly that many, so a surplus entry
    // that arrives in time ends up in the comparison instead of stalling the wait.
    EXPECT_TRUE(RunEventLoopUntil([&] { return FForm->Reports.size() >= expected.size(); }));
    // Of the six images of A, the two that B does not use are hidden again.
    EXPECT_EQ(FForm->Reports, expected);
    EXPECT_EQ(FForm->ErrorReporter()->CurrentBox(), nullptr);
    EXPECT_TRUE(FForm->isVisible() && !FForm->isMinimized());
}

INSTANTIATE_TEST_SUITE_P(Arrival, WholeMessagesTest,
                         ::testing::Values(TBurstArrives::Idle, TBurstArrives::WhileDrawing,
                                           TBurstArrives::WithDialogFromF5, TBurstArrives::WithDialogFromMenu),
                         [](const ::testing::TestParamInfo<TBurstArrives>& info) {
                             // Becomes the last part of the test's name, as in
                             // TwoLargestReportsSentBackToBackAreBothShown/Idle. GoogleTest needs
                             // these suffixes to be unique and free of spaces and punctuation.
                             return std::string(kBurstArrivalNames[static_cast<int>(info.param)]);
                         });

// The file has a picture's extension but no picture inside, so the dialog saves it and the failure
// comes when the window loads the settings after the dialog. That error must not skip releasing
// the dialog or starting the feed again.
TEST_F(PreferencesTest, AnErrorAfterTheMenuDialogIsReportedWithTheFeedRunningAgain) {
    QFile damaged(QString::fromStdString(FHome.FilePath("damaged.bmp")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("no picture at all");
    damaged.close();
    TDialogAnswerer answerer([&](TPrefsForm& dialog) {
        dialog.BackgroundBMP->setText(damaged.fileName());
        Save(dialog);
    });
    FForm->PreferencesAction()->trigger();
    ASSERT_EQ(answerer.Count, 1);
    // Checked right after trigger returns, so this box is shown without blocking the caller. The
    // assertion also guards the dereference below.
    ASSERT_NE(FForm->ErrorReporter()->CurrentBox(), nullptr);
    EXPECT_TRUE(
        FForm->ErrorReporter()->CurrentBox()->text().startsWith("Cannot load the picture '" + damaged.fileName()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(answerer.Dialogs[0].isNull()) << "the dialog is released";
    // Nothing in the test dismisses the error box, so the text has to be delivered while the box
    // is still there.
    Send({"00still listening", "00"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return FForm->Texts.size() == 1; }, 5000));
}

TEST_F(PreferencesTest, TheDialogIsCentredByItsOuterSizeOnTheScreen) {
    // The expected place holds for this screen only; with another platform configuration the test
    // stops here instead of failing on the numbers.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    QPoint place;
    TDialogAnswerer answerer([&](TPrefsForm& dialog) {
        place = dialog.frameGeometry().topLeft();
        Cancel(dialog);
    });
    ReleaseKey(*FForm, Qt::Key_F5, {});
    ASSERT_EQ(answerer.Count, 1);
    EXPECT_EQ(place, QPoint(400, 327));

    struct Case {
        TMonitor monitor;
        QPoint place;
    };
    // The numbers fit an outer size of 480 x 370: (1280 - 480) / 2 = 400 and (1024 - 370) / 2 =
    // 327, with halves rounded down, so one more pixel each way changes nothing. The monitor's
    // origin is added afterwards, as in -1280 + 400 = -880. Where the monitor is too small the
    // offset is 0, not negative: a width of 470 gives x = 100, while the height of 1000 still
    // gives 50 + 315 = 365.
    const std::vector<Case> cases = {
        {{0, 0, 1280, 1024}, {400, 327}},     {{0, 0, 1281, 1025}, {400, 327}},
        {{1920, 0, 1280, 1024}, {2320, 327}}, {{-1280, -200, 1280, 1024}, {-880, 127}},
        {{0, 0, 400, 300}, {0, 0}},           {{100, 50, 470, 1000}, {100, 365}},
        {{0, 0, 481, 371}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DialogPlace(c.monitor), c.place)
            << c.monitor.Left << "," << c.monitor.Top << " " << c.monitor.Width << "x" << c.monitor.Height;
    }
}

// Provokes two errors from inside the dialog: one from the stored background when it opens, one
// from a file picked in it. Both files exist, so it is the extension that is refused and not a
// missing file.
TEST_F(PreferencesTest, ErrorsOfTheDialogAreShownModalToItCentredOnItAndCanBeDismissed) {
    const std::string text = FHome.FilePath("background.txt");
    const std::string picked = FHome.FilePath("picked.doc");
    for (const std::string& path : {text, picked}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    WriteSettings({{"BackgroundBMP", text}});

    TBoxAnswerer boxes;
    bool openAfterBoxes = false;
    TDialogAnswerer answerer([&](TPrefsForm& dialog) {
        // Waiting here runs the event loop in which the box answerer's timer dismisses the first
        // box. The second error is provoked only afterwards, so the order of Seen is fixed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.Seen.size() == 1; }, 5000));
        // Stands in for the file chooser, which would otherwise wait for a user: it names the file
        // and returns true as if it had been accepted.
        dialog.OpenDialog1->ShowDialog = [&](TOpenDialog& files) {
            files.FileName = QString::fromStdString(picked);
            return true;
        };
        dialog.BackgroundBmpButton->click();
        openAfterBoxes = dialog.isVisible();
        Cancel(dialog);
    });
    ReleaseKey(*FForm, Qt::Key_F5, {});
    ASSERT_EQ(answerer.Count, 1);
    EXPECT_TRUE(openAfterBoxes) << "the dialog goes on after its error boxes";
    ASSERT_EQ(boxes.Seen.size(), 2u);
    EXPECT_EQ(boxes.Seen[0].Text, "Unknown picture file extension (.txt)");
    EXPECT_EQ(boxes.Seen[1].Text, "Unknown picture file extension (.doc)");
    for (const TBoxAnswerer::TSeen& seen : boxes.Seen) {
        EXPECT_EQ(seen.Title, "Quorvel");
        // Needs the dialog object to exist still, as the tracked pointer would read null after its
        // deletion. No deferred deletions are flushed before this point for that reason.
        EXPECT_EQ(seen.Parent, answerer.Dialogs[0].data());
        EXPECT_TRUE(seen.ParentShown) << "over the dialog, not before it";
        // Allows two pixels in all, across and down together, for the rounding of centres when
        // sizes are odd or even.
        EXPECT_LE((seen.Centre - seen.ParentCentre).manhattanLength(), 2) << seen.Text.toStdString();
    }
    EXPECT_EQ(FForm->ErrorReporter()->CurrentBox(), nullptr) << "the feed's error queue is not involved";
}

}  // namespace
}  // namespace quorvel
