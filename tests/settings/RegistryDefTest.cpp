/*
 * Checks how TRegistryDef reads values with a default to fall back on, moves values between the
 * store and Qt controls, and opens the program's settings key. The tests put registry-file text
 * into a store file or start without one, set the root, open a key, then compare the reads, the
 * controls or the file's text. The control tests share one panel, where a control's object name
 * picks its value and its class picks the type. The later tests turn to OpenSettingsKey, which
 * fixes what the following reads see and may let a copied key stand in for the program's own.
 */
#include "settings/RegistryDef.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "settings/SpinEdit.h"
#include "tests/support/ExpectThrow.h"
#include "tests/support/FileOpens.h"
#include "tests/system/QtPrinters.h"
#include "tests/system/RegistryFixture.h"
#include "tests/system/StoreFixture.h"

namespace quorvel {
namespace {

using testing::kQuorvelKey;
using testing::OpensDuring;
using testing::QuorvelStore;

class RegistryDefTest : public testing::StoreTest {
  protected:
    // The root is set before the key is opened, because the path is looked up under the current
    // root. Passing true creates the key, so a test may start without a store file. A failed
    // ASSERT_TRUE returns from this helper only: the test is marked as failed, but its next lines
    // still run.
    void OpenQuorvelKey(TRegistryDef& store) {
        store.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(store.OpenKey(kQuorvelKey, true));
    }
};

// Each row is the raw right-hand side of a NumberRows line. The default is 99, which no row
// stores, so an expected 99 means that the value was refused.
TEST_F(RegistryDefTest, ReadIntegerDefAcceptsDwordsAndIntegerTexts) {
    // Leading blanks are skipped, but a trailing blank or a tab refuses the text. A plus sign may
    // stand before decimal digits, while a minus before a hexadecimal text is refused. Hexadecimal
    // is taken as 32 bits, so $FFFFFFFF gives -1, whereas decimal must fit an int: 2147483647
    // passes and 2147483648, one more, gives 99.
    const struct {
        QByteArray stored;
        int expected;
    } cases[] = {
        {"dword:0000000c", 12},
        {"dword:ffffffff", -1},
        {"\"3\"", 3},
        {"\" 3\"", 3},
        {"\"3 \"", 99},
        {"\"\\t3\"", 99},
        {"\"+7\"", 7},
        {"\"$10\"", 16},
        {"\"0x10\"", 16},
        {"\"X1f\"", 31},
        {"\"$FFFFFFFF\"", -1},
        {"\"-0x10\"", 99},
        // A hexadecimal text has at most 8 digits, leading zeros counted; decimal zeros never count.
        {"\"$00000010\"", 16},
        {"\"0X0000000F\"", 15},
        {"\"  $FFFFFFFF\"", -1},
        {"\"$000000010\"", 99},
        {"\"0x000000001\"", 99},
        {"\"x0FFFFFFFF\"", 99},
        {"\"000000000012\"", 12},
        {"\"2147483647\"", 2147483647},
        {"\"2147483648\"", 99},
        {"\"-2147483648\"", -2147483648},
        {"\"\"", 99},
        {"\"1.5\"", 99},
        {"hex(2):33,00", 99},  // an expandable string does not count
        {"hex:03,00,00,00", 99},
        {"hex(7):33,00,00", 99},
    };
    // Every row gets a fresh file and a fresh store object, so no key or value is carried over
    // from the row before.
    for (const auto& c : cases) {
        WriteStore(QuorvelStore("\"NumberRows\"=" + c.stored + "\n"));
        TRegistryDef store;
        OpenQuorvelKey(store);
        EXPECT_EQ(store.ReadIntegerDef("NumberRows", 99), c.expected) << c.stored.constData();
    }
    // The file still holds the last row, which has no value of this name. The default comes back
    // unchanged, negative as it is.
    TRegistryDef store;
    OpenQuorvelKey(store);
    EXPECT_EQ(store.ReadIntegerDef("Missing", -4), -4);
}

// Both reads test the stored type before they take the data: a type they don't accept gives the
// default, while an accepted type with unusable data throws.
TEST_F(RegistryDefTest, ReadStringDefAndReadBoolDef) {
    WriteStore(
        QuorvelStore("\"Twelve\"=dword:0000000c\n"
                     "\"MinusFive\"=dword:fffffffb\n"
                     "\"Two\"=dword:00000002\n"
                     "\"Zero\"=dword:00000000\n"
                     "\"One\"=\"1\"\n"
                     "\"Expand\"=hex(2):25,48,4f,4d,45,25,00\n"
                     "\"Binary\"=hex:41,00\n"
                     "\"Long\"=hex(4):01,00,00,00,00\n"));
    TRegistryDef store;
    OpenQuorvelKey(store);
    // An integer becomes signed decimal text, so fffffffb reads as -5. An expandable string counts
    // as text here, unlike in ReadIntegerDef, and its variable is not replaced. Binary data gives
    // the default.
    const struct {
        std::string name;
        std::string text;
    } texts[] = {{"Twelve", "12"},     {"MinusFive", "-5"},   {"One", "1"},
                 {"Expand", "%HOME%"}, {"Binary", "default"}, {"Missing", "default"}};
    for (const auto& c : texts)
        EXPECT_EQ(store.ReadStringDef(c.name, "default"), c.text) << c.name;

    // Only an integer counts as a flag, and any value but 0 is true, as the 2 shows. The text
    // \"1\" is not converted: it stands here twice with opposite defaults, and each time the
    // default comes back.
    const struct {
        std::string name;
        bool defaultValue;
        bool expected;
    } flags[] = {{"Two", false, true}, {"Zero", true, false},   {"One", false, false},
                 {"One", true, true},  {"Missing", true, true}, {"Expand", false, false}};
    for (const auto& c : flags)
        EXPECT_EQ(store.ReadBoolDef(c.name, c.defaultValue), c.expected) << c.name;

    // The type test passes, so a bad REG_DWORD is still an error.
    EXPECT_THROW_MSG(store.ReadIntegerDef("Long", 0), ERegistryException, "Failed to get data for 'Long'");
    // The text of a REG_DWORD is made from its integer, so five bytes where four belong fail here
    // with the same message, and the default does not hide it.
    EXPECT_THROW_MSG(store.ReadStringDef("Long", ""), ERegistryException, "Failed to get data for 'Long'");
}

// Underscores become blanks first and the ends are trimmed afterwards, so \"_Edge__\" passes
// through \" Edge  \" to \"Edge\". In the other order the outer blanks would stay in the value's
// name. A tab at the end is trimmed too, and the result is UTF-8.
TEST(ControlValueName, BlanksForUnderscoresTrimmed) {
    EXPECT_EQ(ControlValueName("SetX"), "SetX");
    EXPECT_EQ(ControlValueName("Auto_Hide_Time"), "Auto Hide Time");
    EXPECT_EQ(ControlValueName("_Edge__"), "Edge");
    EXPECT_EQ(ControlValueName(QString::fromUtf8("\tR\xC3\xA9glage_")), "R\xC3\xA9glage");
    EXPECT_EQ(ControlValueName(""), "");
}

// A dialog with one control of each kind, each named after its value.
struct ControlPanel {
    // Declared first, so it is built before the controls that take it as their parent. As a Qt
    // parent it also deletes them, so the raw pointers below must not be deleted.
    QWidget form;
    QCheckBox* check = new QCheckBox(&form);
    QRadioButton* radio = new QRadioButton(&form);
    QComboBox* combo = new QComboBox(&form);
    QLineEdit* edit = new QLineEdit(&form);
    QLabel* label = new QLabel(&form);
    TSpinEdit* spin = new TSpinEdit(&form);
    QSpinBox* spinBox = new QSpinBox(&form);
    QPushButton* button = new QPushButton(&form);

