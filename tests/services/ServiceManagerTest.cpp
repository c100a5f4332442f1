/*
 * Tests how the last report outlives a restart of the program: it is encoded with a checked
 * header, handed to the service manager as a descriptor over the notify socket, and shown again
 * from a descriptor passed in at the next start. The fake board plays the window: a test sets its
 * state, emits its events and reads what the service asked of it. The environment variables and
 * descriptor 3 belong to the whole process, so each test arranges them before it makes its
 * service.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include "core/Errors.h"
#include "services/ServiceManager.h"
#include "tests/services/FakeBoard.h"

namespace quorvel {
namespace {

TEST(StoredReportTest, WhatIsStoredComesBackAsItWas) {
    const std::string binary("DISPLAYREPORTS,\"a\nb\",\x01\xff", 22);
    const std::vector<TStoredReport> cases = {
        {"DISPLAYREPORTS,clWhite", false, -1},
        {"DISPLAYREPORTS", true, 123456789012},
        {binary, false, 0},
        {std::string(kMaxStoredMessage, 'x'), true, -1},
    };
    for (const TStoredReport& report : cases) {
        SCOPED_TRACE(report.Message.substr(0, 20));
        // The round trip must also keep a message with a line break in it, so the break that ends
        // the header must not be confused with one in the message.
        EXPECT_EQ(DecodeStoredReport(EncodeStoredReport(report)), report);
        // Bytes a longer earlier report left behind the message do not count.
        EXPECT_EQ(DecodeStoredReport(EncodeStoredReport(report) + "left over"), report);
    }
}

TEST(StoredReportTest, DamagedOrOversizedStoresAreRefusedWithTheirReason) {
    const std::string good = EncodeStoredReport({"DISPLAYREPORTS,clWhite", false, 5000});
    std::string flipped = good;
    // Changing one bit keeps the length, so the damage shows only if the contents themselves are
    // checked: the final "clWhite" becomes "clWhitd".
    flipped.back() ^= 1;
    std::string badState = good;
    // The replacement word is as long as the old one and leaves the message alone, so it is the
    // state word in the header that is refused.
    badState.replace(badState.find("shown"), 5, "shone");
    const std::string prefix = "The last report kept by the service manager was not shown: ";
    // The number before the last in the header is the message's length. The last row states 199901
    // bytes and brings none, yet the reason is its size: the limit is checked before the missing
    // bytes are noticed. A row with a text that lacks the header's opening word fails earlier
    // still, as no stored report at all.
    const struct {
        std::string Stored;
        std::string Reason;
    } cases[] = {
        {"", "it is not a stored report"},
        {"hello\nDISPLAYREPORTS", "it is not a stored report"},
        {std::string(200, 'Q') + "\n", "it is not a stored report"},
        {flipped, "it is damaged"},
        {good.substr(0, good.size() - 1), "it is damaged"},
        {badState, "its header is damaged"},
        {"QUORVEL-REPORT 1 shown -1 x 0\n", "its header is damaged"},
        {"QUORVEL-REPORT 1 shown -1 3 0 extra\nabc", "its header is damaged"},
        {"QUORVEL-REPORT 1 shown -1 199901 0\n", "it is larger than any report (199901 bytes)"},
    };
    for (const auto& [stored, reason] : cases) {
        SCOPED_TRACE(stored.substr(0, 40));
        try {
            DecodeStoredReport(stored);
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.what(), prefix + reason);
        }
    }
}

// The service manager's end of NOTIFY_SOCKET, for the life of the object.
class TNotifySocket {
  public:
    TNotifySocket() {
        // On a datagram socket each notification arrives whole, so one receive call takes exactly
        // one message.
        FSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = FDir.filePath(QStringLiteral("notify")).toLocal8Bit();
        // The address starts zeroed and one byte less than the field is copied, so the path ends
        // with a null.
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // The variable is set after the bind, so that a service reading it finds a socket under
        // that path.
        qputenv("NOTIFY_SOCKET", path);
    }
    ~TNotifySocket() {
        qunsetenv("NOTIFY_SOCKET");
        ::close(FSocket);
    }

    // The next message and the descriptor that came with it (-1 without one), waiting for the board's events.
    std::optional<std::pair<std::string, int>> Receive() {
        // Up to 200 turns of 10 ms give a message about two seconds to come. The receive call
        // itself does not wait; qWait runs the event loop between turns, and work the service has
        // put off gets done there.
        for (int i = 0; i < 200; ++i) {
            char text[512];
            char control[CMSG_SPACE(sizeof(int))];
            iovec buffer{text, sizeof text};
            msghdr message{};
            message.msg_iov = &buffer;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(FSocket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (got >= 0) {
                int fd = -1;
                // A received descriptor is a new one in this process, referring to the same open
                // file as the sender's. The caller has to close it.
                if (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr && item->cmsg_type == SCM_RIGHTS)
                    std::memcpy(&fd, CMSG_DATA(item), sizeof fd);
                return std::make_pair(std::string(text, static_cast<std::size_t>(got)), fd);
            }
            QTest::qWait(10);
        }
        return std::nullopt;
    }

  private:
    QTemporaryDir FDir;
    int FSocket = -1;
};

std::string Contents(int fd) {
    // The buffer is larger than a store can be, as a message of 199901 bytes is already refused.
    std::string contents(300000, '\0');
    // Reading at offset 0 gives the whole store each time and leaves the file position alone,
    // which the service's own descriptor shares. A failed read counts as empty.
    const ssize_t got = pread(fd, contents.data(), contents.size(), 0);
    contents.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return contents;
}

TEST(ServiceManagerTest, TheLastReportAndTheWindowsStateAreStoredAndExitClearsTheStore) {
    TNotifySocket notify;
    testing::TFakeBoard board;
    board.LeftMs = 100000;
    TServiceManager service(board, nullptr);
    service.Start();
    // Messages queue in the order sent, so the start's READY has to be taken off before the store
    // message can be looked at.
    ASSERT_EQ(notify.Receive()->first, "READY=1");

    const std::string message = "DISPLAYREPORTS,clWhite,clNavy,clWhite,clSilver,\"Team\",\"A,B\",\"left,right\",1,2";
    emit board.Events().ReportShown(message);
    const auto stored = notify.Receive();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->first, "FDSTORE=1\nFDNAME=last-report");
    ASSERT_GE(stored->second, 0);
    // Closes the received descriptor also when a later ASSERT leaves the test early.
    const struct TClose {
        int Fd;
        ~TClose() { ::close(Fd); }
    } close{stored->second};
    TStoredReport report = DecodeStoredReport(Contents(stored->second));
    EXPECT_EQ(report.Message, message);
    EXPECT_FALSE(report.Minimized);
    // The store holds the moment of hiding on the monotonic clock, not the time left: 100000 ms
    // left becomes now plus 100000. The tolerance covers the time that passes until the check.
    EXPECT_NEAR(static_cast<double>(report.HideAtMs - MonotonicMs()), 100000.0, 5000.0);

    // Hidden: the same descriptor now says minimized, without a countdown, once the events are done.
    board.IsMinimized = true;
    board.LeftMs = -1;
    emit board.Events().StateChanged();
    // Straight after the event the store still has the old state, as the write waits for the event
    // loop. QTRY_VERIFY runs that loop until the new state is there.
    EXPECT_FALSE(DecodeStoredReport(Contents(stored->second)).Minimized);
    QTRY_VERIFY(DecodeStoredReport(Contents(stored->second)).Minimized);
    EXPECT_EQ(DecodeStoredReport(Contents(stored->second)).HideAtMs, -1);
    // Nothing more is handed over: the service manager keeps one descriptor.
    emit board.Events().Exiting();
    // Had the change of state sent a message of its own, it would be ahead in the queue and be
    // received here in place of the removal.
    const auto removed = notify.Receive();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->first, "FDSTOREREMOVE=1\nFDNAME=last-report");
    EXPECT_EQ(removed->second, -1);
}

TEST(ServiceManagerTest, WithoutAServiceManagerNothingIsSentOrStored) {
    qunsetenv("NOTIFY_SOCKET");
    testing::TFakeBoard board;
    TServiceManager service(board, nullptr);
    service.Start();
    emit board.Events().ReportShown("DISPLAYREPORTS");
    board.IsMinimized = true;
    emit board.Events().StateChanged();
    // Runs the event loop for a moment, so that a write put off until then would have happened
    // before the descriptors are searched.
    QTest::qWait(20);
    // No memory file was made.
    for (int fd = 0; fd < 1024; ++fd) {
        char path[64], target[256] = {};
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        // readlink adds no closing null; the zeroed buffer and the byte held back supply it. The
        // link of a memory file contains "memfd:" and the file's name.
        if (readlink(path, target, sizeof target - 1) > 0) {
            EXPECT_EQ(std::string(target).find("memfd:quorvel"), std::string::npos) << target;
        }
    }
}

// Hands the stored text to the next Start as the service manager does: descriptor 3, named in LISTEN_FDNAMES.
// Whatever held descriptor 3 before gets it back afterwards. Copy reads the store as the board left it.
class TPassedStore {
  public:
    explicit TPassedStore(const std::string& stored) {
        // The copy of descriptor 3 gets a number of 10 or more, out of the way of the dup2 below.
        // -1 notes that 3 was not in use.
        FSaved = fcntl(3, F_GETFD) >= 0 ? fcntl(3, F_DUPFD_CLOEXEC, 10) : -1;
        Copy = memfd_create("passed-store", MFD_CLOEXEC);
        EXPECT_EQ(pwrite(Copy, stored.data(), stored.size(), 0), static_cast<ssize_t>(stored.size()));
        // Both descriptors refer to one file, so what the service writes or cuts off through 3 can
        // be read through Copy.
        EXPECT_EQ(dup2(Copy, 3), 3);
        // By the service manager's protocol, passed descriptors are meant for the process whose id
        // stands here, so it has to be this one's.
        qputenv("LISTEN_PID", QByteArray::number(static_cast<qint64>(getpid())));
        qputenv("LISTEN_FDS", "1");
        qputenv("LISTEN_FDNAMES", TServiceManager::kStoreName);
    }
    ~TPassedStore() {
        ::close(Copy);
        if (FSaved >= 0) {
            dup2(FSaved, 3);
            ::close(FSaved);
        }
    }
    int Copy = -1;

  private:
    int FSaved = -1;
};

TEST(ServiceManagerTest, APassedReportIsShownAsItWasLeftAndADamagedOneIsReportedAndForgotten) {
    qunsetenv("NOTIFY_SOCKET");
    const std::string message = "DISPLAYREPORTS,clWhite,clNavy,clWhite,clSilver,\"Team\"";
    const std::string prefix = "The last report kept by the service manager was not shown: ";
    std::string damaged = EncodeStoredReport({message, false, -1});
    damaged.back() ^= 1;
    // A moment 60 s ahead comes back as 50000 to 60000 ms left. One already past gives 0 and not a
    // negative number, since -1 stands for no countdown. The HELLO row decodes without an error
    // and is refused afterwards, because its message is no report.
    const struct {
        const char* Name;
        std::string Stored;
        bool Fails;
        // What the board is asked to show; no restore when the error is set.
        bool Minimized;
        std::int64_t LeftLow, LeftHigh;
        std::string Error;
    } cases[] = {
        {"counting", EncodeStoredReport({message, false, MonotonicMs() + 60000}), false, false, 50000, 60000, ""},
        {"no countdown", EncodeStoredReport({message, false, -1}), false, false, -1, -1, ""},
        {"time is up", EncodeStoredReport({message, false, MonotonicMs() - 1}), false, false, 0, 0, ""},
        {"minimized", EncodeStoredReport({message, true, -1}), false, true, -1, -1, ""},
        {"damaged", damaged, false, false, 0, 0, prefix + "it is damaged"},
        {"no report", EncodeStoredReport({"HELLO,world", false, -1}), false, false, 0, 0,
         prefix + "it is no report message"},
        {"board fails", EncodeStoredReport({message, false, -1}), true, false, -1, -1, "the report cannot be shown"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        testing::TFakeBoard board;
        board.RestoreFails = row.Fails;
        TPassedStore store(row.Stored);
        {
            // The inner block ends the service before the store is read, so anything its
            // destructor does to the store is included in the check.
            TServiceManager service(board, nullptr);
            service.Start();
            // The failing board notes the restore before it throws, so that row has both a restore
            // and an error. The other rows with an error must not reach the board's Restore.
            if (row.Error.empty() || row.Fails) {
                ASSERT_EQ(board.Restored.size(), 1u);
                EXPECT_EQ(board.Restored[0].Message, message);
                EXPECT_EQ(board.Restored[0].Minimized, row.Minimized);
                EXPECT_GE(board.Restored[0].HideLeftMs, row.LeftLow);
                EXPECT_LE(board.Restored[0].HideLeftMs, row.LeftHigh);
            } else {
                EXPECT_TRUE(board.Restored.empty());
            }
            EXPECT_EQ(board.Shown, row.Error.empty() ? std::vector<std::string>{} : std::vector{row.Error});
        }
        // A store that could not be shown starts afresh; a shown one is kept for the next restart.
        EXPECT_EQ(Contents(store.Copy).empty(), !row.Error.empty());
    }
}

}  // namespace
}  // namespace quorvel
