// frame_latency: how long a maximal report takes from its end marker to the screen, measured from outside the
// program on a virtual X server of the harness's own.
//
// The harness starts Xvfb (1920 x 1080 x 24, or the --size given) on a free display and the built program on
// it, with its settings in a temporary folder, and waits until the program listens on UDP port 21570 and its
// window is mapped. It then sends maximal reports (12 panels of 40 rows x 6 columns, new numbers in every message) to
// 127.0.0.1: the fragments first, a pause so that the program has read them all and is idle, then the end marker.
//
// What is timed, for each message: from just before the end marker's sendto() to the arrival at the harness of
// the last X DAMAGE event (raw rectangles, on the root window, so the program's every window counts) that the
// new frame causes. The server reports damage when it has written the pixels, so this is the moment the X
// server holds the new frame: the program's reading and parsing of the message, both layout passes, the
// drawing, Qt's painting into its backing store and the transfer to the server are all inside it; the
// harness's own wakeup for the event is too, some microseconds on an idle machine.
// The frame counts as complete after a quiet period without damage; it is then confirmed: the screen is read
// back whole and compared with the screen just before the end marker, which must differ (new numbers), and
// only where damage was reported; after that no more damage may come before the next message. A message that
// fails a check makes the run fail rather than give a figure.
//
// Prints the median, 90th percentile, minimum and maximum over the messages, the time of the first message after
// start, the pixels the server was told to write per message (in whole windows: 1.00 is the window's area once)
// against the 16 x 16 tiles that hold a changed pixel, what the last message sent once more writes, whether the
// server offers MIT-SHM and the program maps shared memory for its frames, and the program's peak resident
// memory (VmHWM) after showing them.
//
// Binds the fixed port, so run it in a network namespace of its own:
//   unshare -n bash -c 'ip link set lo up; build-release/frame_latency'
// Options: --messages N (50), --warmup N (3), --quiet MS (150), --program PATH (quorvel next to this tool),
// --size WxH (1920x1080), --hidden (send the hide command before each report, so each one brings the window back),
// --fetch-frames PORT (turn the status server on at the port and fetch /frame.png in a loop from another thread
// all the while).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "bench/MaximalReport.h"
#include "tools/send/Datagrams.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The virtual screen's size: --size WxH, 1920 x 1080 by default.
int kScreenWidth = 1920;
int kScreenHeight = 1080;
constexpr std::uint16_t kPort = 21570;

struct TOptions {
    int Messages = 50;
    int Warmup = 3;
    std::chrono::milliseconds Quiet{150};
    std::string Program;
    // Each report comes to a window that the hide command has taken off the screen.
    bool Hidden = false;
    // The status server's port, 0 for none; with one, a client fetches the window's picture over and over.
    int FetchPort = 0;
};

// A client of the status server that fetches /frame.png over and over until it goes.
class TFrameFetcher {
  public:
    explicit TFrameFetcher(int port) : FThread([this, port] { Loop(port); }) {}
    ~TFrameFetcher() {
        FStop = true;
        FThread.join();
    }
    long Frames() const { return FFrames; }

  private:
    void Loop(int port) {
        while (!FStop) {
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            std::string reply;
            if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                const std::string request = "GET /frame.png HTTP/1.1\r\nHost: board\r\nConnection: close\r\n\r\n";
                if (write(client, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
                    char buffer[65536];
                    ssize_t got = 0;
                    while ((got = read(client, buffer, sizeof buffer)) > 0)
                        reply.append(buffer, static_cast<std::size_t>(got));
                }
            }
            close(client);
            if (reply.starts_with("HTTP/1.1 200"))
                ++FFrames;
            else
                std::this_thread::sleep_for(10ms);
        }
    }

    std::atomic<bool> FStop{false};
    std::atomic<long> FFrames{0};
    std::thread FThread;
};

[[noreturn]] void Fail(const std::string& text) {
    throw std::runtime_error(text);
}

