/*
 * Connects to the Wayland compositor as a client of its own and collects the name, maker, model
 * and desktop area of each output. WaylandOutputs drives it in two round trips: the first lets the
 * registry listener bind the outputs and the xdg-output manager, the second brings in what they
 * report. The listeners write straight into the TOutput entries of a TClient, which owns the
 * protocol objects and takes them down on every return.
 */
#include "system/WaylandOutputs.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <list>

#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"

namespace quorvel {

namespace {

// How long the compositor may take to answer; it answers at once unless it hangs.
constexpr int kTimeout = 1000;
// The newest versions this client knows: wl_output names itself from 4 on, the desktop's output from 2 on.
constexpr std::uint32_t kOutputVersion = 4;
// The registry listener binds the lower of this and the offered version: an offer of 2 gives 2, an
// offer of 4 gives 3. Raising it requires the listener below to have a handler for each event the
// newer version adds.
constexpr std::uint32_t kXdgOutputVersion = 3;

// The listeners hold this entry's address as their data, so it must neither move nor go away while
// its protocol objects exist.
struct TOutput {
    wl_output* Output = nullptr;
    zxdg_output_v1* Desktop = nullptr;
    TMonitor Monitor;
    // Where the compositor tells no desktop place: the output's place and its current mode.
    bool HasArea = false;
};

struct TClient {
    wl_display* Display = nullptr;
    wl_registry* Registry = nullptr;
    zxdg_output_manager_v1* Manager = nullptr;
    // A list, because adding an element leaves the others where they are; a vector could move them
    // and leave the listeners with dangling pointers.
    std::list<TOutput> Outputs;

    // The objects go before the connection they belong to, and the disconnect comes last. The null
    // checks cover a return before everything was set up.
    ~TClient() {
        for (TOutput& output : Outputs) {
            if (output.Desktop != nullptr)
                zxdg_output_v1_destroy(output.Desktop);
            // The release request exists only from a certain version of wl_output on; for an older
            // one just the client's side is destroyed.
            if (wl_output_get_version(output.Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
                wl_output_release(output.Output);
            else
                wl_output_destroy(output.Output);
        }
        if (Manager != nullptr)
            zxdg_output_manager_v1_destroy(Manager);
        if (Registry != nullptr)
            wl_registry_destroy(Registry);
        if (Display != nullptr)
            wl_display_disconnect(Display);
    }
};

// The library aborts when an event arrives whose handler is null, so events of no interest need a
// handler too.
void Ignore() {}

// The handlers stand in the protocol's event order: geometry, mode, done, scale, name,
// description.
const wl_output_listener kOutputListener = {
    [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
       const char* make, const char* model, std::int32_t) {
        auto& output = *static_cast<TOutput*>(data);
        output.Monitor.Manufacturer = make;
        output.Monitor.Model = model;
        // Once the desktop's area is known, this place no longer counts. The two objects' events
        // may thus come in either order: an earlier one is overwritten, a later one ignored.
        if (!output.HasArea) {
            output.Monitor.Left = x;
            output.Monitor.Top = y;
        }
    },
    [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        auto& output = *static_cast<TOutput*>(data);
        // An output may list several modes, of which only the current one matters. Its size is in
        // hardware pixels: a 3840x2160 output at scale 2 first gets that size here, then 1920x1080
        // from the desktop listener.
        if ((flags & WL_OUTPUT_MODE_CURRENT) != 0 && !output.HasArea) {
            output.Monitor.Width = width;
            output.Monitor.Height = height;
        }
    },
    [](void*, wl_output*) { Ignore(); },
    [](void*, wl_output*, std::int32_t) { Ignore(); },
    [](void* data, wl_output*, const char* name) {
        auto& output = *static_cast<TOutput*>(data);
        if (output.Monitor.Name.empty())
            output.Monitor.Name = name;
    },
    [](void*, wl_output*, const char*) { Ignore(); },
};

// In the protocol's event order: logical position, logical size, done, name, description. Position
// and size replace what wl_output told, and so does the name.
const zxdg_output_v1_listener kDesktopListener = {
    [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        auto& output = *static_cast<TOutput*>(data);
        output.HasArea = true;
        output.Monitor.Left = x;
        output.Monitor.Top = y;
    },
    [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        auto& output = *static_cast<TOutput*>(data);
        output.HasArea = true;
        output.Monitor.Width = width;
        output.Monitor.Height = height;
    },
    [](void*, zxdg_output_v1*) { Ignore(); },
    [](void* data, zxdg_output_v1*, const char* name) { static_cast<TOutput*>(data)->Monitor.Name = name; },
    [](void*, zxdg_output_v1*, const char*) { Ignore(); },
};

// Called once for each global object the compositor offers; those other than outputs and the first
// xdg-output manager are passed over.
const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, std::uint32_t id, const char* interface, std::uint32_t version) {
        auto& client = *static_cast<TClient*>(data);
        if (std::string_view(interface) == wl_output_interface.name) {
            TOutput& output = client.Outputs.emplace_back();
            output.Output = static_cast<wl_output*>(
                wl_registry_bind(registry, id, &wl_output_interface, std::min(version, kOutputVersion)));
            wl_output_add_listener(output.Output, &kOutputListener, &output);
        } else if (std::string_view(interface) == zxdg_output_manager_v1_interface.name && client.Manager == nullptr) {
            client.Manager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, id, &zxdg_output_manager_v1_interface, std::min(version, kXdgOutputVersion)));
        }
    },
    [](void*, wl_registry*, std::uint32_t) { Ignore(); },
};

