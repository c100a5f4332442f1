/*
 * Runs TRegistry against a real registry.reg in a temporary config home and checks results from
 * both sides: what the object reports and what bytes the file holds. The usual course is to write
 * a store by hand, open the Quorvel key, change the file, folder or disk behind the object's back,
 * then read or write through it. Opening reports trouble by returning false and leaving a text in
 * Failure(), while reads and writes throw ERegistryException. Order matters within a test, because
 * an open takes a snapshot that later file changes do not reach.
 */
#include "system/Registry.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QDateTime>
#include <QDir>
#include <climits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "tests/support/ExpectThrow.h"
#include "tests/system/RegistryFixture.h"
#include "tests/system/ScratchMount.h"

namespace quorvel {
namespace {

using testing::kHandWritten;
using testing::kQuorvelKey;
using testing::QuorvelStore;
using testing::RegistryTest;

TEST_F(RegistryTest, WrittenValuesReadBackWithTheirTypes) {
    TRegistry registry;
    OpenQuorvelKey(registry);
    // The extremes show that the full signed range survives a dword, which the file writes as
    // plain hex digits: -1 must come back as -1, not as 4294967295.
    for (const int value : {0, 1, -1, 180, INT_MIN, INT_MAX}) {
        registry.WriteInteger("Number", value);
        EXPECT_EQ(registry.GetDataType("Number"), TRegDataType::rdInteger);
        EXPECT_EQ(registry.ReadInteger("Number"), value);
    }
    // The store has no boolean type, so a flag is an integer of 1 or 0 and can be read either way.
    for (const bool value : {true, false}) {
        registry.WriteBool("Flag", value);
        EXPECT_EQ(registry.GetDataType("Flag"), TRegDataType::rdInteger);
        EXPECT_EQ(registry.ReadBool("Flag"), value);
        EXPECT_EQ(registry.ReadInteger("Flag"), value ? 1 : 0);
    }
    // Quotes, backslashes and line breaks are the characters that could end or split a value line
    // in the file. The literal is split before "cran" because c is a hex digit and would be
    // swallowed by the \xA9 escape. The last row gives its length, 8, since a plain literal would
    // already stop at the zero byte.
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

TEST_F(RegistryTest, ReadErrors) {
    WriteStore(kHandWritten);
    TRegistry registry;
    // The file holds this value, but no key is open yet, so the read finds no data rather than a
    // wrong type.
    EXPECT_THROW_MSG(registry.ReadInteger("Dword"), ERegistryException, "Failed to get data for 'Dword'");
    OpenQuorvelKey(registry, false);
    // A value that is present with another type gives the type message, so callers can tell it
    // from one whose data cannot be had.
    EXPECT_THROW_MSG(registry.ReadInteger("Text"), ERegistryException, "Invalid data type for 'Text'");
    EXPECT_THROW_MSG(registry.ReadBool("Expand"), ERegistryException, "Invalid data type for 'Expand'");
    EXPECT_THROW_MSG(registry.ReadInteger("Binary"), ERegistryException, "Invalid data type for 'Binary'");
    EXPECT_THROW_MSG(registry.ReadString("Dword"), ERegistryException, "Invalid data type for 'Dword'");
    EXPECT_THROW_MSG(registry.ReadString("Binary"), ERegistryException, "Invalid data type for 'Binary'");
    EXPECT_THROW_MSG(registry.ReadString("Multi"), ERegistryException, "Invalid data type for 'Multi'");
    // From here on the message is the other one: no data was obtained, so no type is complained
    // about.
    EXPECT_THROW_MSG(registry.ReadInteger("Long"), ERegistryException, "Failed to get data for 'Long'");
    EXPECT_THROW_MSG(registry.ReadInteger("Missing"), ERegistryException, "Failed to get data for 'Missing'");
    EXPECT_THROW_MSG(registry.ReadString("Broken"), ERegistryException, "Failed to get data for 'Broken'");
}

TEST_F(RegistryTest, RefusedWrites) {
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // Choosing a root does not open a key. The write is refused before the store is touched, so
    // the message has no second line with a file error.
    EXPECT_THROW_MSG(registry.WriteString("BackgroundBMP", "x"), ERegistryException,
                     "Failed to set data for 'BackgroundBMP'");
    EXPECT_FALSE(QFile::exists(StorePath()));

    // The key was removed from the file after it was opened.
    OpenQuorvelKey(registry);
    // The header alone remains, so the open key no longer exists in the file. The write must not
    // bring it back, and the bytes must stay as they are.
    WriteStore("REGEDIT4\n");
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'");
    EXPECT_EQ(ReadStore(), "REGEDIT4\n");

    // The store cannot be read, so it is not replaced.
    OpenQuorvelKey(registry);
    // A folder can take the store's name only once the file is gone. Reading it then fails with a
    // system error that has nothing to do with the contents.
    ASSERT_TRUE(QFile::remove(StorePath()));
    ASSERT_TRUE(QDir().mkdir(StorePath()));
    // When the store itself is at fault, a second line with its path and the system's reason
    // follows the usual message.
    EXPECT_THROW_MSG(registry.WriteBool("Flag", true), ERegistryException,
                     "Failed to set data for 'Flag'\n" + StorePath().toStdString() + ": Is a directory");
    EXPECT_TRUE(QFileInfo(StorePath()).isDir());
    // Permission to create a key does not help when the existing store cannot be read; OpenKey
    // returns false instead of throwing.
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));