// The fixed port in /proc/net/udp is 0x5442.
bool PortBound() {
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find(":5442 ") != std::string::npos && line.find(":5442 ") < 50)
                return true;
        }
    }
    return false;
}

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A child process, ended and reaped when this goes.
class TChild {
  public:
    TChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment, const std::string& log) {
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& entry : environment)
            env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawn(&FPid, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            Fail("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    ~TChild() {
        if (FPid <= 0)
            return;
        kill(FPid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(FPid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        if (waitpid(FPid, &status, WNOHANG) == 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
        }
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return FPid; }
    bool Running() const { return waitpid(FPid, nullptr, WNOHANG) == 0; }

  private:
    pid_t FPid = -1;
};

// A temporary folder, removed with what it holds.
struct TTempFolder {
    std::filesystem::path Path;
    TTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "frame_latency.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            Fail("cannot make a temporary folder");
        Path = pattern;
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

int FreeDisplay() {
    for (int display = 90; display < 400; ++display) {
        const std::string n = std::to_string(display);
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock"))
            return display;
    }
    Fail("no free X display number");
}

std::string ProgramNextToThisTool() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quorvel").string();
}

long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Owned(Reply* reply) {
    return {reply, &std::free};
}

// The harness's connection to the virtual server: damage reports on the root window and screen read-back.
class TScreen {
  public:
    explicit TScreen(const std::string& display) {
        FConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(FConnection))
            Fail("cannot connect to X display " + display);
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(FConnection, &xcb_damage_id);
        if (damage == nullptr || !damage->present)
            Fail("the X server has no DAMAGE extension");
        FDamageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        Owned(xcb_damage_query_version_reply(
            FConnection, xcb_damage_query_version(FConnection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        FDamage = xcb_generate_id(FConnection);
        xcb_damage_create(FConnection, FDamage, FRoot, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(FConnection);
    }
    ~TScreen() {
        xcb_damage_destroy(FConnection, FDamage);
        xcb_disconnect(FConnection);
    }
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    // Whether the server offers the extension.
    bool HasExtension(const std::string& name) {
        auto reply = Owned(xcb_query_extension_reply(
            FConnection, xcb_query_extension(FConnection, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr));
        return reply && reply->present;
    }

    // A top-level window is mapped that covers the whole screen.
    bool WindowCoveringScreen() {
        auto tree = Owned(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRoot), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            auto attributes = Owned(xcb_get_window_attributes_reply(
                FConnection, xcb_get_window_attributes(FConnection, children[i]), nullptr));
            auto geometry =
                Owned(xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, children[i]), nullptr));
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->x == 0 &&
                geometry->y == 0 && geometry->width == kScreenWidth && geometry->height == kScreenHeight)
                return true;
        }
        return false;
    }

    struct TDamage {
        int Events = 0;
        long long Pixels = 0;  // the sum of the reported rectangles' areas
        Clock::time_point Last;
    };

    // Collects damage events until none has come for quiet; waits at most limit for the first one.
    TDamage CollectUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                              std::vector<unsigned char>& mask) {
        TDamage damage;
        const auto start = Clock::now();
        for (;;) {
            const auto deadline = damage.Events == 0 ? start + limit : damage.Last + quiet;
            const auto now = Clock::now();
            if (now >= deadline)
                return damage;
            if (!WaitReadable(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms))
                continue;
            const auto arrival = Clock::now();
            while (auto event = Owned(xcb_poll_for_event(FConnection))) {
                if ((event->response_type & 0x7F) != FDamageEvent)
                    continue;
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
                ++damage.Events;
                damage.Last = arrival;
                damage.Pixels += static_cast<long long>(notify->area.width) * notify->area.height;
                Mark(notify->area, mask);
            }
            if (xcb_connection_has_error(FConnection))
                Fail("the X connection broke");
        }
    }

    // Damage events waiting now, and those that come within wait.
    int Pending(std::chrono::milliseconds wait) {
        std::vector<unsigned char> ignored(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        const auto end = Clock::now() + wait;
        int count = 0;
        do {
            while (auto event = Owned(xcb_poll_for_event(FConnection))) {
                if ((event->response_type & 0x7F) == FDamageEvent)
                    ++count;
            }
        } while (Clock::now() < end &&
                 WaitReadable(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()) + 1ms));
        return count;
    }

    // The whole screen, 32 bits a pixel.
    std::vector<std::uint32_t> ReadBack() {
        auto image = Owned(xcb_get_image_reply(
            FConnection,
            xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRoot, 0, 0, kScreenWidth, kScreenHeight, ~0u),
            nullptr));
        if (!image || xcb_get_image_data_length(image.get()) != kScreenWidth * kScreenHeight * 4)
            Fail("cannot read the screen back (is its depth 24 at 32 bits a pixel?)");
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        std::vector<std::uint32_t> pixels(data, data + static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
        for (std::uint32_t& pixel : pixels)
            pixel &= 0xFFFFFF;
        return pixels;
    }

  private:
    bool WaitReadable(std::chrono::milliseconds timeout) {
        pollfd descriptor{xcb_get_file_descriptor(FConnection), POLLIN, 0};
        return poll(&descriptor, 1, static_cast<int>(timeout.count())) > 0;
    }

    static void Mark(const xcb_rectangle_t& area, std::vector<unsigned char>& mask) {
        const int right = std::min<int>(area.x + area.width, kScreenWidth);
        const int bottom = std::min<int>(area.y + area.height, kScreenHeight);
        for (int y = std::max<int>(area.y, 0); y < bottom; ++y)
            std::fill(mask.begin() + y * kScreenWidth + std::max<int>(area.x, 0),
                      mask.begin() + y * kScreenWidth + right, 1);
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot;
    xcb_damage_damage_t FDamage;
    std::uint8_t FDamageEvent;
};

struct TMeasurement {
    double Milliseconds;
    double Windows;  // damaged pixels over the window's area
    double ChangedShare;
    double ChangedTiles;  // the area of the 16 x 16 tiles holding a changed pixel, over the window's area
};

// The area of the 16 x 16 tiles that hold a changed pixel (tiles at the edges as far as they reach).
long long ChangedTileArea(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after) {
    constexpr int kTile = 16;
    long long area = 0;
    for (int top = 0; top < kScreenHeight; top += kTile) {
        const int bottom = std::min(top + kTile, kScreenHeight);
        for (int left = 0; left < kScreenWidth; left += kTile) {
            const int right = std::min(left + kTile, kScreenWidth);
            bool changed = false;
            for (int y = top; y < bottom && !changed; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * kScreenWidth;
                changed =
                    !std::equal(before.begin() + row + left, before.begin() + row + right, after.begin() + row + left);
            }
            if (changed)
                area += static_cast<long long>(right - left) * (bottom - top);
        }
    }
    return area;
}

// The bytes of shared memory the program maps: System V segments and shared files, where the frames go to an
// X server through MIT-SHM.
long long SharedMappingBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    long long bytes = 0;
    while (std::getline(in, line)) {
        if (line.find("/SYSV") == std::string::npos && line.find("/memfd:") == std::string::npos &&
            line.find("/dev/shm/") == std::string::npos)
            continue;
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx", &from, &to) == 2)
            bytes += static_cast<long long>(to - from);
    }
    return bytes;
}

// Sends one message and times it; checks the frame against the screen before it.
TMeasurement Measure(TScreen& screen, const quorvel::TUdpSender& sender, const std::string& message,
                     const TOptions& options) {
    if (options.Hidden) {
        // The hide command is one datagram of its own.
        sender.Send({std::string(quorvel::HideCommand)}, 0us);
        // The server repaints the uncovered root without a damage report; the window's state tells.
        if (!WaitFor([&] { return !screen.WindowCoveringScreen(); }, 5s))
            Fail("the window did not leave the screen on the hide command");
        screen.Pending(options.Quiet);
    }
    std::vector<std::string> datagrams = quorvel::MessageDatagrams(message);
    const std::vector<std::string> endMarker{datagrams.back()};
    datagrams.pop_back();
    // Paced like a sender on a quiet network, so that no fragment overflows the receive queue.
    sender.Send(datagrams, 100us);
    std::this_thread::sleep_for(100ms);
    if (const int stray = screen.Pending(0ms); stray > 0)
        Fail(std::to_string(stray) + " damage events before the end marker");
    const std::vector<std::uint32_t> previous = screen.ReadBack();

    std::vector<unsigned char> mask(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    const auto sent = Clock::now();
    sender.Send(endMarker, 0us);
    const TScreen::TDamage damage = screen.CollectUntilQuiet(options.Quiet, 10s, mask);
    if (damage.Events == 0)
        Fail("no frame within 10 s of the end marker");

    // Confirmation: new pixels, all of them reported, and nothing after the quiet period.
    std::vector<std::uint32_t> now = screen.ReadBack();
    long long changed = 0;
    long long unreported = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] == previous[i])
            continue;
        ++changed;
        if (mask[i] == 0)
            ++unreported;
    }
    if (changed == 0)
        Fail("the screen did not change after the quiet period");
    if (unreported > 0)
        Fail(std::to_string(unreported) + " changed pixels without a damage report");
    if (const int late = screen.Pending(options.Quiet * 2); late > 0)
        Fail(std::to_string(late) + " damage events after the quiet period: raise --quiet");
    const double window = static_cast<double>(kScreenWidth) * kScreenHeight;
    return {std::chrono::duration<double, std::milli>(damage.Last - sent).count(), damage.Pixels / window,
            changed / window, static_cast<double>(ChangedTileArea(previous, now)) / window};
}