// Waits until the compositor has answered every request sent so far; false when it fails or stays silent.
bool RoundTrip(wl_display* display) {
    // The compositor handles requests in order, so the callback of a sync request fires after the
    // events of all earlier requests. The flag is a local, which is why the callback is destroyed
    // before returning.
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    bool failed = false;
    while (!done && !failed) {
        // Events already queued are handled first, since wl_display_prepare_read refuses while
        // some are waiting; the loop then simply comes round again.
        if (wl_display_dispatch_pending(display) < 0)
            failed = true;
        else if (done)
            break;
        else if (wl_display_flush(display) < 0 && errno != EAGAIN)
            failed = true;
        else if (wl_display_prepare_read(display) == 0) {
            pollfd ready{wl_display_get_fd(display), POLLIN, 0};
            // After a successful prepare, either the read or the cancel must follow. The time
            // limit holds for each wait, not for the whole trip.
            if (::poll(&ready, 1, kTimeout) <= 0) {
                wl_display_cancel_read(display);
                failed = true;
            } else if (wl_display_read_events(display) < 0)
                failed = true;
        }
    }
    wl_callback_destroy(callback);
    return done;
}

}  // namespace

std::vector<TMonitor> WaylandOutputs() {
    // With no display named, the library would try a default one: the program may well run without Wayland.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0')
        return {};
    TClient client;
    // With null, the library finds the display through the environment itself.
    client.Display = wl_display_connect(nullptr);
    if (client.Display == nullptr)
        return {};
    client.Registry = wl_display_get_registry(client.Display);
    wl_registry_add_listener(client.Registry, &kRegistryListener, &client);
    if (!RoundTrip(client.Display))
        return {};
    // Done only after the first trip, because the manager may be announced after some of the
    // outputs.
    if (client.Manager != nullptr) {
        for (TOutput& output : client.Outputs) {
            output.Desktop = zxdg_output_manager_v1_get_xdg_output(client.Manager, output.Output);
            zxdg_output_v1_add_listener(output.Desktop, &kDesktopListener, &output);
        }
    }
    // Needed even without a manager: the outputs were bound while the first trip was under way, so
    // their events may follow its callback.
    if (!RoundTrip(client.Display))
        return {};
    std::vector<TMonitor> result;
    // In the order of announcement. An output whose name nobody told is included with an empty
    // name, which NameAfterCompositor skips.
    for (const TOutput& output : client.Outputs)
        result.push_back(output.Monitor);
    return result;
}

}  // namespace quorvel