    // A file that is not a registry export cannot be opened, even to create the key, and a write made without
    // the key says why.
    ASSERT_TRUE(QDir().rmdir(StorePath()));
    // The section and value are well formed, but the first line is not one of the two accepted
    // headers, so the whole file is refused.
    const QByteArray foreign = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n\"SetX\"=dword:00000001\n";
    WriteStore(foreign);
    const std::string reason =
        StorePath().toStdString() +
        ": the file is not a registry export; its first line must be REGEDIT4 or Windows Registry Editor Version 5.00";
    for (const bool canCreate : {true, false}) {
        EXPECT_FALSE(registry.OpenKey(kQuorvelKey, canCreate));
        EXPECT_EQ(registry.Failure(), reason);
        EXPECT_THROW_MSG(registry.WriteString("BackgroundBMP", "x"), ERegistryException,
                         "Failed to set data for 'BackgroundBMP'\n" + reason);
    }
    // Two refused opens and two refused writes must leave the foreign file byte for byte as it
    // was.
    EXPECT_EQ(ReadStore(), foreign);
}

TEST_F(RegistryTest, OpenKeyPaths) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    // A plain open of a missing key must have no side effects: no current key and no file on disk.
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
    // The rows run in order on one registry, each starting from the key the row before left open.
    // A leading backslash starts at the root, otherwise the path is added to the current key, so
    // "Pellarin" after "SOFTWARE" gives "SOFTWARE\Pellarin". A failed open keeps the old key, and
    // an empty part between two backslashes fails even with creation allowed. CurrentPath keeps
    // the caller's spelling but drops the trailing backslash.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.path);
        EXPECT_EQ(registry.OpenKey(step.path, step.canCreate), step.opens);
        EXPECT_EQ(registry.CurrentPath(), step.current);
        // The last row opens the root, whose path is empty, so an empty CurrentPath does not mean
        // that no key is open.
        EXPECT_TRUE(registry.HasCurrentKey());
    }
    // The row that differs only in case was allowed to create, yet the file still holds the one
    // section.
    EXPECT_EQ(ReadStore(), QuorvelStore(""));

    // Setting the root it already has keeps the key open; only a change of root closes it.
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
    // The value is in the file, but without a current key there is nothing to look it up in.
    EXPECT_FALSE(registry.ValueExists("SetX"));
    // A second object opens the same path under the other root, where the 7 just written must not
    // show.
    TRegistry machine;
    OpenQuorvelKey(machine, false);
    EXPECT_FALSE(machine.ValueExists("SetX"));
}

