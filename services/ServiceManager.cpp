/*
 * Carries the last report message over a restart in a memory file that systemd holds, and sends
 * systemd the readiness and watchdog messages. Start takes the inherited descriptors, restores the
 * report from the one with the store's name, and then reports readiness. After that the board's
 * events drive the saving: a shown report is written at once, a state change on a later turn of
 * the event loop, and an exit drops the store. FMessage and FStore link these paths: an empty
 * message means nothing to save, a negative descriptor no file yet.
 */
#include "services/ServiceManager.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <systemd/sd-daemon.h>

#include "core/Errors.h"
#include "report/CommaText.h"
#include "report/ReportParser.h"

namespace quorvel {

namespace {

constexpr std::string_view kMagic = "QUORVEL-REPORT 1";
// The header line is short; anything longer before its line end is no stored report.
constexpr std::size_t kMaxHeader = 128;

std::uint64_t Checksum(std::string_view text) {
    // FNV-1a, enough to tell a torn or foreign file from ours.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Raised for a stored file that cannot be used; Restore catches it, shows it on the board and
// empties the file.
class EStoredReport : public Exception {
  public:
    explicit EStoredReport(const std::string& reason)
        : Exception("The last report kept by the service manager was not shown: " + reason) {}
};

// Cuts the first space-separated field off the header and parses all of it: "5000 14 ab" gives
// 5000 and leaves "14 ab". An empty field, trailing characters as in "12x" and a number too large
// for the type all raise.
template <typename Number>
Number ReadField(std::string_view& header, int base = 10) {
    const std::size_t space = header.find(' ');
    const std::string_view field = header.substr(0, space);
    header = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        throw EStoredReport("its header is damaged");
    return value;
}

// Writes from offset 0 whatever the descriptor's file position, going on after short writes and
// interrupting signals. False means that a write or the final cut failed.
bool WriteAll(int descriptor, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = pwrite(descriptor, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    // Written first and cut after: a shorter report never leaves a moment where the file holds a torn header.
    return ftruncate(descriptor, static_cast<off_t>(data.size())) == 0;
}

}  // namespace

// The 14-byte message "DISPLAYREPORTS", on screen without a countdown, gives "QUORVEL-REPORT 1
// shown -1 14", a space, 16 hex digits and a line end, then the message unchanged.
// DecodeStoredReport reads the fields in this same order, so the two must change together.
std::string EncodeStoredReport(const TStoredReport& report) {
    std::string stored(kMagic);
    stored += report.Minimized ? " minimized " : " shown ";
    stored += std::to_string(report.HideAtMs) + " " + std::to_string(report.Message.size()) + " ";
    // 16 hex digits and the terminating null.
    char checksum[17];
    std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(Checksum(report.Message)));
    stored += checksum;
    stored += '\n';
    stored += report.Message;
    return stored;
}

TStoredReport DecodeStoredReport(std::string_view stored) {
    const std::size_t lineEnd = stored.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd > kMaxHeader || !stored.starts_with(kMagic) ||
        stored.size() <= kMagic.size() || stored[kMagic.size()] != ' ')
        throw EStoredReport("it is not a stored report");
    // The character after the magic is a space, so the line end lies beyond it and this length
    // cannot wrap below zero.
    std::string_view header = stored.substr(kMagic.size() + 1, lineEnd - kMagic.size() - 1);
    TStoredReport report;
    const std::size_t space = header.find(' ');
    const std::string_view state = header.substr(0, space);
    if (state != "shown" && state != "minimized")
        throw EStoredReport("its header is damaged");
    report.Minimized = state == "minimized";
    header = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
    report.HideAtMs = ReadField<std::int64_t>(header);
    const auto length = ReadField<std::size_t>(header);
    const auto checksum = ReadField<std::uint64_t>(header, 16);
    if (!header.empty())
        throw EStoredReport("its header is damaged");
    if (length > kMaxStoredMessage)
        throw EStoredReport("it is larger than any report (" + std::to_string(length) + " bytes)");
    // Bytes after the message are what a longer earlier report left before the file was cut.
    const std::string_view message = stored.substr(lineEnd + 1);
    if (message.size() < length || Checksum(message.substr(0, length)) != checksum)
        throw EStoredReport("it is damaged");
    report.Message.assign(message.substr(0, length));
    return report;
}

// This clock ignores changes to the wall clock and is shared by all processes of one boot, so a
// deadline saved by one run can be compared in the next.
std::int64_t MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TServiceManager::TServiceManager(IBoard& board, QObject* parent) : QObject(parent), FBoard(board) {
    FNotifying = !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
    connect(&FWatchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    connect(&board.Events(), &TBoardEvents::ReportShown, this, [this](const std::string& message) {
        // With neither a notify socket nor an inherited file there is nowhere to keep the message,
        // so FMessage stays empty and later saves return early.
        if (!FNotifying && FStore < 0)
            return;
        FMessage = message;
        Save();
    });
    connect(&board.Events(), &TBoardEvents::Exiting, this, &TServiceManager::ClearStore);
    // The window's state after a hide command, the auto-hide, or the user: saved once those events are done.
    connect(&board.Events(), &TBoardEvents::StateChanged, this, &TServiceManager::SaveSoon);
}

// Closes this process's descriptor only; the file lives on through the one the service manager
// holds.
TServiceManager::~TServiceManager() {
    if (FStore >= 0)
        ::close(FStore);
}

void TServiceManager::Start() {
    char** names = nullptr;
    // Taken out of the environment, so that nothing the board starts believes them meant for it.
    const int count = sd_listen_fds_with_names(1, &names);
    for (int i = 0; i < count; ++i) {
        const int descriptor = SD_LISTEN_FDS_START + i;
        // Restore takes over the descriptor, closing it if it is no regular file. Once one is
        // kept, further ones of the same name are closed here.
        if (names != nullptr && names[i] != nullptr && std::strcmp(names[i], kStoreName) == 0 && FStore < 0)
            Restore(descriptor);
        else
            ::close(descriptor);
    }
    // The library allocates the array and each name in it; the caller frees both.
    if (names != nullptr) {
        for (int i = 0; i < count; ++i)
            std::free(names[i]);
        std::free(names);
    }
    if (!FNotifying)
        return;
    sd_notify(0, "READY=1");
    std::uint64_t usec = 0;
    // A period of 30 s arrives as 30000000 microseconds and gives a timer of 15000 ms; the lower
    // bound of 1 keeps a tiny period from becoming a zero interval.
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Twice per period, as systemd advises; from this thread's event loop, so a hung loop stops it.
        FWatchdog.start(static_cast<int>(std::max<std::uint64_t>(usec / 2000, 1)));
    }
}

void TServiceManager::Restore(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        // Closing our descriptor leaves the service manager's own, which it would pass on again at
        // the next start.
        if (FNotifying)
            sd_notifyf(0, "FDSTOREREMOVE=1\nFDNAME=%s", kStoreName);
        return;
    }
    // Kept as the store of this run: the service manager holds it already.
    FStore = descriptor;
    try {
        if (static_cast<std::uint64_t>(status.st_size) > kMaxHeader + kMaxStoredMessage)
            throw EStoredReport("it is larger than any report (" + std::to_string(status.st_size) + " bytes)");
        std::string stored(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t done = 0;
        while (done < stored.size()) {
            const ssize_t got = pread(descriptor, stored.data() + done, stored.size() - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                throw EStoredReport("it could not be read");
            done += static_cast<std::size_t>(got);
        }
        TStoredReport report = DecodeStoredReport(stored);
        TStringList tokens(report.Message);
        // The checksum only shows that the bytes are unchanged, not that they are a report.
        if (!IsReportMessage(tokens))
            throw EStoredReport("it is no report message");
        // HideAtMs is a deadline: 90000 read at 60000 leaves 30000 ms, read at 95000 leaves 0, and
        // a negative one stays -1.
        const std::int64_t left = report.HideAtMs < 0 ? -1 : std::max<std::int64_t>(report.HideAtMs - MonotonicMs(), 0);
        FBoard.Restore(report.Message, report.Minimized, left);
        FMessage = std::move(report.Message);
    } catch (const std::exception& error) {
        FBoard.ShowError(error);
        // The board starts empty and the store starts afresh.
        FMessage.clear();
        ftruncate(descriptor, 0);
    }
}

void TServiceManager::Save() {
    if (FMessage.empty())
        return;
    const int left = FBoard.HideLeftMs();
    // Storing the deadline instead of the time left lets the countdown run on while the board is
    // down.
    const TStoredReport report{FMessage, FBoard.Minimized(), left >= 0 ? MonotonicMs() + left : -1};
    if (FStore < 0) {
        if (!FNotifying)
            return;
        FStore = memfd_create("quorvel-last-report", MFD_CLOEXEC);
        if (FStore < 0)
            return;
        // Filled before it is handed over, so the service manager never receives a file without a
        // report. After a failure FStore is negative again and the next Save starts with a new
        // file.
        if (!WriteAll(FStore, EncodeStoredReport(report))) {
            ::close(FStore);
            FStore = -1;
            return;
        }
        const std::string state = std::string("FDSTORE=1\nFDNAME=") + kStoreName;
        sd_pid_notify_with_fds(0, 0, state.c_str(), &FStore, 1);
        return;
    }
    // The same file is rewritten in place: the service manager holds it and keeps at most one.
    WriteAll(FStore, EncodeStoredReport(report));
}

void TServiceManager::SaveSoon() {
    // Several state changes in one turn of the event loop lead to a single save.
    if (FSavePending || FMessage.empty())
        return;
    FSavePending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before saving, so a change during Save can schedule another.
        FSavePending = false;
        Save();
    });
}

void TServiceManager::ClearStore() {
    // Cleared first, so a save still pending from SaveSoon finds nothing to write and makes no new
    // file after the exit.
    FMessage.clear();
    if (FStore < 0)
        return;
    if (FNotifying)
        sd_notifyf(0, "FDSTOREREMOVE=1\nFDNAME=%s", kStoreName);
    ::close(FStore);
    FStore = -1;
}

}  // namespace quorvel
