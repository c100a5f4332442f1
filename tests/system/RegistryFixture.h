/*
 * Adds to the store fixture what the registry tests share: opening the Quorvel key, building
 * UTF-16 files, telling a replaced file from one rewritten in place, and a sample store. That
 * sample mixes well-formed and malformed lines, so a changed line there changes what several tests
 * expect.
 */
#pragma once

#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "system/Registry.h"
#include "tests/system/StoreFixture.h"

namespace quorvel::testing {

class RegistryTest : public StoreTest {
  protected:
    // A store on the Quorvel key, opened as every user of the store opens it.
    void OpenQuorvelKey(TRegistry& registry, bool canCreate = true) {
        registry.SetRootKey(HKEY_LOCAL_MACHINE);
        // A failed ASSERT_TRUE leaves only this helper, which must therefore return void; the
        // calling test runs on with the failure recorded.
        ASSERT_TRUE(registry.OpenKey(kQuorvelKey, canCreate));
    }
};

// Puts the mark FF FE first, then each unit with its low byte ahead: "é" (U+00E9) becomes E9 00.
inline QByteArray Utf16Le(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Gives 0 when the file cannot be examined, so a comparison means something only while the file
// exists.
inline ino_t Inode(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// One hand-written file with every form of value line, and lines the store does not understand.
inline const QByteArray kHandWritten = QuorvelStore(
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

}  // namespace quorvel::testing