TEST_F(RegistryTest, OpenKeyFailsWhenTheStoreCannotBeCreated) {
    // This has to come before anything creates the folder, since a plain file takes its place in
    // the path.
    BlockStoreFolder();
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
    EXPECT_FALSE(registry.HasCurrentKey());
    const std::string reason = StorePath().toStdString() + ": Not a directory";
    EXPECT_EQ(registry.Failure(), reason);
    // The root itself exists without a file, but writing to it needs one.
    ASSERT_TRUE(registry.OpenKey("", false));
    // A successful open clears the reason left by the failed one.
    EXPECT_EQ(registry.Failure(), "");
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'\n" + reason);
}

// OpenKey reads the file once; the reads until the next OpenKey see that snapshot, and a write sees the file as it
// is now, keeps what others changed, and becomes the snapshot.
TEST_F(RegistryTest, ReadsComeFromTheSnapshotOfTheLastOpen) {
    WriteStore(QuorvelStore(""));
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    EXPECT_FALSE(registry.ValueExists("NumberRows"));
    // The file changes behind the open registry, which must go on answering from what it read at
    // the open.
    WriteStore(QuorvelStore("\"NumberRows\"=dword:00000004\n"));
    EXPECT_FALSE(registry.ValueExists("NumberRows")) << "the snapshot of the open";
    // The leading backslash makes the path start at the root; without it the key would be sought
    // below itself.
    ASSERT_TRUE(registry.OpenKey("\\" + kQuorvelKey, false));
    EXPECT_EQ(registry.ReadInteger("NumberRows"), 4);
    // The same name now holds a text instead of a dword, so the reported type shows which state of
    // the file is being read.
    WriteStore(QuorvelStore("\"NumberRows\"=\"4\"\n"));
    EXPECT_EQ(registry.GetDataType("NumberRows"), TRegDataType::rdInteger);
    // The write merges into the current file: the text "4" made by someone else stays and SetX is
    // added after it.
    registry.WriteInteger("SetX", 9);
    EXPECT_EQ(registry.GetDataType("NumberRows"), TRegDataType::rdString) << "the file as the write found it";
    EXPECT_EQ(registry.ReadInteger("SetX"), 9);
    EXPECT_EQ(ReadStore(), QuorvelStore("\"NumberRows\"=\"4\"\n\"SetX\"=dword:00000009\n"));
    // With the file deleted the snapshot still answers. The next open finds no file, creates the
    // key afresh and so sees no values.
    ASSERT_TRUE(QFile::remove(StorePath()));
    EXPECT_TRUE(registry.ValueExists("NumberRows"));
    ASSERT_TRUE(registry.OpenKey("\\" + kQuorvelKey, true));
    EXPECT_FALSE(registry.ValueExists("NumberRows"));
    // Closing the key lets the snapshot go.
    registry.CloseKey();
    EXPECT_FALSE(registry.ValueExists("SetX"));
    EXPECT_FALSE(registry.QueryValueOf(kQuorvelKey, "SetX"));
}

