/*
 * Exercises the preferences dialog, TPrefsForm, from its layout and keyboard handling to what it
 * loads from and writes to the settings store. The form reads the store while it is being
 * constructed, so a test puts the store in its starting state first, then makes the form, acts on
 * its public controls and compares the stored bytes afterwards. The fixture gives the form a
 * reporter that collects error messages, which lets a test check that a failure was reported, or
 * that a failure stayed silent. Where a step opens a modal window and so blocks, a timer armed
 * beforehand answers it from inside the nested event loop.
 */
#include "settings/PrefsFrm.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ErrorText.h"
#include "core/Errors.h"
#include "graphics/Picture.h"
#include "settings/Image.h"
#include "settings/OpenDialog.h"
#include "settings/SettingsTable.h"
#include "settings/SpinEdit.h"
#include "tests/system/QtPrinters.h"
#include "tests/system/ScratchMount.h"
#include "tests/system/StoreFixture.h"

namespace quorvel {
namespace {

using testing::QuorvelStore;

// Answers the next modal window that `action` opens: `answer` sees it and must close it.
// Returns whether a modal window came up.
bool AnswerModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer) {
    // Set from the timer's lambda by reference, which works because the timer is a local and dies
    // before this frame does.
    bool seen = false;
    // Owned here, so a timer that found no modal window cannot fire after this returns.
    QTimer timer;
    // There is one look and no retry: if the modal window is not up when the timer fires, nobody
    // answers it. An action that opens its window late would therefore block in that window's
    // event loop.
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            seen = true;
            answer(modal);
        }
    });
    // The timer must be armed before the action runs, because an action that opens a modal window
    // does not return until that window closes. With a delay of 0 it fires as soon as an event
    // loop runs, which is normally the modal window's own.
    timer.start(0);
    action();
    return seen;
}

// The seven values as Save writes them, in creation order.
QByteArray SavedValues(int x, int y, const QString& background, int width, int height, int rows, int hide) {
    // The cast gives negative numbers their 32-bit two's complement form, so -1280 becomes
    // dword:fffffb00 and 3600 becomes dword:00000e10. The digits are lower case and padded to
    // eight, since the store is compared byte for byte.
    const auto dword = [](int value) {
        return QString::asprintf("dword:%08x", static_cast<unsigned>(value)).toLatin1();
    };
    // The background goes in without escaping. A caller whose path holds backslashes must pass
    // them already doubled, as the store file has them.
    return "\"SetX\"=" + dword(x) + "\n\"SetY\"=" + dword(y) + "\n\"BackgroundBMP\"=\"" + background.toUtf8() +
           "\"\n\"SetWidth\"=" + dword(width) + "\n\"SetHeight\"=" + dword(height) + "\n\"NumberRows\"=" + dword(rows) +
           "\n\"AutoHideTime\"=" + dword(hide) + "\n";
}

// The forms made here keep a pointer to the fixture in their reporter, so a form must not outlive
// the test that made it. Local unique_ptrs in the test bodies see to that.
class PrefsFormTest : public testing::StoreTest {
  protected:
    std::unique_ptr<TPrefsForm> MakeForm() {
        // Passing a reporter keeps failures out of a message box, which would otherwise block a
        // test that does not expect one. ErrorsWithoutAReporterGoToAnErrorBox covers the form
        // without one.
        return std::make_unique<TPrefsForm>(nullptr,
                                            [this](const std::exception& error) { FErrors.push_back(error.what()); });
    }