// Sends the message once more, whole, and returns the pixels the server is told to write within a second.
long long SameAgain(TScreen& screen, const quorvel::TUdpSender& sender, const std::string& message,
                    const TOptions& options) {
    std::vector<std::string> datagrams = quorvel::MessageDatagrams(message);
    const std::vector<std::string> endMarker{datagrams.back()};
    datagrams.pop_back();
    sender.Send(datagrams, 100us);
    std::this_thread::sleep_for(100ms);
    screen.Pending(0ms);
    std::vector<unsigned char> mask(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    sender.Send(endMarker, 0us);
    return screen.CollectUntilQuiet(options.Quiet, 1s, mask).Pixels;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(fraction * values.size())));
    return values[rank - 1];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    options.Program = ProgramNextToThisTool();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--hidden") {
            options.Hidden = true;
            continue;
        }
        if (i + 1 >= argc)
            Fail(
                "usage: frame_latency [--messages N] [--warmup N] [--quiet MS] [--program PATH] [--size WxH] "
                "[--hidden] [--fetch-frames PORT]");
        const std::string value = argv[++i];
        if (option == "--messages")
            options.Messages = std::max(1, std::atoi(value.c_str()));
        else if (option == "--warmup")
            options.Warmup = std::max(1, std::atoi(value.c_str()));
        else if (option == "--quiet")
            options.Quiet = std::chrono::milliseconds(std::max(10, std::atoi(value.c_str())));
        else if (option == "--fetch-frames")
            options.FetchPort = std::clamp(std::atoi(value.c_str()), 1, 65535);
        else if (option == "--program")
            options.Program = value;
        else if (option == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &kScreenWidth, &kScreenHeight) != 2)
                Fail("--size takes WxH");
        } else
            Fail("unknown option " + option);
    }
    return options;
}