// Another key's values and existence come from the same snapshot.
TEST_F(RegistryTest, AnotherKeyOfTheSnapshot) {
    WriteStore(QuorvelStore("\"SetX\"=dword:00000001\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"SetX\"=\"two\"\n"));
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExistsInSnapshot("SOFTWARE\\Other")) << "no key open, no snapshot";
    OpenQuorvelKey(registry, false);
    // The other key is now gone from the file, so the answers below can come only from the
    // snapshot.
    WriteStore(QuorvelStore(""));
    EXPECT_TRUE(registry.KeyExistsInSnapshot("SOFTWARE\\Other"));
    // Case and a trailing backslash are forgiven, while the empty part two lines below is refused,
    // as in OpenKey.
    EXPECT_TRUE(registry.KeyExistsInSnapshot("software\\other\\"));
    EXPECT_FALSE(registry.KeyExistsInSnapshot("SOFTWARE\\Missing"));
    EXPECT_FALSE(registry.KeyExistsInSnapshot("SOFTWARE\\\\Other"));
    const std::optional<TRegValue> other = registry.QueryValueOf("SOFTWARE\\Other", "SetX");
    ASSERT_TRUE(other);
    EXPECT_EQ(TRegistry::StringOf(*other, "SetX"), "two");
    // Both keys have a SetX, and asking the other one for its text must not move the current key
    // away from its integer.
    EXPECT_EQ(registry.ReadInteger("SetX"), 1);
    EXPECT_FALSE(registry.QueryValueOf("SOFTWARE\\Missing", "SetX"));
    registry.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.QueryValueOf("SOFTWARE\\Other", "SetX")) << "a new root closes the key";
}

// A 182-byte store: our key, a foreign key and a comment.
const QByteArray kSmallStore =
    "REGEDIT4\n\n; set up by the venue\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"
    "\"SetX\"=dword:00000000\n\"NumberRows\"=dword:00000002\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n"
    "\"Keep\"=\"me too\"\n";

// Hidden and system entries are listed too, so a leftover temporary file cannot go unnoticed.
// Sorting by name gives a fixed order to compare with, capitals before small letters.
QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

TEST_F(RegistryTest, AFullDiskRefusesTheWriteAndKeepsTheFile) {
    // The size counts in the next test as well, where a limit of 100 bytes must be too small for a
    // rewrite of this store.
    ASSERT_EQ(kSmallStore.size(), 182);
    const QString folder = QFileInfo(StorePath()).absolutePath();
    testing::TScratchMount disk(folder);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // The mount covers whatever the folder held, so the store is written after it, and before
    // Fill() takes the remaining space.
    WriteStore(kSmallStore);
    TRegistry registry;
    OpenQuorvelKey(registry, false);
    ASSERT_TRUE(disk.Fill());
    const std::string reason = "\n" + StorePath().toStdString() + ": No space left on device";
    // The new line, dword:00000780, is as long as the old one, yet the write fails because a whole
    // new file needs room beside the old.
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1920), ERegistryException, "Failed to set data for 'SetX'" + reason);
    EXPECT_THROW_MSG(registry.WriteString("BackgroundBMP", "/srv/bg.bmp"), ERegistryException,
                     "Failed to set data for 'BackgroundBMP'" + reason);
    EXPECT_EQ(ReadStore(), kSmallStore);
    // Only the filler and the store remain, so the failed writes left no temporary file.
    EXPECT_EQ(FolderEntries(folder), QStringList({"filler", "registry.reg"}));
}

