/*
 * Checks the registry store at two levels. The RegistryFileFormat cases stay in memory: bytes go
 * into a TRegistryFile, keys and values are looked up or set, and Encode gives the bytes back. The
 * RegistryFileTest cases use the file at StorePath(), mostly by seeding it with WriteStore,
 * working through TRegistry and comparing the whole file with ReadStore. Whole files are compared
 * because a write must leave foreign lines, line endings and the character encoding as they were.
 */
#include "system/RegistryFile.h"

#include <QDir>
#include <QFileInfo>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/system/RegistryFixture.h"

namespace quorvel {
namespace {

using testing::Inode;
using testing::kHandWritten;
using testing::QuorvelStore;
using testing::Utf16Le;

// The file as the store leaves it on disk, through the key API.
class RegistryFileTest : public testing::RegistryTest {};

// The key as TRegistryFile takes it: split into parts, with the root's name first and no
// backslashes.
const TRegFileKey kQuorvel{"HKEY_LOCAL_MACHINE", "SOFTWARE", "Pellarin", "Quorvel"};

TEST(RegistryFileFormat, DecodingAndEncodingKeepEveryByte) {
    // Rows cover what a decoder could lose: a missing final line break, a byte-order mark, half a
    // UTF-16 unit, stray carriage returns. The last row needs its length of 20, since a plain
    // literal would end at its leading zero byte.
    const QByteArray files[] = {
        kHandWritten,
        QByteArray(),
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n\"A\"=\"caf\xE9\"",    // no final line break
        "\xEF\xBB\xBFREGEDIT4\n\n[HKEY_USERS\\Y]\n\"B\"=\"\xC3\xA9\"\n",  // a UTF-8 byte-order mark
        Utf16Le("Windows Registry Editor Version 5.00\r\n") + "\x41",     // an odd last byte
        QByteArray("\x00\xFF\r\r\n\x80 not an export", 20),
    };
    for (const QByteArray& bytes : files) {
        EXPECT_EQ(TRegistryFile(bytes).Encode(), bytes) << bytes.toHex().constData();
    }
}

TEST(RegistryFileFormat, KeysAndValuesCompareWithoutCase) {
    const TRegistryFile file(kHandWritten);
    EXPECT_EQ(file.State(), TRegistryFile::TState::Read);
    EXPECT_TRUE(file.KeyExists({"HKEY_LOCAL_MACHINE"}));
    // Parents of a section's key exist as well, in any letter case, while a child that no section
    // names does not.
    EXPECT_TRUE(file.KeyExists({"hkey_local_machine", "software"}));
    EXPECT_TRUE(file.KeyExists(kQuorvel));
    EXPECT_FALSE(file.KeyExists({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Pellarin", "Quorvel", "Below"}));
    const std::optional<TRegFileValue> dword =
        file.Find({"HKEY_LOCAL_MACHINE", "software", "PELLARIN", "quorvel"}, "dWORD");
    ASSERT_TRUE(dword.has_value());
    EXPECT_EQ(dword->Type, REG_DWORD);
    // Data holds the raw little-endian bytes, so 12 is 0c 00 00 00; the length of 4 keeps the
    // zeros in the expected string.
    EXPECT_EQ(dword->Data, std::string("\x0c\0\0\0", 4));
    const std::optional<TRegFileValue> text = file.Find(kQuorvel, "Spaced");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->Type, REG_SZ);
    // The text has 15 characters; the 16th byte is the closing zero, which belongs to the data of
    // a REG_SZ value.
    EXPECT_EQ(text->Data, std::string("around the sign", 16));
    // This key is in the file and "Dword" is too, but under another key: a search stays within the
    // key it is given.
    EXPECT_FALSE(file.Find({"HKEY_LOCAL_MACHINE", "SOFTWARE", "Other"}, "Dword").has_value());
}

TEST(RegistryFileFormat, ANewFileGetsTheHeaderAndTheKey) {
    TRegistryFile file;
    EXPECT_EQ(file.State(), TRegistryFile::TState::Missing);
    EXPECT_FALSE(file.KeyExists(kQuorvel));
    ASSERT_TRUE(file.AddKey(kQuorvel));
    EXPECT_TRUE(file.KeyExists(kQuorvel));
    ASSERT_TRUE(file.Set(kQuorvel, "NumberRows", {REG_DWORD, DwordData(3)}));
    ASSERT_TRUE(file.Set(kQuorvel, "Bin", {REG_BINARY, std::string(30, '\x7f')}));
    // The 30 bytes wrap: 22 follow the name on the first line, which ends in a comma and a
    // backslash, and the other 8 stand on a line indented by two spaces.
    EXPECT_EQ(file.Encode(),
              QuorvelStore("\"NumberRows\"=dword:00000003\n"
                           "\"Bin\"=hex:7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,7f,\\\n"
                           "  7f,7f,7f,7f,7f,7f,7f,7f\n"));
}

TEST_F(RegistryFileTest, LoadTellsMissingFromUnreadable) {
    EXPECT_EQ(TRegistryFile::Load(StorePath()).State(), TRegistryFile::TState::Missing);
    WriteStore(kHandWritten);
    const TRegistryFile read = TRegistryFile::Load(StorePath());
    EXPECT_EQ(read.State(), TRegistryFile::TState::Read);
    EXPECT_EQ(read.Encode(), kHandWritten);
    ASSERT_TRUE(QFile::remove(StorePath()));
    // A folder in the file's place is there but cannot be read as a file. Unlike a file without
    // read permission, it also stops a test that runs as root. The file has to go first, as mkdir
    // fails on a name in use.
    ASSERT_TRUE(QDir().mkdir(StorePath()));
    EXPECT_EQ(TRegistryFile::Load(StorePath()).State(), TRegistryFile::TState::Unreadable);
}

// A file that holds something without an export header on its first line is no store of ours: Unreadable,
// with the reason. An empty file is a store with nothing in it yet.
TEST_F(RegistryFileTest, AFileWithoutAnExportHeaderIsUnreadable) {
    // Blanks around the header and a byte-order mark are accepted, but its letter case and its
    // place on the first line are fixed. So no bytes at all pass, while a lone line break fails,
    // because its first line is empty.
    const struct {
        QByteArray bytes;
        bool usable;
    } rows[] = {
        {QByteArray(), true},
        {"REGEDIT4", true},
        {"  REGEDIT4\t\r\n", true},
        {"\xEF\xBB\xBFREGEDIT4\n", true},
        {"Windows Registry Editor Version 5.00\r\n", true},
        {Utf16Le("Windows Registry Editor Version 5.00\r\n"), true},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n\"SetX\"=dword:00000001\n", false},
        {"\nREGEDIT4\n", false},
        {"\n", false},
        {"regedit4\n", false},
        {"REGEDIT5\n", false},
        {QByteArray("\x00\xFF\x12 not an export", 17), false},
    };
    for (const auto& row : rows) {
        WriteStore(row.bytes);
        const TRegistryFile file = TRegistryFile::Load(StorePath());
        EXPECT_EQ(file.State(), row.usable ? TRegistryFile::TState::Read : TRegistryFile::TState::Unreadable)
            << row.bytes.toHex().constData();
        // The reason starts with the path and is empty for a usable file.
        EXPECT_EQ(file.Error(), row.usable ? QString()
                                           : StorePath() +
                                                 ": the file is not a registry export; its first line must be REGEDIT4 "
                                                 "or Windows Registry Editor Version 5.00");
        ASSERT_TRUE(QFile::remove(StorePath()));
    }
}

TEST_F(RegistryFileTest, FreshStoreIsARegedit4File) {
    TRegistry registry;
    OpenQuorvelKey(registry);
    registry.WriteInteger("SetX", -1280);
    registry.WriteBool("Flag", true);
    registry.WriteString("BackgroundBMP", "/opt/quorvel/IMGs/Background.bmp");
    // Inside the quotes of a value line, a quote and a backslash each get a backslash before them.
    registry.WriteString("Quote", "say \"hi\" C:\\x");
    registry.WriteString("Empty", "");
    // A quoted text has to end on its own line, so one with line breaks goes as hex(1) data:
    // 61,0d,0a,62 and the closing 00.
    registry.WriteString("Lines", "a\r\nb");
    registry.WriteInteger("SetX", 1920);  // replaced where it stands
    // SetX holds the second number, 1920 = 0x780, yet still comes first: a repeated write keeps
    // the line's place, and new names follow in the order of writing.
    EXPECT_EQ(ReadStore(), QuorvelStore("\"SetX\"=dword:00000780\n"
                                        "\"Flag\"=dword:00000001\n"
                                        "\"BackgroundBMP\"=\"/opt/quorvel/IMGs/Background.bmp\"\n"
                                        "\"Quote\"=\"say \\\"hi\\\" C:\\\\x\"\n"
                                        "\"Empty\"=\"\"\n"
                                        "\"Lines\"=hex(1):61,0d,0a,62,00\n"));
}

TEST_F(RegistryFileTest, ReadsEveryValueForm) {
    WriteStore(kHandWritten);
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    // An empty optional leaves that reading unchecked. The less plain rows: fffffffb is read as
    // signed, giving -5; the two bytes ff,00 are filled up to a DWORD of 255; HexText stops at its
    // first zero, so 43 is dropped; "twice" replaces "Twice", as the later line wins in any letter
    // case; Later comes from a second section of the same key; the empty name means the @ line.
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
    // These count as absent: malformed lines (TooLong has nine hex digits), a deletion mark, a
    // value below a deleted section, one of another key, and one found nowhere. ValueExists has to
    // be asked too, since rdUnknown is also the type of Multi, which exists.
    for (const std::string name : {"Broken", "TooLong", "Unclosed", "Deleted", "Gone", "Foreign", "Missing"}) {
        EXPECT_FALSE(registry.ValueExists(name)) << name;
        EXPECT_EQ(registry.GetDataType(name), TRegDataType::rdUnknown) << name;
    }
}

TEST_F(RegistryFileTest, WritesReplaceTheFileKeepingEverythingElse) {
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
    // Mode 0640, unlike the 0644 that a new file gets under a common umask, so permissions that
    // were not carried over would show.
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(StorePath(), permissions));
    const ino_t inodeBefore = Inode(StorePath());

    TRegistry registry;
    OpenQuorvelKey(registry, false);
    registry.WriteInteger("SetX", 5);
    registry.WriteInteger("NumberRows", 2);
    registry.WriteString("BackgroundBMP", "/srv/bg.bmp");
    // The leading backslash makes the path start at the root key, not below the open Quorvel key.
    ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\New", true));
    registry.WriteBool("Flag", false);

    // SetX changes in place. New values go after the section's last line and before the blank line
    // that closes it. Line Z first gets the line break it lacked, and only then does the new
    // section follow. Added lines end in CRLF like the rest.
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
    // Hidden entries are listed as well, or a leftover temporary file with a dot name would go
    // unseen.
    EXPECT_EQ(
        QDir(QFileInfo(StorePath()).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"registry.reg"});
}

TEST_F(RegistryFileTest, ReadsAndWritesAWindowsExport) {
    // In this form of export, hex text has two bytes per character, low byte first: 25,00,55,00 is
    // "%U", and the closing zero is 00,00.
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
    // Texts come out as UTF-8, whatever the file's encoding. The literal is split after A9 because
    // the letter c would be read as one more hex digit.
    EXPECT_EQ(registry.ReadString("BackgroundBMP"),
              "C:\\Program Files\\Quorvel\\IMGs\\Fond d'\xC3\xA9"
              "cran.bmp");
    EXPECT_EQ(registry.ReadInteger("NumberRows"), 3);
    EXPECT_EQ(registry.GetDataType("Home"), TRegDataType::rdExpandString);
    // The variable is returned as written, not expanded.
    EXPECT_EQ(registry.ReadString("Home"), "%USER%");
    EXPECT_EQ(registry.ReadString("AutoHideTime"), "60");

    // Writes keep the file a UTF-16 export with its own line endings.
    registry.WriteInteger("SetX", 1920);
    registry.WriteString("Note", "\xC3\xA9t\xC3\xA9");
    registry.WriteString("Lines", "\xC3\xA9\n");
    EXPECT_THROW_MSG(registry.WriteString("Bad", "\xFF"), ERegistryException,
                     "Failed to set data for 'Bad'\n" + StorePath().toStdString() +
                         ": the file's character encoding cannot hold the value");
    QString expected = exported;
    // The search finds the blank line after AutoHideTime; adding 2 steps past that value's own
    // CRLF, so the new lines stand before the blank line. "Bad" is not among them, as the refused
    // write left no trace.
    expected.insert(exported.indexOf("\r\n\r\n", exported.indexOf("AutoHideTime")) + 2,
                    QString::fromUtf8("\"SetX\"=dword:00000780\r\n"
                                      "\"Note\"=\"été\"\r\n"
                                      "\"Lines\"=hex(1):e9,00,0a,00,00,00\r\n"));
    EXPECT_EQ(ReadStore(), Utf16Le(expected));
    EXPECT_EQ(registry.ReadString("Note"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(registry.ReadString("Lines"), "\xC3\xA9\n");
}

// An export saved on Windows is in its ANSI code page: here "ü" is the byte FC, "é" E9, "€" 80, "Ä" C4.
TEST_F(RegistryFileTest, AnAnsiExportReadsAsWindows1252AndIsWrittenBackSo) {
    const QByteArray before =
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\r\n"
        "\"BackgroundBMP\"=\"C:\\\\Bilder\\\\M\xFCnchen \xE9t\xE9 \x80.bmp\"\r\n"
        "\"Expand\"=hex(2):25,c4,25,00\r\n"
        "; Gr\xFC\xDF"
        "e\r\n"
        "\"NumberRows\"=dword:00000002\r\n";
    WriteStore(before);
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    // The same path in UTF-8: FC becomes C3 BC, E9 becomes C3 A9 and 80 becomes E2 82 AC.
    const std::string path = "C:\\Bilder\\M\xC3\xBCnchen \xC3\xA9t\xC3\xA9 \xE2\x82\xAC.bmp";
    EXPECT_EQ(registry.ReadString("BackgroundBMP"), path);
    EXPECT_EQ(registry.ReadString("Expand"), "%\xC3\x84%");

    // Saving what was read writes the same bytes.
    registry.WriteString("BackgroundBMP", path);
    registry.WriteInteger("NumberRows", 2);
    EXPECT_EQ(ReadStore(), before);
    // New texts go in the file's code page too.
    registry.WriteString("Note",
                         "\xC3\x9C"
                         "ber");
    registry.WriteString("Lines", "\xC3\xA9\n");
    // Hex text follows the code page as well, with one byte per character: "é" and a line feed
    // give e9,0a,00 here, against e9,00,0a,00,00,00 in the UTF-16 export.
    const QByteArray after = before +
                             "\"Note\"=\"\xDC"
                             "ber\"\r\n\"Lines\"=hex(1):e9,0a,00\r\n";
    EXPECT_EQ(ReadStore(), after);
    EXPECT_EQ(registry.ReadString("Note"),
              "\xC3\x9C"
              "ber");
    EXPECT_EQ(registry.ReadString("Lines"), "\xC3\xA9\n");

    // A character the code page lacks, or bytes that are no UTF-8 text, are refused: nothing is replaced by
    // a question mark, and the file stays as it was.
    const std::string refusal = "Failed to set data for 'Note'\n" + StorePath().toStdString() +
                                ": the file's character encoding cannot hold the value";
    // The first text is one well-formed character that Windows-1252 lacks. The second is a lone
    // E9, which would be "é" in the file but is incomplete as UTF-8, so it is refused and not
    // copied through.
    EXPECT_THROW_MSG(registry.WriteString("Note", "\xE6\x97\xA5"), ERegistryException, refusal);
    EXPECT_THROW_MSG(registry.WriteString("Note", "\xE9"), ERegistryException, refusal);
    EXPECT_EQ(ReadStore(), after);
}

TEST_F(RegistryFileTest, AUtf8FileStaysUtf8) {
    TRegistry registry;
    OpenQuorvelKey(registry);
    registry.WriteString("Path", "/srv/\xC3\xA9t\xC3\xA9.bmp");
    // Bytes that are no UTF-8 go as hex data, so the file stays UTF-8 and its other texts keep their meaning.
    registry.WriteString("Raw", "\xE9 no");
    EXPECT_EQ(ReadStore(), QuorvelStore("\"Path\"=\"/srv/\xC3\xA9t\xC3\xA9.bmp\"\n"
                                        "\"Raw\"=hex(1):e9,20,6e,6f,00\n"));
    EXPECT_EQ(registry.ReadString("Path"), "/srv/\xC3\xA9t\xC3\xA9.bmp");
    // The byte E9 comes back unchanged here, while in the Windows-1252 file the same byte in hex
    // data reads as C3 A9: the file's encoding decides what hex text means.
    EXPECT_EQ(registry.ReadString("Raw"), "\xE9 no");
}

}  // namespace
}  // namespace quorvel