    // A picture file made here, `width` pixels wide.
    QString MakePicture(const QString& name, const char* format, int width = 40) {
        // The height is fixed, so tests tell pictures apart by width: one made 10 wide and another
        // 64 wide cannot be confused when the sample is checked.
        QImage image(width, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = FConfigHome.path() + "/" + name;
        // The format is named explicitly rather than taken from the suffix. That makes it possible
        // to write real BMP data into a file called notes.txt, which must then be refused for its
        // extension and not for its content.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // The picture may or may not exist beside the test program, so tests that depend on it ask the
    // file system instead of assuming either.
    static QString DefaultBackground() { return QCoreApplication::applicationDirPath() + "/IMGs/Background.bmp"; }

    // Messages in the order reported, from all forms made by MakeForm in one test. A test that
    // checks several cases in turn has to clear it between them.
    std::vector<std::string> FErrors;
};

TEST_F(PrefsFormTest, ComponentsInCreationOrderAtTheDesignSize) {
    const auto form = MakeForm();
    // The order of the rows matters: row i is compared with the form's i-th named child. The
    // relative order of the seven stored fields is also the order in which Save adds them to an
    // empty key, so moving a control here goes with a change in SavedValues.
    const struct {
        const char* name;
        const char* kind;
        QRect place;
        QString caption;
    } components[] = {
        {"Label4", "QLabel", {8, 57, 19, 13}, "Top"},
        {"Label2", "QLabel", {8, 32, 18, 13}, "Left"},
        {"SampleImage", "quorvel::TImage", {216, 8, 139, 104}, {}},
        {"Label6", "QLabel", {8, 123, 84, 13}, "Background BMP"},
        {"Label1", "QLabel", {8, 8, 79, 13}, "Window Position"},
        {"Label3", "QLabel", {104, 32, 28, 13}, "Width"},
        {"Label5", "QLabel", {104, 57, 31, 13}, "Height"},
        {"Label7", "QLabel", {8, 168, 186, 13}, "Number of rows to break teams up over"},
        {"Label8", "QLabel", {8, 200, 107, 13}, "Auto-hide Quorvel after"},
        {"Label9", "QLabel", {192, 200, 40, 13}, "seconds"},
        {"Label10", "QLabel", {280, 200, 126, 13}, "(0 means never auto-hide.)"},
        {"Label11", "QLabel", {280, 168, 168, 13}, "(0 means figure it out \"intelligently\".)"},
        {"CloseButton", "QPushButton", {392, 304, 73, 25}, "&Cancel"},
        {"SaveButton", "QPushButton", {304, 304, 73, 25}, "&Save"},
        {"AboutButton", "QPushButton", {8, 304, 73, 25}, "A&bout"},
        {"BackgroundBmpButton", "QPushButton", {436, 120, 25, 20}, "1"},
        {"SetX", "quorvel::TSpinEdit", {39, 28, 58, 22}, "0"},
        {"SetY", "quorvel::TSpinEdit", {39, 53, 58, 22}, "0"},
        {"BackgroundBMP", "QLineEdit", {96, 120, 333, 21}, {}},
        {"SetWidth", "quorvel::TSpinEdit", {143, 28, 58, 22}, {}},
        {"SetHeight", "quorvel::TSpinEdit", {143, 53, 58, 22}, {}},
        {"NumberRows", "quorvel::TSpinEdit", {207, 165, 58, 22}, "2"},
        {"AutoHideTime", "quorvel::TSpinEdit", {127, 197, 58, 22}, "180"},
        {"OpenDialog1", "quorvel::TOpenDialog", {}, {}},
    };
    // QObject lists its children in the order they were added, which is what makes creation order
    // visible. Unnamed children and those named qt_ are helpers of Qt itself and would shift the
    // rows.
    std::vector<QObject*> named;
    for (QObject* child : form->children()) {
        if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
            named.push_back(child);
    }
    // This has to stop the test on a mismatch, because the loop below uses the index of one list
    // in the other.
    ASSERT_EQ(named.size(), std::size(components));
    const QStringList persisted{"SetX", "SetY", "BackgroundBMP", "SetWidth", "SetHeight", "NumberRows", "AutoHideTime"};
    for (std::size_t i = 0; i < named.size(); ++i) {
        const auto& expected = components[i];
        QObject* component = named[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(component->objectName(), expected.name);
        // The class name is compared exactly, namespace included, so a subclass or a custom
        // control without its own Q_OBJECT would fail here even though a qobject_cast to the base
        // would succeed.
        EXPECT_STREQ(component->metaObject()->className(), expected.kind);
        // Tag 42 marks the fields that are kept in the store. A component that has no Tag property
        // at all also yields 0, so the unmarked ones need not define it.
        EXPECT_EQ(component->property("Tag").toInt(), persisted.contains(expected.name) ? 42 : 0);
        auto* label = qobject_cast<QLabel*>(component);
        if (auto* widget = qobject_cast<QWidget*>(component)) {
            // A label is as wide as its text needs where the design's width is too small for this font.
            const int width =
                label ? std::max(expected.place.width(), label->sizeHint().width()) : expected.place.width();
            EXPECT_EQ(widget->geometry(), QRect(expected.place.topLeft(), QSize(width, expected.place.height())));
        }
        if (label) {
            EXPECT_EQ(label->text(), expected.caption);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        // The picture button is left out because its caption depends on the fonts installed; it is
        // checked further down. QDialog makes its push buttons auto-default unless told otherwise,
        // and then Enter in a field would press one of them.
        if (auto* button = qobject_cast<QPushButton*>(component); button && button != form->BackgroundBmpButton) {
            EXPECT_EQ(button->text(), expected.caption);
            EXPECT_FALSE(button->autoDefault());
            EXPECT_FALSE(button->isDefault());
        }
        // SetWidth and SetHeight have no caption in the table because their value follows the
        // screen the test runs on.
        if (auto* spin = qobject_cast<TSpinEdit*>(component); spin && !expected.caption.isEmpty()) {
            EXPECT_EQ(spin->text(), expected.caption);
        }
    }
    // Limits of 0 and 0 mean no limits, not a field stuck at zero: other tests load and type -1280
    // into SetX and get it back. NumberRows and AutoHideTime have a real range and do clamp.
    const struct {
        TSpinEdit* spin;
        int min, max;
    } limits[] = {{form->SetX, 0, 0},      {form->SetY, 0, 0},        {form->SetWidth, 0, 0},
                  {form->SetHeight, 0, 0}, {form->NumberRows, 0, 60}, {form->AutoHideTime, 0, 3600}};
    for (const auto& l : limits) {
        EXPECT_EQ(l.spin->MinValue(), l.min) << l.spin->objectName().toStdString();
        EXPECT_EQ(l.spin->MaxValue(), l.max) << l.spin->objectName().toStdString();
    }

    EXPECT_EQ(form->windowTitle(), "Quorvelite -- Preferences");
    EXPECT_EQ(form->size(), QSize(472, 343));
    // QFontInfo reports the font actually in use, so this fails if the family was requested but a
    // substitute was chosen.
    EXPECT_EQ(QFontInfo(form->font()).family(), "MS Sans Serif");
    EXPECT_EQ(form->font().pixelSize(), 11);
    // The folder symbol: "1" in a Wingdings that has it, else the style's open-folder icon.
    QFont symbols("Wingdings");
    symbols.setPixelSize(11);
    if (QFontInfo(symbols).family() == "Wingdings" && QFontMetrics(symbols).inFontUcs4(u'1')) {
        EXPECT_EQ(form->BackgroundBmpButton->text(), "1");
        EXPECT_EQ(QFontInfo(form->BackgroundBmpButton->font()).family(), "Wingdings");
    } else {
        EXPECT_EQ(form->BackgroundBmpButton->text(), "");
        EXPECT_FALSE(form->BackgroundBmpButton->icon().isNull());
    }
    // FilterIndex counts from 1, so 2 is the second entry, the graphics files.
    EXPECT_EQ(form->OpenDialog1->FilterIndex, 2);
    // Each entry ends in a second pair of parentheses with the patterns in Qt's space-separated
    // form; the first pair is just part of the visible text. PNG files match the graphics entry
    // although its visible text does not list them.
    EXPECT_EQ(form->OpenDialog1->NameFilters(),
              QStringList({"All files (*.*) (*)",
                           "All graphics files (*.bmp;*.gif;*.jpg;*.jpeg;*.ico;*.emf;*.wmf) "
                           "(*.bmp *.gif *.jpg *.jpeg *.png *.ico *.emf *.wmf)",
                           "Bitmap (*.bmp) (*.bmp)", "JPEG image (*.jpg; *.jpeg) (*.jpg *.jpeg)"}));
}

TEST_F(PrefsFormTest, AnchoredControlsFollowTheEdgesOnResize) {
    const auto form = MakeForm();
    // The figures follow from the design geometry. Cancel sits at 392, 304 and moves to 492, 364
    // and to 192, 204. The background field is anchored on both sides, so its width of 333 becomes
    // 433 and 133. The sample would go from 139 to -61 and must stop at 0.
    const struct {
        QWidget* control;
        QRect grown, shrunk;  // at +100 x +60, and at -200 x -100
    } cases[] = {
        {form->SampleImage, {216, 8, 239, 104}, {216, 8, 0, 104}},
        {form->CloseButton, {492, 364, 73, 25}, {192, 204, 73, 25}},
        {form->SaveButton, {404, 364, 73, 25}, {104, 204, 73, 25}},
        {form->AboutButton, {8, 364, 73, 25}, {8, 204, 73, 25}},
        {form->BackgroundBmpButton, {536, 120, 25, 20}, {236, 120, 25, 20}},
        {form->BackgroundBMP, {96, 120, 433, 21}, {96, 120, 133, 21}},
        {form->AutoHideTime, {127, 197, 58, 22}, {127, 197, 58, 22}},
        {form->Label11, {280, 168, 168, 13}, {280, 168, 168, 13}},
    };
    form->show();  // a hidden widget gets its resize events only when shown
    // The design size is 472 x 343, so this is the +100 x +60 case.
    form->resize(572, 403);
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.grown) << c.control->objectName().toStdString();
    // This goes straight from the grown size to the shrunk one, so the expected places, given
    // relative to the design size, also show that no error builds up over successive resizes.
    form->resize(272, 243);
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.shrunk) << c.control->objectName().toStdString();
}

TEST_F(PrefsFormTest, TabOrder) {
    const auto form = MakeForm();
    // NumberRows and AutoHideTime come last, after the buttons, although they stand above them on
    // the form. The order is deliberate here and does not follow the layout.
    const std::vector<QWidget*> expected{form->SetX,        form->SetY,          form->SetWidth,
                                         form->SetHeight,   form->BackgroundBMP, form->BackgroundBmpButton,
                                         form->AboutButton, form->SaveButton,    form->CloseButton,
                                         form->NumberRows,  form->AutoHideTime};
    std::vector<QWidget*> order;
    QWidget* widget = form->SetX;
    // The focus chain is a ring, so the walk ends on coming back to SetX. Testing the parent skips
    // inner widgets such as the line edit inside each spin box. The size limit lets one entry too
    // many be collected, so an extra control shows up as a difference instead of extending the
    // walk.
    do {
        if (widget->parentWidget() == form.get() && (widget->focusPolicy() & Qt::TabFocus))
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form->SetX && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
    EXPECT_EQ(form->focusWidget(), form->SetX);
}

TEST_F(PrefsFormTest, FieldsFromAnEmptyStoreWithOneMonitor) {
    if (QGuiApplication::screens().size() != 1)
        GTEST_SKIP() << "needs exactly one screen";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto form = MakeForm();
    EXPECT_EQ(form->SetX->text(), "0");
    EXPECT_EQ(form->SetY->text(), "0");
    EXPECT_EQ(form->SetWidth->Value(), screen.width());
    EXPECT_EQ(form->SetHeight->Value(), screen.height());
    EXPECT_EQ(form->BackgroundBMP->text(), DefaultBackground());
    EXPECT_EQ(form->NumberRows->text(), "2");
    EXPECT_EQ(form->AutoHideTime->text(), "180");
    // The sample is empty exactly when the default picture is missing; a missing file is no error,
    // as the check on FErrors below confirms.
    EXPECT_EQ(form->SampleImage->Picture().Empty(), !QFileInfo(DefaultBackground()).isFile());
    // The centring uses a box of 480 x 370, larger than the form's own 472 x 343. On a 1920 x 1080
    // screen that gives 720, 355.
    EXPECT_EQ(form->pos(), QPoint((screen.width() - 480) / 2, (screen.height() - 370) / 2));
    EXPECT_TRUE(FErrors.empty());
    // The key was created on opening.
    EXPECT_EQ(ReadStore(), QuorvelStore(""));
}

// Runs on its own under a two-screen offscreen configuration (tests/settings/two-monitors.json).
TEST_F(PrefsFormTest, FieldsFromAnEmptyStoreWithTwoMonitors) {
    if (QGuiApplication::screens().size() < 2)
        GTEST_SKIP() << "needs two screens";
    const QRect second = QGuiApplication::screens()[1]->geometry();
    // The expected texts below are written out as numbers, so a different screen arrangement must
    // stop the test here.
    ASSERT_EQ(second, QRect(1920, 0, 1280, 1024));
    const auto form = MakeForm();
    // With two monitors the defaults describe the second one: its left edge of 1920 goes into SetX
    // and its size into SetWidth and SetHeight.
    EXPECT_EQ(form->SetX->text(), "1920");
    EXPECT_EQ(form->SetY->text(), "0");
    EXPECT_EQ(form->SetWidth->text(), "1280");
    EXPECT_EQ(form->SetHeight->text(), "1024");
    // Centred on the first monitor all the same.
    EXPECT_EQ(form->pos(), QPoint((1920 - 480) / 2, (1080 - 370) / 2));
}

TEST_F(PrefsFormTest, StoredValuesLoadClampedAndSaveWithTheirTypes) {
    // Some values are stored with the wrong type and some are out of range. SetWidth is text that
    // reads as a number, and BackgroundBMP is the number 0x0c, read as "12". NumberRows is 0x63,
    // or 99, and is cut to 60; AutoHideTime is 0x1388, or 5000, and is cut to 3600. SetY and
    // SetHeight are absent and take their defaults.
    WriteStore(
        QuorvelStore("\"SetX\"=dword:fffffb00\n"
                     "\"SetWidth\"=\"1024\"\n"
                     "\"BackgroundBMP\"=dword:0000000c\n"
                     "\"NumberRows\"=dword:00000063\n"
                     "\"AutoHideTime\"=dword:00001388\n"
                     "\"Other\"=\"kept\"\n"));
    const auto form = MakeForm();
    EXPECT_EQ(form->SetX->text(), "-1280");
    EXPECT_EQ(form->SetWidth->text(), "1024");
    EXPECT_EQ(form->BackgroundBMP->text(), "12");
    EXPECT_EQ(form->NumberRows->text(), "60");
    EXPECT_EQ(form->AutoHideTime->text(), "3600");

    // The store has no SetHeight, so this comes from the screen and has to be read before the form
    // is saved.
    const int height = form->SetHeight->Value();
    form->show();
    form->SaveButton->click();
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(FErrors.empty());
    // Values that were present keep their place and change type where needed, so SetWidth turns
    // from text into dword:00000400. The clamped numbers are what gets written: 60 is 0x3c and
    // 3600 is 0xe10. Missing values are added at the end, after the unrelated Other, which is left
    // as it was.
    EXPECT_EQ(ReadStore(), QuorvelStore("\"SetX\"=dword:fffffb00\n"
                                        "\"SetWidth\"=dword:00000400\n"
                                        "\"BackgroundBMP\"=\"12\"\n"
                                        "\"NumberRows\"=dword:0000003c\n"
                                        "\"AutoHideTime\"=dword:00000e10\n"
                                        "\"Other\"=\"kept\"\n"
                                        "\"SetY\"=dword:00000000\n"
                                        "\"SetHeight\"=dword:" +
                                        QString::asprintf("%08x", height).toLatin1() + "\n"));
}

TEST_F(PrefsFormTest, SaveWritesTheSevenValuesAsEdited) {
    const auto form = MakeForm();
    form->show();
    form->activateWindow();
    // Focus changes and the Alt+S accelerator need an active window, so going on without one would
    // give misleading failures.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const struct {
        QWidget* field;
        const char* typed;
    } edits[] = {{form->SetX, "-1280"},     {form->SetY, "16"},      {form->SetWidth, "1280"},
                 {form->SetHeight, "1024"}, {form->NumberRows, "3"}, {form->AutoHideTime, "5000"}};
    for (const auto& edit : edits) {
        edit.field->setFocus();
        // Emptying the field first keeps the typed digits from being mixed with the value already
        // shown.
        qobject_cast<QAbstractSpinBox*>(edit.field)->clear();
        QTest::keyClicks(edit.field, edit.typed);
    }
    // Leaving the field clamps what was typed.
    QTest::keyClick(form->AutoHideTime, Qt::Key_Tab);
    EXPECT_EQ(form->AutoHideTime->text(), "3600");
    // The literal is split because c is a hexadecimal digit: written in one piece, the escape for
    // the second byte of the accented letter would swallow it.
    form->BackgroundBMP->setText(
        QString::fromUtf8("/srv/fond d'\xC3\xA9"
                          "cran.bmp"));
    // Alt+S presses Save; a button pressed by its accelerator clicks once its press has been drawn.
    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_EQ(ReadStore(), QuorvelStore(SavedValues(-1280, 16,
                                                    QString::fromUtf8("/srv/fond d'\xC3\xA9"
                                                                      "cran.bmp"),
                                                    1280, 1024, 3, 3600)));
}

TEST_F(PrefsFormTest, CancelEnterAndEscapeWriteNothing) {
    const QByteArray stored = QuorvelStore(SavedValues(5, 6, "/srv/bg.bmp", 700, 500, 4, 90));
    WriteStore(stored);
    {
        const auto form = MakeForm();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The fields are changed so that an unwanted save would show as a difference in the store.
        form->SetX->SetValue(99);
        form->BackgroundBMP->setText("/elsewhere.bmp");
        // Enter must not save or cancel from a number field, a button or a text field, and neither
        // may Escape close the dialog.
        for (QWidget* focus : {static_cast<QWidget*>(form->SetX), static_cast<QWidget*>(form->SaveButton),
                               static_cast<QWidget*>(form->BackgroundBMP)}) {
            focus->setFocus();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(focus, key);
            EXPECT_TRUE(form->isVisible()) << focus->objectName().toStdString();
        }
        // The result is still 0, so none of the nine key presses ended the dialog.
        EXPECT_EQ(form->result(), 0);
        form->CloseButton->click();
        EXPECT_EQ(form->result(), mrCancel);
        EXPECT_FALSE(form->isVisible());
    }
    // The form has been destroyed by the end of the block above, so this also shows that
    // destroying it writes nothing.
    EXPECT_EQ(ReadStore(), stored);
    // The next opening shows the stored values; closing its window is a Cancel too.
    const auto again = MakeForm();
    EXPECT_EQ(again->SetX->text(), "5");
    EXPECT_EQ(again->BackgroundBMP->text(), "/srv/bg.bmp");
    again->show();
    again->close();
    EXPECT_EQ(again->result(), mrCancel);
    EXPECT_EQ(ReadStore(), stored);
    EXPECT_TRUE(FErrors.empty());
}

// Settings copied from 64-bit Windows, where a 32-bit build keeps them under WOW6432Node, are shown; Save writes
// them to the program's own key and leaves the copied one as it was.
TEST_F(PrefsFormTest, TheKeyOfA32BitBuildIsShownAndSavedAsOurOwn) {
    // Each separator is four backslashes in this source, two in the store file and one in the
    // field, which is why the field is expected to read C:\Scores\bg.bmp.
    const QByteArray values = SavedValues(5, 6, "C:\\\\Scores\\\\bg.bmp", 700, 500, 4, 90);
    const QByteArray copied = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Pellarin\\Quorvel]\n" + values;
    WriteStore(copied);
    const auto form = MakeForm();
    EXPECT_EQ(form->SetX->text(), "5");
    EXPECT_EQ(form->SetY->text(), "6");
    EXPECT_EQ(form->BackgroundBMP->text(), "C:\\Scores\\bg.bmp");
    EXPECT_EQ(form->SetWidth->text(), "700");
    EXPECT_EQ(form->SetHeight->text(), "500");
    EXPECT_EQ(form->NumberRows->text(), "4");
    EXPECT_EQ(form->AutoHideTime->text(), "90");
    form->show();
    form->SaveButton->click();
    EXPECT_TRUE(FErrors.empty());
    // The program's own key is appended as a new section with the same seven values, since nothing
    // was edited between loading and saving.
    EXPECT_EQ(ReadStore(), copied + "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n" + values);
}

TEST_F(PrefsFormTest, ModalRunsEndWithTheButtonsResult) {
    const struct {
        const char* how;
        std::function<void(TPrefsForm&)> close;
        int result;
    } cases[] = {
        {"Save", [](TPrefsForm& form) { form.SaveButton->click(); }, mrOk},
        {"Cancel", [](TPrefsForm& form) { form.CloseButton->click(); }, mrCancel},
        {"closing the window", [](TPrefsForm& form) { form.close(); }, mrCancel},
    };
    for (const auto& c : cases) {
        const auto form = MakeForm();
        int result = -1;
        // The modal window found here is the form itself, so the argument is ignored. The closing
        // action runs inside exec, which then returns and fills in the result before AnswerModal
        // does.
        EXPECT_TRUE(AnswerModal([&] { result = form->exec(); }, [&](QWidget*) { c.close(*form); })) << c.how;
        EXPECT_EQ(result, c.result) << c.how;
    }
    EXPECT_TRUE(FErrors.empty());
}

TEST_F(PrefsFormTest, KeyCannotBeOpened) {
    // Neither at creation (no message, designed values) nor at saving.
    BlockStoreFolder();
    const auto form = MakeForm();
    EXPECT_TRUE(FErrors.empty());
    // These are design values, not the screen's size: the screen defaults are used when the key
    // could be opened but holds no value.
    EXPECT_EQ(form->SetWidth->text(), "0");
    EXPECT_EQ(form->SetHeight->text(), "0");
    EXPECT_EQ(form->BackgroundBMP->text(), "");
    EXPECT_EQ(form->NumberRows->text(), "2");
    EXPECT_EQ(form->AutoHideTime->text(), "180");
    EXPECT_TRUE(form->SampleImage->Picture().Empty());
    form->show();
    form->SaveButton->click();
    // SetX and SetY fail silently; BackgroundBMP's failure ends the saving and is reported; the dialog closes.
    EXPECT_EQ(FErrors, std::vector<std::string>{"Failed to set data for 'BackgroundBMP'"});
    EXPECT_EQ(form->result(), mrOk);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PrefsFormTest, KeyRemovedBeforeSaving) {
    const auto form = MakeForm();
    // The other key has a SetX of its own, which a save must neither change nor mistake for the
    // program's.
    const QByteArray otherKeyOnly = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"SetX\"=dword:00000001\n";
    // Replacing the whole store after the form was made removes the key that the form created on
    // opening.
    WriteStore(otherKeyOnly);
    form->show();
    form->SaveButton->click();
    EXPECT_EQ(FErrors, std::vector<std::string>{"Failed to set data for 'BackgroundBMP'"});
    EXPECT_EQ(form->result(), mrOk);
    // Saving does not create the key again; the store stays byte for byte the same.
    EXPECT_EQ(ReadStore(), otherKeyOnly);
}

TEST_F(PrefsFormTest, PickingAPicture) {
    const auto form = MakeForm();
    const QString first = MakePicture("first.bmp", "BMP", 10);
    // Suffixes are matched without regard to case. The last file is refused, so the sample keeps
    // the 48 pixel wide picture of the case before it; the order of the cases therefore matters.
    const struct {
        QString file;
        std::string error;
        int width;  // of the sample's picture afterwards
    } cases[] = {
        {first, "", 10},
        {MakePicture("photo.JPG", "JPG", 64), "", 64},
        {MakePicture("SAMPLE.BMP", "BMP", 48), "", 48},
        {MakePicture("notes.txt", "BMP", 20), "Unknown picture file extension (.txt)", 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        FErrors.clear();
        int runs = 0;
        // Stands in for the real file dialog: it sets the file name and returns true for an
        // accepted choice. It refers to locals of this iteration, so it must be replaced before
        // the next click, as the next iteration and the code after the loop do.
        form->OpenDialog1->ShowDialog = [&](TOpenDialog& dialog) {
            ++runs;
            EXPECT_EQ(dialog.FilterIndex, 2);
            dialog.FileName = c.file;
            return true;
        };
        form->BackgroundBmpButton->click();
        EXPECT_EQ(runs, 1);
        // The path goes into the field even when the picture cannot be loaded, as with notes.txt.
        EXPECT_EQ(form->BackgroundBMP->text(), c.file);
        EXPECT_EQ(FErrors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(form->SampleImage->Picture().Width(), c.width);
    }
    // A click on the sample picks too; cancelling changes nothing.
    int runs = 0;
    // The comma counts the call and then returns false, which stands for a cancelled dialog.
    form->OpenDialog1->ShowDialog = [&](TOpenDialog&) { return ++runs, false; };
    form->show();
    QTest::mouseClick(form->SampleImage, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->BackgroundBMP->text(), cases[3].file);
    EXPECT_EQ(form->SampleImage->Picture().Width(), 48);
}

TEST_F(PrefsFormTest, TheFileDialogOpensOnTheGraphicsEntry) {
    const QString picture = MakePicture("Pick.Bmp", "BMP", 12);
    const auto form = MakeForm();
    const bool opened = AnswerModal(
        [&] { form->BackgroundBmpButton->click(); },
        [&](QWidget* modal) {
            // The cast succeeds only for Qt's own dialog widget, which the test needs in order to
            // operate it.
            auto* files = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->nameFilters(), form->OpenDialog1->NameFilters());
            EXPECT_EQ(files->selectedNameFilter(), "All graphics files (*.bmp;*.gif;*.jpg;*.jpeg;*.ico;*.emf;*.wmf)");
            // Without case sensitivity the *.bmp pattern also accepts a file named Pick.Bmp.
            EXPECT_FALSE(files->filter() & QDir::CaseSensitive);
            // Index 2 in this zero-based list is the Bitmap entry, which FilterIndex counts as 3.
            files->selectNameFilter(form->OpenDialog1->NameFilters()[2]);
            files->selectFile(picture);
            // The cast is needed because accept is public in QDialog but protected in QFileDialog;
            // the call is virtual and still reaches the override.
            static_cast<QDialog*>(files)->accept();  // QFileDialog's own accept takes the selection
        });
    EXPECT_TRUE(opened);
    EXPECT_EQ(form->BackgroundBMP->text(), picture);
    EXPECT_EQ(form->SampleImage->Picture().Width(), 12);
    // The entry the user left selected is the one the next opening starts on.
    EXPECT_EQ(form->OpenDialog1->FilterIndex, 3);
}

TEST_F(PrefsFormTest, AnUnloadablePictureEndsTheLoadingOnly) {
    const QString notes = MakePicture("background.txt", "BMP");
    WriteStore(QuorvelStore("\"BackgroundBMP\"=\"" + notes.toUtf8() + "\"\n\"NumberRows\"=dword:00000005\n"));
    const auto form = MakeForm();
    EXPECT_EQ(FErrors, std::vector<std::string>{"Unknown picture file extension (.txt)"});
    EXPECT_EQ(form->BackgroundBMP->text(), notes);
    // NumberRows comes after BackgroundBMP in the loading order, so reading 5 and not the default
    // of 2 shows that the failed picture did not stop the remaining fields from loading.
    EXPECT_EQ(form->NumberRows->text(), "5");
    EXPECT_TRUE(form->SampleImage->Picture().Empty());
}

TEST_F(PrefsFormTest, ErrorsWithoutAReporterGoToAnErrorBox) {
    const QString damaged = FConfigHome.path() + "/damaged.bmp";
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first two bytes are the signature of a bitmap file, but no valid header follows. The
        // enclosing block closes the file, so the text is on disk before anything reads it.
        file.write("BM not really a bitmap");
    }
    std::string message;
    // The expected text is taken from the loader itself, so this test does not depend on its
    // wording. An exception of another type is not caught and fails the test.
    try {
        TPicture().LoadFromFile(damaged.toStdString());
    } catch (const EInvalidGraphic& error) {
        message = error.what();
    }
    ASSERT_FALSE(message.empty());
    WriteStore(QuorvelStore("\"BackgroundBMP\"=\"" + damaged.toUtf8() + "\"\n"));
    // The box waits for the dialog to be on the screen: shown before, it would be under the modal dialog.
    const auto form = std::make_unique<TPrefsForm>();
    // Construction has already met the damaged picture, yet no box may be open at this point.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const bool shown = AnswerModal(
        [&] {
            // Nothing is clicked: showing the form and handling the pending events is enough to
            // bring up the box.
            form->show();
            QCoreApplication::processEvents();
        },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), form.get());
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(box->text().toStdString(), ErrorReportText(message));
            EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            box->button(QMessageBox::Ok)->click();
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(form->BackgroundBMP->text(), damaged);
}

