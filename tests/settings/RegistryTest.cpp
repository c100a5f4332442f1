/*
 * Checks TRegistry directly against a store file: typed writes and reads, the two kinds of read
 * error, refused writes, moving between keys and the file's location. A registry object carries a
 * root and a current key, and values are reached through that key, so the tests set the root and
 * open a key before they touch a value. Several tests replace or remove the file while the key
 * stays open, to see that each call works on what the file holds at that moment.
 */
#include "platform/Registry.h"

#include <sys/stat.h>

#include <QDir>
#include <climits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "platform/Errors.h"
#include "report/ExpectThrow.h"

namespace quorvel {
namespace {

using testing::kHandWritten;
using testing::kQuorvelKey;
using testing::QuorvelStore;
using testing::RegistryTest;

// One value name serves each group and is overwritten every time. The type is checked along with
// the data, because a flag has no type of its own: it is stored as the integer 1 or 0.
TEST_F(RegistryTest, WrittenValuesReadBackWithTheirTypes) {
    TRegistry registry;
    OpenQuorvelKey(registry);
    // The negative numbers and both ends of the range show that the sign survives being stored as
    // a 32-bit word.
    for (const int value : {0, 1, -1, 180, INT_MIN, INT_MAX}) {
        registry.WriteInteger("Number", value);
        EXPECT_EQ(registry.GetDataType("Number"), TRegDataType::rdInteger);
        EXPECT_EQ(registry.ReadInteger("Number"), value);
    }
    for (const bool value : {true, false}) {
        registry.WriteBool("Flag", value);
        EXPECT_EQ(registry.GetDataType("Flag"), TRegDataType::rdInteger);
        EXPECT_EQ(registry.ReadBool("Flag"), value);
        EXPECT_EQ(registry.ReadInteger("Flag"), value ? 1 : 0);
    }
    // The \"cran\" stands in a literal of its own because a hexadecimal escape takes in every hex
    // digit after it, and would swallow the c. Quotes, backslashes and line breaks must come back
    // as they went in. The last text needs its length of 8, three letters, the zero byte and four
    // letters, since without it the string would end at the zero before WriteString saw it.
    const struct {
        std::string written;
        std::string read;
    } texts[] = {
        {"", ""},
        {"/home/op/Fond d'\xC3\xA9"
         "cran.bmp",
         "/home/op/Fond d'\xC3\xA9"
         "cran.bmp"},
        {"\"\\\\\"", "\"\\\\\""},
        {"tab\there", "tab\there"},
        {"two\r\nlines\n", "two\r\nlines\n"},
        {"\xE9 not UTF-8", "\xE9 not UTF-8"},  // bytes are kept as they are
        {std::string("cut\0here", 8), "cut"},  // a text ends at its first zero byte
    };
    for (const auto& text : texts) {
        registry.WriteString("Text", text.written);
        EXPECT_EQ(registry.GetDataType("Text"), TRegDataType::rdString);
        EXPECT_EQ(registry.ReadString("Text"), text.read);
    }
}

// A value that exists with another type gives \"Invalid data type\". A missing value, or one of
// the right type with unusable data, gives \"Failed to get data\".
TEST_F(RegistryTest, ReadErrors) {
    WriteStore(kHandWritten);
    TRegistry registry;
    // The value is in the file, but no key is open yet, so it cannot be found and the call reports
    // failed data.
    EXPECT_THROW_MSG(registry.ReadInteger("Dword"), ERegistryException, "Failed to get data for 'Dword'");
    OpenQuorvelKey(registry, false);
    EXPECT_THROW_MSG(registry.ReadInteger("Text"), ERegistryException, "Invalid data type for 'Text'");
    EXPECT_THROW_MSG(registry.ReadBool("Expand"), ERegistryException, "Invalid data type for 'Expand'");
    EXPECT_THROW_MSG(registry.ReadInteger("Binary"), ERegistryException, "Invalid data type for 'Binary'");
    EXPECT_THROW_MSG(registry.ReadString("Dword"), ERegistryException, "Invalid data type for 'Dword'");
    EXPECT_THROW_MSG(registry.ReadString("Binary"), ERegistryException, "Invalid data type for 'Binary'");
    EXPECT_THROW_MSG(registry.ReadString("Multi"), ERegistryException, "Invalid data type for 'Multi'");
    EXPECT_THROW_MSG(registry.ReadInteger("Long"), ERegistryException, "Failed to get data for 'Long'");
    EXPECT_THROW_MSG(registry.ReadInteger("Missing"), ERegistryException, "Failed to get data for 'Missing'");
    EXPECT_THROW_MSG(registry.ReadString("Broken"), ERegistryException, "Failed to get data for 'Broken'");
}

// Three reasons to refuse a write, each with the same message: no key is open, the key has gone
// from the file, or the file cannot be read.
TEST_F(RegistryTest, RefusedWrites) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_THROW_MSG(registry.WriteString("BackgroundBMP", "x"), ERegistryException,
                     "Failed to set data for 'BackgroundBMP'");
    EXPECT_FALSE(QFile::exists(StorePath()));