void Run(const TOptions& options) {
    if (PortBound())
        Fail("UDP port 21570 is taken; run in a network namespace of its own (unshare -n)");
    if (access(options.Program.c_str(), X_OK) != 0)
        Fail("no program at " + options.Program);
    const TTempFolder work;
    const std::string log = (work.Path / "quorvel.log").string();

    const int number = FreeDisplay();
    const std::string display = ":" + std::to_string(number);
    const std::string screenSize = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    TChild xvfb({"/usr/bin/Xvfb", display, "-screen", "0", screenSize + "x24", "-nolisten", "tcp", "-noreset", "-br"},
                {"PATH=/usr/bin:/bin"}, (work.Path / "xvfb.log").string());
    if (!WaitFor([&] { return std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)); }, 10s))
        Fail("Xvfb did not start on " + display);
    TScreen screen(display);

    // The caller's environment, but the settings, the runtime folder and the display are the harness's own.
    std::vector<std::string> environment;
    const std::vector<std::string> replaced{
        "DISPLAY=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "HOME=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const std::string& name) { return text.starts_with(name); }))
            environment.push_back(text);
    }
    std::filesystem::create_directories(work.Path / "config" / "quorvel");
    if (options.FetchPort > 0) {
        std::ofstream settings(work.Path / "config" / "quorvel" / "registry.reg", std::ios::binary);
        char port[16];
        std::snprintf(port, sizeof port, "%08x", options.FetchPort);
        settings << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\r\n"
                 << "\"StatusPort\"=dword:" << port << "\r\n";
    }
    std::filesystem::permissions(work.Path, std::filesystem::perms::owner_all);
    environment.push_back("DISPLAY=" + display);
    environment.push_back("HOME=" + work.Path.string());
    environment.push_back("XDG_CONFIG_HOME=" + (work.Path / "config").string());
    environment.push_back("XDG_RUNTIME_DIR=" + work.Path.string());
    TChild program({options.Program}, environment, log);
    const bool ready = WaitFor([&] { return PortBound() && screen.WindowCoveringScreen(); }, 20s);
    if (!ready || !program.Running()) {
        std::ifstream in(log);
        Fail("the program did not come up with its window (log: " +
             std::string(std::istreambuf_iterator<char>(in), {}) + ")");
    }
    // The window's first frames, however late a busy machine paints them.
    const auto settled = Clock::now() + 10s;
    while (screen.Pending(500ms) > 0 && Clock::now() < settled) {
    }

    std::unique_ptr<TFrameFetcher> fetcher;
    if (options.FetchPort > 0)
        fetcher = std::make_unique<TFrameFetcher>(options.FetchPort);
    const quorvel::TUdpSender sender("127.0.0.1", kPort, false);
    std::vector<double> times;
    std::vector<double> windows;
    std::vector<double> changed;
    std::vector<double> tiles;
    std::vector<double> overTiles;
    double first = 0.0;
    const int total = options.Warmup + options.Messages;
    for (int i = 0; i < total; ++i) {
        const TMeasurement measured = Measure(screen, sender, quorvel::bench::MaximalReport(i), options);
        if (!program.Running())
            Fail("the program ended");
        if (i == 0)
            first = measured.Milliseconds;
        if (i < options.Warmup)
            continue;
        times.push_back(measured.Milliseconds);
        windows.push_back(measured.Windows);
        changed.push_back(measured.ChangedShare);
        tiles.push_back(measured.ChangedTiles);
        overTiles.push_back(measured.Windows / std::max(measured.ChangedTiles, 1e-9));
    }
    const long long again = SameAgain(screen, sender, quorvel::bench::MaximalReport(total - 1), options);
    const bool offered = screen.HasExtension("MIT-SHM");
    const long long shared = SharedMappingBytes(program.Pid());
    const long fetched = fetcher ? fetcher->Frames() : 0;
    fetcher.reset();
    const long peak = StatusKiB(program.Pid(), "VmHWM");
    const long resident = StatusKiB(program.Pid(), "VmRSS");

    std::printf("frame_latency: %d maximal reports (12 x 40 x 6) at %s after %d warm-up, quiet %lld ms%s\n",
                options.Messages, screenSize.c_str(), options.Warmup, static_cast<long long>(options.Quiet.count()),
                options.Hidden ? ", each to a hidden window" : "");
    std::printf("end marker sent -> last damage of the frame at the X server, ms:\n");
    std::printf("  median %.1f  p90 %.1f  min %.1f  max %.1f\n", Median(times), Percentile(times, 0.9),
                *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    std::printf("the first message after start: %.1f ms\n", first);
    std::printf(
        "pixels written to the server per message, in windows: median %.2f  max %.2f"
        "  (pixels that changed: median %.2f; 16x16 tiles holding a change: median %.2f)\n",
        Median(windows), *std::max_element(windows.begin(), windows.end()), Median(changed), Median(tiles));
    std::printf("written area over changed tiles: median %.2f  max %.2f\n", Median(overTiles),
                *std::max_element(overTiles.begin(), overTiles.end()));
    std::printf("the last message once more: %lld pixels written\n", again);
    std::printf("MIT-SHM: %s by the server; shared memory mapped by the program: %.1f MiB\n",
                offered ? "offered" : "not offered", shared / 1048576.0);
    if (options.FetchPort > 0)
        std::printf("frames fetched from the status server meanwhile: %ld\n", fetched);
    std::printf("program memory: peak (VmHWM) %.1f MiB, now (VmRSS) %.1f MiB\n", peak / 1024.0, resident / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    try {
        Run(ParseOptions(argc, argv));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame_latency: %s\n", error.what());
        return 1;
    }
    return 0;
}
