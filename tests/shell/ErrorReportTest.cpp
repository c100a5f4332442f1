/*
 * Checks how TErrorReport turns errors into message boxes: one box at a time, opened without
 * blocking, while later messages wait in a list of three. CloseBox() clicks the open box away and
 * runs the event loop, which brings up the next waiting message, so tests call it between looks at
 * successive boxes. When the list is full its oldest message is dropped, and the next box tells
 * how many were lost.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include "core/Errors.h"
#include "shell/ErrorReport.h"

namespace quorvel {
namespace {

class ErrorReportTest : public ::testing::Test {
  protected:
    // Presses OK on the box on screen and waits for the report to move on.
    void CloseBox() {
        QMessageBox* box = FReport.CurrentBox();
        // A failed ASSERT returns from CloseBox() only; the calling test goes on.
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    QWidget FWindow;
    // Declared after FWindow, whose address it takes, so it is destroyed first. The 3 is the
    // number of messages that may wait behind the open box.
    TErrorReport FReport{&FWindow, 3};
};

TEST_F(ErrorReportTest, ShowsTheTextWithTheFullStopRuleAsPlainText) {
    // The rows fit one rule: a full stop is added when the last character comes after '.' in
    // ASCII. So "8" and ">" get one, while ")", a blank and "." itself do not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"Already a sentence.", "Already a sentence."},
        {"Ends in a blank ", "Ends in a blank "},
        {"Code 10048", "Code 10048."},
        {"<b>Bold</b> <img src=\"x.png\">", "<b>Bold</b> <img src=\"x.png\">."},
        {"Caf\xE9 ", "Caf\u00E9 "},  // a Windows-1252 byte from a sender
    };
    for (const auto& [message, shown] : cases) {
        FReport.Show(EConvertError(message));
        QMessageBox* box = FReport.CurrentBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), shown);
        // In Qt's automatic text format the row with tags could be rendered as rich text instead
        // of being shown literally.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), "Quorvel");
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_TRUE(box->isVisible()) << "shown at once, without waiting for the box to close";
        EXPECT_TRUE(box->informativeText().isEmpty());
        // Without this the next row's message would wait in the list, and CurrentBox() would still
        // be this row's box.
        CloseBox();
    }
    EXPECT_EQ(FReport.CurrentBox(), nullptr);
}

TEST_F(ErrorReportTest, ErrorsWaitForTheOpenBoxAndOnlyTheLatestAreKept) {
    // Error 1 opens the box and 2 to 4 fill the list. Error 5 then pushes out 2, and 6 pushes out
    // 3, which leaves 4, 5 and 6 waiting and a count of 2. Waiting messages are stored without the
    // full stop that the box adds.
    for (int i = 1; i <= 6; ++i)
        FReport.Show("Error " + std::to_string(i));
    ASSERT_NE(FReport.CurrentBox(), nullptr);
    EXPECT_EQ(FReport.CurrentBox()->text(), "Error 1.");
    EXPECT_EQ(FReport.Waiting(), (std::deque<std::string>{"Error 4", "Error 5", "Error 6"}));
    EXPECT_EQ(FReport.Dropped(), 2u);

    CloseBox();
    ASSERT_NE(FReport.CurrentBox(), nullptr);
    EXPECT_EQ(FReport.CurrentBox()->text(), "Error 4.");
    EXPECT_EQ(FReport.CurrentBox()->informativeText(), "2 earlier errors were not shown.");
    // The count starts again once a box has told it, so a loss is announced in one box only.
    EXPECT_EQ(FReport.Dropped(), 0u);

    // 5 and 6 are still waiting, so 7 fills the list and 8 pushes out 5.
    FReport.Show("Error 7");
    FReport.Show("Error 8");
    EXPECT_EQ(FReport.Dropped(), 1u);
    CloseBox();
    EXPECT_EQ(FReport.CurrentBox()->text(), "Error 6.");
    EXPECT_EQ(FReport.CurrentBox()->informativeText(), "1 earlier error was not shown.");
    CloseBox();
    EXPECT_EQ(FReport.CurrentBox()->text(), "Error 7.");
    EXPECT_TRUE(FReport.CurrentBox()->informativeText().isEmpty());
    CloseBox();
    EXPECT_EQ(FReport.CurrentBox()->text(), "Error 8.");
    CloseBox();
    EXPECT_EQ(FReport.CurrentBox(), nullptr);
    EXPECT_TRUE(FReport.Waiting().empty());
}

TEST_F(ErrorReportTest, AThousandErrorsMakeOneBoxAndABoundedList) {
    for (int i = 0; i < 1000; ++i)
        FReport.Show("Bad datagram " + std::to_string(i));
    int boxes = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible())
            ++boxes;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(FReport.Waiting().size(), 3u);
    EXPECT_EQ(FReport.Waiting().back(), "Bad datagram 999");
    // Of 1000 messages one is in the box and three wait: 1000 - 1 - 3 = 996.
    EXPECT_EQ(FReport.Dropped(), 996u);
}

// A message shown in a box of its own is counted as shown; a note for the desk is kept as the last error and
// counted apart, and opens no box, now or after the open one closes.
TEST_F(ErrorReportTest, CountedAndNotedMessagesReachTheDeskWithoutABoxOfThisReport) {
    FReport.Count("Socket error 10049 occurred.");
    EXPECT_EQ(FReport.CurrentBox(), nullptr);
    EXPECT_EQ(FReport.Reported(), 1u);
    EXPECT_EQ(FReport.LastMessage(), "Socket error 10049 occurred.");
    EXPECT_GT(FReport.LastUnixMs(), 0);

    FReport.Show("Error 1");
    FReport.Note("A message was not shown");
    // Count() and Show() added one each. Note() raises only its own counter, though it does
    // replace the last message.
    EXPECT_EQ(FReport.Reported(), 2u);
    EXPECT_EQ(FReport.Noted(), 1u);
    EXPECT_EQ(FReport.LastMessage(), "A message was not shown");
    EXPECT_TRUE(FReport.Waiting().empty());
    CloseBox();
    EXPECT_EQ(FReport.CurrentBox(), nullptr);
}

}  // namespace
}  // namespace quorvel