    // The key was removed from the file after it was opened.
    OpenQuorvelKey(registry);
    WriteStore("REGEDIT4\n");
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'");
    // The write does not bring the removed key back, and the file keeps its text.
    EXPECT_EQ(ReadStore(), "REGEDIT4\n");

    // The store cannot be read, so it is not replaced.
    OpenQuorvelKey(registry);
    ASSERT_TRUE(QFile::remove(StorePath()));
    // A directory in the file's place cannot be read as a store. It must still be there after the
    // write, and opening a key reports false even though it may create one.
    ASSERT_TRUE(QDir().mkdir(StorePath()));
    EXPECT_THROW_MSG(registry.WriteBool("Flag", true), ERegistryException, "Failed to set data for 'Flag'");
    EXPECT_TRUE(QFileInfo(StorePath()).isDir());
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
}

TEST_F(RegistryTest, OpenKeyPaths) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Without leave to create, a missing key is a plain false: nothing becomes current and no file
    // appears.
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, false));
    EXPECT_FALSE(registry.HasCurrentKey());
    EXPECT_FALSE(QFile::exists(StorePath()));

    ASSERT_TRUE(registry.OpenKey(kQuorvelKey, true));
    EXPECT_EQ(registry.CurrentPath(), kQuorvelKey);
    // Keys above a stored key exist; names compare without case, so no second section is made.
    const struct {
        std::string path;
        bool canCreate;
        bool opens;
        std::string current;
    } steps[] = {
        {"\\SOFTWARE", false, true, "SOFTWARE"},
        {"Pellarin", false, true, "SOFTWARE\\Pellarin"},
        {"Nope", false, false, "SOFTWARE\\Pellarin"},
        {"", false, true, "SOFTWARE\\Pellarin"},
        {"\\software\\PELLARIN\\quorvel\\", true, true, "software\\PELLARIN\\quorvel"},
        {"\\SOFTWARE\\\\Pellarin", true, false, "software\\PELLARIN\\quorvel"},
        {"\\", false, true, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.path);
        EXPECT_EQ(registry.OpenKey(step.path, step.canCreate), step.opens);
        EXPECT_EQ(registry.CurrentPath(), step.current);
        EXPECT_TRUE(registry.HasCurrentKey());
    }
    // The path in other letter case was opened with leave to create, so a second section would
    // show here.
    EXPECT_EQ(ReadStore(), QuorvelStore(""));

    // Setting the same root again keeps the current key, while changing to another root closes it.
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(registry.HasCurrentKey());
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.HasCurrentKey());
    // Each root is a tree of its own.
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, false));
    ASSERT_TRUE(registry.OpenKey(kQuorvelKey, true));
    registry.WriteInteger("SetX", 7);
    registry.CloseKey();
    EXPECT_FALSE(registry.HasCurrentKey());
    // With no key open this answers false, where a read would throw.
    EXPECT_FALSE(registry.ValueExists("SetX"));
    TRegistry machine;
    OpenQuorvelKey(machine, false);
    EXPECT_FALSE(machine.ValueExists("SetX"));
}

TEST_F(RegistryTest, OpenKeyFailsWhenTheStoreCannotBeCreated) {
    BlockStoreFolder();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Leave to create does not help when the file cannot be made: the call returns false and does
    // not throw.
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
    EXPECT_FALSE(registry.HasCurrentKey());
    // The root itself exists without a file, but writing to it needs one.
    ASSERT_TRUE(registry.OpenKey("", false));
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'");
}

// The same object stays open while the file changes beneath it. The value appears, changes its
// type and vanishes with the file, and each call sees the state at that moment.
TEST_F(RegistryTest, NothingIsCached) {
    WriteStore(QuorvelStore(""));
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    EXPECT_FALSE(registry.ValueExists("NumberRows"));
    WriteStore(QuorvelStore("\"NumberRows\"=dword:00000004\n"));
    EXPECT_EQ(registry.ReadInteger("NumberRows"), 4);
    WriteStore(QuorvelStore("\"NumberRows\"=\"4\"\n"));
    EXPECT_EQ(registry.GetDataType("NumberRows"), TRegDataType::rdString);
    ASSERT_TRUE(QFile::remove(StorePath()));
    EXPECT_FALSE(registry.ValueExists("NumberRows"));
}

TEST_F(RegistryTest, StoreFileLocation) {
    EXPECT_EQ(QFile::decodeName(RegistryFilePath().c_str()), StorePath());
    // The environment belongs to the whole process, so HOME is kept here and put back at the end.
    // The checks between are EXPECTs, which go on after a mismatch, so the last line is still
    // reached.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FConfigHome.path()));
    const QString underHome = FConfigHome.path() + "/.config/quorvel/registry.reg";
    // An empty or a relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under
    // HOME. The case of the variable not being set at all follows the loop.
    for (const QByteArray& configHome : {QByteArray(), QByteArray("relative/dir")}) {
        qputenv("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(QFile::decodeName(RegistryFilePath().c_str()), underHome) << configHome.constData();
    }
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(QFile::decodeName(RegistryFilePath().c_str()), underHome);
    qputenv("HOME", savedHome);
}

}  // namespace
}  // namespace quorvel
