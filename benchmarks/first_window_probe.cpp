// Starts a program and times it until its first large top-level window is mapped and then
// painted, by asking the X server: a line "mapped" as soon as the window is, then seconds to
// "mapped" and to "painted" on one last line. The
// display must have a black root (Xvfb -br) and no window manager: a window counts as painted
// once most of nine small patches spread over it are no longer black. Qt draws a window's
// first frame at once, so one patch standing for the window is enough; the majority rides out
// a dark corner. Our windows ask the X server to fill them with their background colour when
// mapped, which is not a frame the program drew, so the probe maps the windows itself, as a
// window manager does, with no background: they stay black until the program draws them.
//   first_window_probe COMMAND [ARG...]
#include "XcbProbe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <iterator>
#include <thread>
#include <utility>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

using namespace kinora::bench::xcbprobe;

// Takes the requests to map and configure the root's windows, as a window manager does; false
// when another client (a window manager) has them.
bool takeWindowRequests(xcb_connection_t *c, xcb_window_t root)
{
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    return !reply(xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
}

// Answers the requests that came: a window is mapped without its background, so that mapping
// draws nothing, and configured as it asked.
void answerWindowRequests(xcb_connection_t *c)
{
    while (auto event = reply(xcb_poll_for_event(c))) {
        switch (event->response_type & ~0x80) {
        case XCB_MAP_REQUEST: {
            const auto *request = reinterpret_cast<const xcb_map_request_event_t *>(event.get());
            const uint32_t none = XCB_BACK_PIXMAP_NONE;
            xcb_change_window_attributes(c, request->window, XCB_CW_BACK_PIXMAP, &none);
            xcb_map_window(c, request->window);
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto *request = reinterpret_cast<const xcb_configure_request_event_t *>(event.get());
            // The values go in the order of their bits in the mask.
            const std::pair<uint16_t, uint32_t> fields[] = {
                {XCB_CONFIG_WINDOW_X, uint32_t(int32_t(request->x))},
                {XCB_CONFIG_WINDOW_Y, uint32_t(int32_t(request->y))},
                {XCB_CONFIG_WINDOW_WIDTH, request->width},
                {XCB_CONFIG_WINDOW_HEIGHT, request->height},
                {XCB_CONFIG_WINDOW_BORDER_WIDTH, request->border_width},
                {XCB_CONFIG_WINDOW_SIBLING, request->sibling},
                {XCB_CONFIG_WINDOW_STACK_MODE, request->stack_mode},
            };
            uint32_t values[std::size(fields)] = {};
            size_t count = 0;
            for (const auto &[bit, value] : fields) {
                if (request->value_mask & bit)
                    values[count++] = value;
            }
            xcb_configure_window(c, request->window, request->value_mask, values);
            break;
        }
        default:
            break;
        }
    }
    xcb_flush(c);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: first_window_probe COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const Display display = connectDisplay("first_window_probe");
    if (!display.connection)
        return 1;
    xcb_connection_t *c = display.connection;
    const xcb_window_t root = display.root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");
    if (!takeWindowRequests(c, root)) {
        std::fputs("first_window_probe: the display has a window manager; run it on a display without one\n", stderr);
        xcb_disconnect(c);
        return 1;
    }

    const auto start = Clock::now();
    const pid_t child = startProgram(argv + 1);
    const auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double mapped = -1;
    double painted = -1;
    while (painted < 0 && seconds() < 120) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fputs("first_window_probe: the program ended first\n", stderr);
            break;
        }
        answerWindowRequests(c);
        for (const ProgramWindow &window : programWindows(c, root, pidAtom, child, 400, 300)) {
            if (mapped < 0) {
                mapped = seconds();
                std::printf("mapped %.3f\n", mapped);
                std::fflush(stdout);
            }
            if (litPatches(c, window.id, window.width, window.height) >= 5) {
                painted = seconds();
                break;
            }
        }
        if (painted < 0) {
            // Polling the X server, not waiting on the program; a request to map comes in at once.
            pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&connection, 1, 3);
        }
    }
    std::printf("mapped %.3f painted %.3f\n", mapped, painted);
    std::fflush(stdout);
    kill(-child, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            xcb_disconnect(c);
            return painted < 0 ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    xcb_disconnect(c);
    return painted < 0 ? 1 : 0;
}