    // The limits matter to the tests: three items make index 2 valid, and the maximum of 3600 is
    // what a loaded 5000 is cut down to. The button has a name like the others, so when it is
    // passed over that is due to its class.
    ControlPanel() {
        check->setObjectName("Check");
        radio->setObjectName("Radio");
        combo->setObjectName("Combo");
        combo->addItems({"a", "b", "c"});
        edit->setObjectName("Edit");
        label->setObjectName("Label");
        spin->setObjectName("Auto_Hide_Time");
        spin->SetMaxValue(3600);
        spinBox->setObjectName("SpinBox");
        spinBox->setRange(0, 100);
        button->setObjectName("Button");
    }
    // SaveControl is called in this order, and the file text expected after saving lists the
    // values in the same order.
    std::vector<QObject*> All() { return {check, radio, combo, edit, label, spin, spinBox, button}; }
};

// The stored types differ from what the controls hold on purpose: the combo box takes its index
// from the text \"2\", the label shows the integer 2a as 42, and a 5 checks the radio button. The
// spin field's 1388 is 5000, above its maximum.
TEST_F(RegistryDefTest, LoadControlSetsEachKindFromItsValue) {
    WriteStore(
        QuorvelStore("\"Check\"=dword:00000001\n"
                     "\"Radio\"=dword:00000005\n"
                     "\"Combo\"=\"2\"\n"
                     "\"Edit\"=\"/srv/bg.bmp\"\n"
                     "\"Label\"=dword:0000002a\n"
                     "\"Auto Hide Time\"=dword:00001388\n"
                     "\"SpinBox\"=\"40\"\n"
                     "\"Button\"=\"never read\"\n"));
    ControlPanel panel;
    panel.button->setText("&Save");
    TRegistryDef store;
    OpenQuorvelKey(store);
    for (QObject* control : panel.All())
        store.LoadControl(control);
    // Its name matches a stored value, yet it is no control, so the load must do nothing with it.
    // The same holds for a null pointer. An exception from either call would fail the test.
    QObject notAControl;
    notAControl.setObjectName("Check");
    store.LoadControl(&notAControl);
    store.LoadControl(nullptr);

    EXPECT_TRUE(panel.check->isChecked());
    EXPECT_TRUE(panel.radio->isChecked());
    EXPECT_EQ(panel.combo->currentIndex(), 2);
    EXPECT_EQ(panel.edit->text(), "/srv/bg.bmp");
    EXPECT_EQ(panel.label->text(), "42");
    EXPECT_EQ(panel.spin->text(), "3600");  // clamped on load
    EXPECT_EQ(panel.spinBox->value(), 40);
    EXPECT_EQ(panel.button->text(), "&Save");
}

// Two values are present with a type their control does not accept, and the others are missing.
// Each control was given a state first, and that state is the default handed to the read, so it
// has to survive. Had the text \"1\" been converted, the check box would now be checked.
TEST_F(RegistryDefTest, LoadControlKeepsTheCurrentValueAsDefault) {
    WriteStore(QuorvelStore("\"Check\"=\"1\"\n\"Auto Hide Time\"=hex:01\n"));
    ControlPanel panel;
    panel.check->setChecked(false);
    panel.combo->setCurrentIndex(1);
    panel.edit->setText("typed");
    panel.label->setText("caption");
    panel.spin->SetValue(180);
    TRegistryDef store;
    OpenQuorvelKey(store);
    for (QObject* control : panel.All())
        store.LoadControl(control);
    EXPECT_FALSE(panel.check->isChecked());
    EXPECT_EQ(panel.combo->currentIndex(), 1);
    EXPECT_EQ(panel.edit->text(), "typed");
    EXPECT_EQ(panel.label->text(), "caption");
    EXPECT_EQ(panel.spin->text(), "180");
}

// No store is written beforehand: opening the key creates it, and the whole file is compared
// afterwards.
TEST_F(RegistryDefTest, SaveControlWritesEachKindWithItsType) {
    ControlPanel panel;
    panel.check->setChecked(true);
    panel.combo->setCurrentIndex(1);
    panel.edit->setText("");
    panel.label->setText("Top");
    panel.spin->SetValue(60);
    panel.spinBox->setValue(7);
    TRegistryDef store;
    OpenQuorvelKey(store);
    for (QObject* control : panel.All())
        store.SaveControl(control);
    // Flags, the combo box's index and both spin fields are saved as integers, 60 as 3c, and the
    // edit field and the label as text. The radio button is written although it is unchecked, and
    // the push button leaves no line.
    EXPECT_EQ(ReadStore(), QuorvelStore("\"Check\"=dword:00000001\n"
                                        "\"Radio\"=dword:00000000\n"
                                        "\"Combo\"=dword:00000001\n"
                                        "\"Edit\"=\"\"\n"
                                        "\"Label\"=\"Top\"\n"
                                        "\"Auto Hide Time\"=dword:0000003c\n"
                                        "\"SpinBox\"=dword:00000007\n"));
    // An emptied edit field is stored as an empty text. The value is neither left out nor removed,
    // so a later load finds it instead of falling back to a default.
    EXPECT_EQ(store.GetDataType("Edit"), TRegDataType::rdString);
    EXPECT_EQ(store.ReadString("Edit"), "");
}

// The root is set but no key is opened, so there is nowhere to write. The edit field is renamed to
// show that the message names the value after the control.
TEST_F(RegistryDefTest, SaveControlWithNoKeyOpen) {
    ControlPanel panel;
    panel.edit->setObjectName("BackgroundBMP");
    TRegistryDef store;
    store.SetRootKey(HKEY_LOCAL_MACHINE);
    // A spin field's save fails without a word; every other kind reports the refusal.
    EXPECT_NO_THROW(store.SaveControl(panel.spin));
    EXPECT_NO_THROW(store.SaveControl(panel.spinBox));
    EXPECT_THROW_MSG(store.SaveControl(panel.edit), ERegistryException, "Failed to set data for 'BackgroundBMP'");
    EXPECT_THROW_MSG(store.SaveControl(panel.check), ERegistryException, "Failed to set data for 'Check'");
    EXPECT_THROW_MSG(store.SaveControl(panel.radio), ERegistryException, "Failed to set data for 'Radio'");
    EXPECT_THROW_MSG(store.SaveControl(panel.combo), ERegistryException, "Failed to set data for 'Combo'");
    EXPECT_THROW_MSG(store.SaveControl(panel.label), ERegistryException, "Failed to set data for 'Label'");
    EXPECT_NO_THROW(store.SaveControl(panel.button));
    // A save without an open key must not create the file, whether it threw or stayed silent.
    EXPECT_FALSE(QFile::exists(StorePath()));
}

// The reads are virtual, and LoadControl goes through them.
TEST_F(RegistryDefTest, LoadControlReadsThroughTheVirtualReads) {
    // No key is ever opened on this store, so the values seen below can only come from these
    // overrides.
    struct FixedStore : TRegistryDef {
        int ReadIntegerDef(const std::string& name, int) const override { return name == "Auto Hide Time" ? 77 : 0; }
        std::string ReadStringDef(const std::string&, const std::string&) const override { return "fixed"; }
        bool ReadBoolDef(const std::string&, bool) const override { return true; }
    };
    ControlPanel panel;
    FixedStore store;
    for (QObject* control : panel.All())
        store.LoadControl(control);
    EXPECT_EQ(panel.spin->Value(), 77);
    EXPECT_EQ(panel.edit->text(), "fixed");
    EXPECT_TRUE(panel.check->isChecked());
}

// Opening the settings key reads the file once, also where the copied key stands in; the reads then take their
// type and data together from that snapshot, so an edit in between can neither mismatch them nor cost a reading.
TEST_F(RegistryDefTest, TheOpenReadsTheFileOnceAndTheReadsNever) {
    // Both stores hold the same values, once under the program's own key and once under the copied
    // one, so the same reads must give 7 from either.
    const QByteArray values = "\"Number\"=dword:00000007\n\"Text\"=\"7\"\n";
    const struct {
        const char* what;
        QByteArray store;
    } stores[] = {
        {"our key", QuorvelStore(values)},
        {"the copied key",
         QuorvelStore("\n") + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Pellarin\\Quorvel]\n" + values},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.what);
        WriteStore(s.store);
        TRegistryDef store;
        store.SetRootKey(HKEY_LOCAL_MACHINE);
        // The count covers the opens of the store file while the lambda runs. ASSERT_TRUE leaves
        // just the lambda, so the count is compared even after a failed open.
        EXPECT_EQ(OpensDuring(StorePath(), [&] { ASSERT_TRUE(store.OpenSettingsKey(false)); }), 1);
        // The file now has a text where the integer was, no \"Text\" value and no copied key. A
        // read that went back to it would give its default or nothing instead of 7.
        WriteStore(QuorvelStore("\"Number\"=\"x\"\n"));
        const struct {
            const char* what;
            std::function<void()> read;
        } reads[] = {
            {"integer of a REG_DWORD", [&] { EXPECT_EQ(store.ReadIntegerDef("Number", 0), 7); }},
            {"integer of a REG_SZ", [&] { EXPECT_EQ(store.ReadIntegerDef("Text", 0), 7); }},
            {"stored integer", [&] { EXPECT_EQ(store.StoredInteger("Text"), 7); }},
            {"text of a REG_DWORD", [&] { EXPECT_EQ(store.ReadStringDef("Number", ""), "7"); }},
            {"text of a REG_SZ", [&] { EXPECT_EQ(store.ReadStringDef("Text", ""), "7"); }},
            {"flag", [&] { EXPECT_TRUE(store.ReadBoolDef("Number", false)); }},
        };
        for (const auto& c : reads)
            EXPECT_EQ(OpensDuring(StorePath(), c.read), 0) << c.what;
    }
}

// What ReadIntegerDef reads, or nothing where it gives the default: the window tells a stored 0 from none.
TEST_F(RegistryDefTest, StoredIntegerOnlyWhereThereIsOne) {
    WriteStore(
        QuorvelStore("\"Zero\"=dword:00000000\n\"Text\"=\" -5\"\n\"Word\"=\"five\"\n"
                     "\"Expand\"=hex(2):35,00\n\"Binary\"=hex:05\n"));
    TRegistryDef store;
    OpenQuorvelKey(store);
    const struct {
        const char* name;
        std::optional<int> expected;
    } cases[] = {{"Zero", 0}, {"Text", -5}, {"Word", {}}, {"Expand", {}}, {"Binary", {}}, {"Missing", {}}};
    // Checks that the two calls agree: wherever StoredInteger gives nothing, ReadIntegerDef must
    // give 99. \"Zero\" is the row that separates them, a stored 0 that must not pass for a
    // missing value.
    for (const auto& c : cases) {
        EXPECT_EQ(store.StoredInteger(c.name), c.expected) << c.name;
        EXPECT_EQ(store.ReadIntegerDef(c.name, 99), c.expected.value_or(99)) << c.name;
    }
}

// A 32-bit build's settings, exported on 64-bit Windows, are under WOW6432Node. They are read while our own key
// holds none of the settings; writes go to our own key, which from then on is the one read.
TEST_F(RegistryDefTest, TheKeyOfA32BitBuildIsReadWhileOursHoldsNoSetting) {
    // Backslashes are escaped twice, once for C++ and once for the registry file, so four of them
    // in a path here are one in the value read.
    const QByteArray copied =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Pellarin\\Quorvel]\n"
        "\"NumberRows\"=dword:00000003\n"
        "\"BackgroundBMP\"=\"C:\\\\Scores\\\\bg.bmp\"\n";
    const std::string windowsPath = "C:\\Scores\\bg.bmp";
    // fromCopy says whether the first reads come from the copied key. \"Other\" is not a setting,
    // so it does not stop the copy from standing in. AutoHideTime is one, and it alone shuts the
    // copy out for every setting, even for those our key lacks.
    const struct {
        const char* what;
        QByteArray store;
        bool fromCopy;
    } cases[] = {
        {"only the copied key", "REGEDIT4\n\n" + copied, true},
        {"our key empty", QuorvelStore("\n") + copied, true},
        {"our key with no setting", QuorvelStore("\"Other\"=dword:00000008\n\n") + copied, true},
        {"keys named in another case", QuorvelStore("\n") + QByteArray(copied).replace("WOW6432Node", "wow6432node"),
         true},
        {"a Windows export",
         testing::Utf16Le(QString::fromLatin1("Windows Registry Editor Version 5.00\r\n\r\n" +
                                              QByteArray(copied).replace("\n", "\r\n"))),
         true},
        {"our key with a setting", QuorvelStore("\"AutoHideTime\"=dword:00000005\n\n") + copied, false},
        {"no copied key", QuorvelStore("\"Other\"=dword:00000008\n"), false},
        {"another program's copied key",
         QuorvelStore("\n") + QByteArray(copied).replace("Pellarin\\Quorvel", "Pellarin\\Other"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteStore(c.store);
        {
            // Each block ends the life of its store, so the next one opens the key anew and
            // decides again which key is read.
            TRegistryDef store;
            store.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(store.OpenSettingsKey(true));
            // The current path is our own key even while the copy supplies the values, which is
            // why writes land there.
            EXPECT_EQ(store.CurrentPath(), kQuorvelKey);
            EXPECT_EQ(store.ReadIntegerDef("NumberRows", 99), c.fromCopy ? 3 : 99);
            EXPECT_EQ(store.ReadStringDef("BackgroundBMP", "none"), c.fromCopy ? windowsPath : "none");
            // A value no Save writes is read from our key when it is there, while the copy stands in for the rest.
            store.WriteString("SetMonitor", "HDMI-1");
        }
        {
            // SetMonitor now lies in our key, yet NumberRows still comes from the copy. Writing
            // NumberRows below is what ends that.
            TRegistryDef store;
            store.SetRootKey(HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(store.OpenSettingsKey(false));
            EXPECT_EQ(store.ReadStringDef("SetMonitor", "none"), "HDMI-1");
            EXPECT_EQ(store.ReadIntegerDef("NumberRows", 99), c.fromCopy ? 3 : 99);
            store.WriteInteger("NumberRows", 7);
        }
        // Our key now holds NumberRows, so the copy no longer stands in at all: BackgroundBMP
        // gives its default although the copied key may still contain it.
        TRegistryDef store;
        store.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(store.OpenSettingsKey(false));
        EXPECT_EQ(store.ReadIntegerDef("NumberRows", 99), 7);
        EXPECT_EQ(store.ReadStringDef("BackgroundBMP", "none"), "none");
        // The copied key is never written.
        TRegistry copy;
        copy.SetRootKey(HKEY_LOCAL_MACHINE);
        const bool copyExists = copy.OpenKey(kSettingsKey32, false);
        // The copied key must exist where it was read from. It may also exist where it was not, as
        // in the case of our key with a setting.
        EXPECT_TRUE(copyExists || !c.fromCopy);
        if (copyExists) {
            EXPECT_EQ(copy.ReadInteger("NumberRows"), 3);
        }
        // After another key is opened, the reads are that key's.
        ASSERT_TRUE(store.OpenKey("\\SOFTWARE\\WOW6432Node", true));
        EXPECT_EQ(store.ReadIntegerDef("NumberRows", 99), 99);
    }
}

}  // namespace
}  // namespace quorvel