// The file size limit makes the flush of the new file fail with EFBIG; no root needed.
TEST_F(RegistryTest, AWriteBeyondTheFileSizeLimitKeepsTheFile) {
    WriteStore(kSmallStore);
    // The child's outcome travels through this pipe, since a check made in the child would not
    // count in the parent's results.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    // The limit applies to a whole process and a lowered hard limit cannot be raised again without
    // privilege, so a child takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        // SIGXFSZ would kill the child by default; when it is ignored, the write returns EFBIG
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // This text stays if nothing is thrown, and then the comparison in the parent fails.
        std::string outcome = "no error";
        try {
            TRegistry registry;
            registry.SetRootKey(HKEY_LOCAL_MACHINE);
            registry.OpenKey(kQuorvelKey, false);
            registry.WriteInteger("SetX", 1920);
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        // The size limit covers files, not pipes, so the message gets through. The child leaves by
        // _exit, which skips destructors and so keeps the parent's temporary folder.
        const ssize_t written = ::write(channel[1], outcome.data(), outcome.size());
        ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent closed its own write end first; otherwise the loop below would wait forever for
    // the end of the data.
    std::string outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(outcome, "Failed to set data for 'SetX'\n" + StorePath().toStdString() + ": File too large");
    EXPECT_EQ(ReadStore(), kSmallStore);
    EXPECT_EQ(FolderEntries(QFileInfo(StorePath()).absolutePath()), QStringList{"registry.reg"});
}

// Root may write anywhere the permission bits forbid it, so the folder is a read-only file system.
TEST_F(RegistryTest, AReadOnlyFolderRefusesWritesAndSaysWhy) {
    const QString folder = QFileInfo(StorePath()).absolutePath();
    testing::TScratchMount disk(folder);
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    ASSERT_TRUE(disk.MakeReadOnly());
    // No file yet: the key cannot be created, and the store tells why.
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.OpenKey(kQuorvelKey, true));
    const std::string reason = StorePath().toStdString() + ": Read-only file system";
    EXPECT_EQ(registry.Failure(), reason);

    // A second file system is stacked on the read-only one, because the store must be written
    // before its file system is frozen. The two are unmounted in reverse order.
    testing::TScratchMount filled(folder);
    ASSERT_TRUE(filled.Mounted());
    WriteStore(kSmallStore);
    ASSERT_TRUE(filled.MakeReadOnly());
    // Reading needs no write access, so this open succeeds and clears the earlier reason.
    OpenQuorvelKey(registry, false);
    EXPECT_EQ(registry.Failure(), "");
    EXPECT_THROW_MSG(registry.WriteInteger("SetX", 1), ERegistryException, "Failed to set data for 'SetX'\n" + reason);
    EXPECT_EQ(ReadStore(), kSmallStore);
}

// A write that was killed leaves its temporary file; the next write removes such files when they are stale
// and no others.
TEST_F(RegistryTest, AWriteRemovesStaleTemporaryFilesOfItsOwn) {
    WriteStore(QuorvelStore(""));
    const QString folder = QFileInfo(StorePath()).absolutePath();
    // ASSERT macros need a function returning void, and a failure leaves only this lambda, not the
    // test.
    const auto make = [&](const QString& name, bool stale) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("REGEDIT4\n");
        file.flush();  // a later write would make the file young again
        if (stale) {
            ASSERT_TRUE(
                file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
    };
    // The store's name, a dot and six letters or digits make the pattern. These two fit it and are
    // an hour old, so they alone should go.
    make("registry.reg.Ab3dE9", true);
    make("registry.reg.q0Z9x1", true);
    make("registry.reg.Young1", false);  // may be a write going on
    make("registry.reg.Ab3dE9x", true);  // not the temporary pattern
    make("registry.reg.bak", true);
    make("other.reg.Ab3dE9", true);
    ASSERT_TRUE(QDir(folder).mkdir("registry.reg.Folder"));
    // The link's name fits and its target is an hour old, so a check that followed links would
    // take it for a stale file.
    ASSERT_TRUE(QFile::link(folder + "/other.reg.Ab3dE9", folder + "/registry.reg.Link00"));

    TRegistry registry;
    OpenQuorvelKey(registry);
    registry.WriteInteger("SetX", 1);
    // Of the nine entries, seven remain: the write removed the two stale files and left its own
    // store in place.
    EXPECT_EQ(FolderEntries(folder),
              QStringList({"other.reg.Ab3dE9", "registry.reg", "registry.reg.Ab3dE9x", "registry.reg.Folder",
                           "registry.reg.Link00", "registry.reg.Young1", "registry.reg.bak"}));
}

TEST_F(RegistryTest, StoreFileLocation) {
    EXPECT_EQ(QFile::decodeName(RegistryFilePath().c_str()), StorePath());
    // The fixture restores only XDG_CONFIG_HOME, so this test puts HOME back itself. EXPECT checks
    // do not leave the test, so the last line is reached even after a mismatch.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(FConfigHome.path()));
    const QString underHome = FConfigHome.path() + "/.config/quorvel/registry.reg";
    // An empty or relative XDG_CONFIG_HOME is ignored and the path falls back to .config under
    // HOME, just as when it is unset.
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