TEST_F(PrefsFormTest, AboutShowsTwoLines) {
    const auto form = MakeForm();
    form->show();
    const bool shown =
        AnswerModal([&] { form->AboutButton->click(); },
                    [&](QWidget* modal) {
                        auto* box = qobject_cast<QMessageBox*>(modal);
                        ASSERT_NE(box, nullptr);
                        EXPECT_EQ(box->text(), QString::fromUtf8("Quorvel is a scoreboard program designed to work "
                                                                 "with Ambrix.\nCopyright \u00A9 2026 the Quorvel "
                                                                 "developers."));
                        EXPECT_EQ(box->windowTitle(), QGuiApplication::applicationDisplayName());
                        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
                        EXPECT_EQ(box->textFormat(), Qt::PlainText);
                        EXPECT_EQ(box->buttons().size(), 1);
                        box->button(QMessageBox::Ok)->click();
                    });
    EXPECT_TRUE(shown);
    // Closing the About box must leave the dialog behind it open.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(FErrors.empty());
}

// Every setting of the dialog has its field, named after it and marked for the store, with the table's limits and
// design value (what a dialog that cannot read the store shows); the others have none.
TEST_F(PrefsFormTest, EverySettingHasItsField) {
    // With the store out of reach the fields keep their design values. If the key could be opened,
    // SetWidth, for one, would show the width of a screen instead.
    BlockStoreFolder();
    const auto form = MakeForm();
    for (const TSettingDef& setting : kSettings) {
        SCOPED_TRACE(setting.Name);
        // Searching direct children only keeps widgets nested inside a control from being taken
        // for a field.
        QObject* field = form->findChild<QObject*>(setting.Name, Qt::FindDirectChildrenOnly);
        if (!setting.InDialog) {
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("Tag").toInt(), 42);
        // Text settings have no numeric limits or value to compare, so the kind of control is all
        // that is checked.
        if (setting.Type == TSettingType::Text) {
            EXPECT_NE(qobject_cast<QLineEdit*>(field), nullptr);
            continue;
        }
        auto* spin = qobject_cast<TSpinEdit*>(field);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->MinValue(), setting.MinValue);
        EXPECT_EQ(spin->MaxValue(), setting.MaxValue);
        EXPECT_EQ(spin->Value(), setting.DialogValue);
    }
}

