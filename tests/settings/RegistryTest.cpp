#include "platform/Registry.h"

#include <sys/stat.h>

#include <QDir>
#include <climits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "platform/Errors.h"
#include "report/ExpectThrow.h"

namespace quorvel {
namespace {

using testing::kQuorvelKey;
using testing::QuorvelStore;

class RegistryTest : public testing::StoreTest {
  protected:
    // A store on the Quorvel key, opened as every user of the store opens it.
    void OpenQuorvelKey(TRegistry& registry, bool canCreate = true) {
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(kQuorvelKey, canCreate));
    }
};

QByteArray Utf16Le(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(RegistryTest, FreshStoreIsARegedit4File) {
    TRegistry registry;
    OpenQuorvelKey(registry);
    registry.WriteInteger("SetX", -1280);
    registry.WriteBool("Flag", true);
    registry.WriteString("BackgroundBMP", "/opt/quorvel/IMGs/Background.bmp");
    registry.WriteString("Quote", "say \"hi\" C:\\x");
    registry.WriteString("Empty", "");
    registry.WriteString("Lines", "a\r\nb");
    registry.WriteInteger("SetX", 1920);  // replaced where it stands
    EXPECT_EQ(ReadStore(), QuorvelStore("\"SetX\"=dword:00000780\n"
                                        "\"Flag\"=dword:00000001\n"
                                        "\"BackgroundBMP\"=\"/opt/quorvel/IMGs/Background.bmp\"\n"
                                        "\"Quote\"=\"say \\\"hi\\\" C:\\\\x\"\n"
                                        "\"Empty\"=\"\"\n"
                                        "\"Lines\"=hex(1):61,0d,0a,62,00\n"));
}

TEST_F(RegistryTest, WrittenValuesReadBackWithTheirTypes) {
    TRegistry registry;
    OpenQuorvelKey(registry);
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

// One hand-written file with every form of value line, and lines the store does not understand.
const QByteArray kHandWritten = QuorvelStore(
    "\"Dword\"=dword:0000000c\n"
    "\"ShortDword\"=DWORD:fffffffb\n"
    "\"Text\"=\"C:\\\\Quorvel\\\\\\\"x\\\"\"\n"
    "  \"Spaced\" = \"around the sign\"  \n"
    "\"Expand\"=hex(2):25,50,41,54,48,25,00\n"
    "\"Binary\"=hex:01,02,03\n"
    "\"Long\"=hex(4):01,00,00,00,00,00,00,00\n"
    "\"HexDword\"=hex(4):ff,00\n"
    "\"Multi\"=hex(7):41,00,00,00\n"
    "\"HexText\"=hex(1):41,42,00,43,00\n"
    "\"Wrapped\"=hex(2):41,42,\\\n"
    "  43,00\n"
    "@=\"the default value\"\n"
    "\"Broken\"=dword:xyz\n"
    "\"TooLong\"=dword:123456789\n"
    "\"Unclosed\"=\"abc\n"
    "\"Deleted\"=-\n"
    "; a comment\n"
    "\"Twice\"=\"first\"\n"
    "something nobody can read\n"
    "\"twice\"=\"second\"\n"
    "\n"
    "[hkey_local_machine\\software\\PELLARIN\\quorvel]\n"
    "\"Later\"=\"in a second section\"\n"
    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"
    "\"Gone\"=\"under a deletion\"\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
    "\"Foreign\"=dword:00000001\n");

TEST_F(RegistryTest, ReadsEveryValueForm) {
    WriteStore(kHandWritten);
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    const struct {
        std::string name;
        TRegDataType type;
        std::optional<int> integer;
        std::optional<std::string> text;
    } cases[] = {
        {"Dword", TRegDataType::rdInteger, 12, {}},
        {"dWORD", TRegDataType::rdInteger, 12, {}},
        {"ShortDword", TRegDataType::rdInteger, -5, {}},
        {"Text", TRegDataType::rdString, {}, "C:\\Quorvel\\\"x\""},
        {"Spaced", TRegDataType::rdString, {}, "around the sign"},
        {"Expand", TRegDataType::rdExpandString, {}, "%PATH%"},
        {"Binary", TRegDataType::rdBinary, {}, {}},
        {"HexDword", TRegDataType::rdInteger, 255, {}},
        {"Multi", TRegDataType::rdUnknown, {}, {}},
        {"HexText", TRegDataType::rdString, {}, "AB"},
        {"Wrapped", TRegDataType::rdExpandString, {}, "ABC"},
        {"", TRegDataType::rdString, {}, "the default value"},
        {"Twice", TRegDataType::rdString, {}, "second"},
        {"Later", TRegDataType::rdString, {}, "in a second section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(registry.ValueExists(c.name));
        EXPECT_EQ(registry.GetDataType(c.name), c.type);
        if (c.integer) {
            EXPECT_EQ(registry.ReadInteger(c.name), *c.integer);
        }
        if (c.text) {
            EXPECT_EQ(registry.ReadString(c.name), *c.text);
        }
    }
    for (const std::string name : {"Broken", "TooLong", "Unclosed", "Deleted", "Gone", "Foreign", "Missing"}) {
        EXPECT_FALSE(registry.ValueExists(name)) << name;
        EXPECT_EQ(registry.GetDataType(name), TRegDataType::rdUnknown) << name;
    }
}

TEST_F(RegistryTest, ReadErrors) {
    WriteStore(kHandWritten);
    TRegistry registry;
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
    EXPECT_EQ(ReadStore(), "REGEDIT4\n");

    // The store cannot be read, so it is not replaced.
    OpenQuorvelKey(registry);
    ASSERT_TRUE(QFile::remove(StorePath()));
    ASSERT_TRUE(QDir().mkdir(StorePath()));
    EXPECT_THROW_MSG(registry.WriteBool("Flag", true), ERegistryException, "Failed to set data for 'Flag'");
    EXPECT_TRUE(QFileInfo(StorePath()).isDir());
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
}

TEST_F(RegistryTest, OpenKeyPaths) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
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
    EXPECT_EQ(ReadStore(), QuorvelStore(""));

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
    EXPECT_FALSE(registry.ValueExists("SetX"));
    TRegistry machine;
    OpenQuorvelKey(machine, false);
    EXPECT_FALSE(machine.ValueExists("SetX"));
}

TEST_F(RegistryTest, OpenKeyFailsWhenTheStoreCannotBeCreated) {
    BlockStoreFolder();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
    EXPECT_FALSE(registry.HasCurrentKey());
    // The root itself exists without a file, but writing to it needs one.
    ASSERT_TRUE(registry.OpenKey("", false));
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'");
}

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

TEST_F(RegistryTest, WritesReplaceTheFileKeepingEverythingElse) {
    // CRLF endings, a Latin-1 byte, a comment, an unreadable line, another root and no final line break.
    const QByteArray before =
        "REGEDIT4\r\n"
        "\r\n"
        "; exported from the old scoreboard PC\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"Keep\"=\"caf\xE9\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\r\n"
        "\"SetX\"=dword:00000001\r\n"
        "\"Odd\" = what is this\r\n"
        "\"Bin\"=hex:00,\\\r\n"
        "  01\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]\r\n"
        "\"Z\"=dword:00000002";
    WriteStore(before);
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(StorePath(), permissions));
    const ino_t inodeBefore = Inode(StorePath());

    TRegistry registry;
    OpenQuorvelKey(registry, false);
    registry.WriteInteger("SetX", 5);
    registry.WriteInteger("NumberRows", 2);
    registry.WriteString("BackgroundBMP", "/srv/bg.bmp");
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\New", true));
    registry.WriteBool("Flag", false);

    EXPECT_EQ(ReadStore(),
              "REGEDIT4\r\n"
              "\r\n"
              "; exported from the old scoreboard PC\r\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
              "\"Keep\"=\"caf\xE9\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\r\n"
              "\"SetX\"=dword:00000005\r\n"
              "\"Odd\" = what is this\r\n"
              "\"Bin\"=hex:00,\\\r\n"
              "  01\r\n"
              "\"NumberRows\"=dword:00000002\r\n"
              "\"BackgroundBMP\"=\"/srv/bg.bmp\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]\r\n"
              "\"Z\"=dword:00000002\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
              "\"Flag\"=dword:00000000\r\n");
    // Replaced by renaming a complete new file into place, with nothing left beside it.
    EXPECT_NE(Inode(StorePath()), inodeBefore);
    // Owner, group and other bits; the "user" bits say what this process may do.
    EXPECT_EQ(QFile::permissions(StorePath()) & QFileDevice::Permissions(0x7077), permissions);
    EXPECT_EQ(
        QDir(QFileInfo(StorePath()).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"registry.reg"});
}

TEST_F(RegistryTest, ReadsAndWritesAWindowsExport) {
    const QString exported = QString::fromUtf8(
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\r\n"
        "\"BackgroundBMP\"=\"C:\\\\Program Files\\\\Quorvel\\\\IMGs\\\\Fond d'écran.bmp\"\r\n"
        "\"NumberRows\"=dword:00000003\r\n"
        "\"Home\"=hex(2):25,00,55,00,53,00,45,00,52,00,25,00,00,00\r\n"
        "\"AutoHideTime\"=\"60\"\r\n"
        "\r\n");
    WriteStore(Utf16Le(exported));

    TRegistry registry;
    OpenQuorvelKey(registry, false);
    EXPECT_EQ(registry.ReadString("BackgroundBMP"),
              "C:\\Program Files\\Quorvel\\IMGs\\Fond d'\xC3\xA9"
              "cran.bmp");
    EXPECT_EQ(registry.ReadInteger("NumberRows"), 3);
    EXPECT_EQ(registry.GetDataType("Home"), TRegDataType::rdExpandString);
    EXPECT_EQ(registry.ReadString("Home"), "%USER%");
    EXPECT_EQ(registry.ReadString("AutoHideTime"), "60");

    // Writes keep the file a UTF-16 export with its own line endings.
    registry.WriteInteger("SetX", 1920);
    registry.WriteString("Note", "\xC3\xA9t\xC3\xA9");
    registry.WriteString("Lines", "\xC3\xA9\n");
    EXPECT_THROW_MSG(registry.WriteString("Bad", "\xFF"), ERegistryException, "Failed to set data for 'Bad'");
    QString expected = exported;
    expected.insert(exported.indexOf("\r\n\r\n", exported.indexOf("AutoHideTime")) + 2,
                    QString::fromUtf8("\"SetX\"=dword:00000780\r\n"
                                      "\"Note\"=\"été\"\r\n"
                                      "\"Lines\"=hex(1):e9,00,0a,00,00,00\r\n"));
    EXPECT_EQ(ReadStore(), Utf16Le(expected));
    EXPECT_EQ(registry.ReadString("Note"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(registry.ReadString("Lines"), "\xC3\xA9\n");
}

TEST_F(RegistryTest, StoreFileLocation) {
    EXPECT_EQ(QFile::decodeName(RegistryFilePath().c_str()), StorePath());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FConfigHome.path()));
    const QString underHome = FConfigHome.path() + "/.config/quorvel/registry.reg";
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