// A Save on a full disk reports the failure with its reason, and by then nothing has been damaged.
TEST_F(PrefsFormTest, SaveOnAFullDiskKeepsTheStore) {
    // The mount covers the store's folder, so it has to be in place before the store is written;
    // the file then lives on the small disk that is filled later.
    testing::TScratchMount disk(QFileInfo(StorePath()).absolutePath());
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QByteArray stored = QuorvelStore(SavedValues(5, 6, "/srv/bg.bmp", 700, 500, 4, 90));
    WriteStore(stored);
    std::vector<std::string> errors;
    QByteArray whenReported;
    // The form is made directly because its reporter has to read the store at the moment of the
    // failure. Reading it only after the click would miss damage that was repaired in between.
    TPrefsForm form(nullptr, [&](const std::exception& error) {
        errors.push_back(error.what());
        whenReported = ReadStore();
    });
    ASSERT_TRUE(errors.empty());
    form.SetX->SetValue(99);
    form.BackgroundBMP->setText("/srv/other.bmp");
    // The disk is filled after the form has loaded and been edited, so that the save is the first
    // step to run out of space.
    ASSERT_TRUE(disk.Fill());
    form.show();
    form.SaveButton->click();
    // There is one message although SetX is changed too: a number that cannot be written before
    // BackgroundBMP fails silently. The second line of the message names the store file and the
    // system's reason.
    EXPECT_EQ(errors, std::vector<std::string>{"Failed to set data for 'BackgroundBMP'\n" + StorePath().toStdString() +
                                               ": No space left on device"});
    EXPECT_EQ(whenReported, stored);
    EXPECT_EQ(ReadStore(), stored);
    // The dialog still ends with mrOk, so the result does not tell a caller whether the values
    // were stored; the reporter does.
    EXPECT_EQ(form.result(), mrOk);
}

}  // namespace
}  // namespace quorvel
