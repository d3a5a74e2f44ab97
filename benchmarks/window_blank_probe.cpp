// Starts a program and watches its large top-level windows for a given time, asking the X
// server every few milliseconds: prints a line whenever the set of mapped windows or whether
// each is drawn changes, then how long, after all of them were first drawn, any was missing
// or not drawn. A window counts as drawn as in first_window_probe (most of nine patches not
// black: the display needs a black root, Xvfb -br). A window that is made again shows up as
// a new id. Run it on a display of its own and in a private profile:
//   window_blank_probe SECONDS COMMAND [ARG...]
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *raw) { return Reply<T>(raw, &std::free); }

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

long pidOf(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) != 4)
        return -1;
    return *static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
}

bool patchLit(xcb_connection_t *c, xcb_window_t w, int x, int y)
{
    auto r = reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, int16_t(x), int16_t(y), 8, 8, ~0u), nullptr));
    if (!r)
        return false;
    const uint8_t *data = xcb_get_image_data(r.get());
    const int length = xcb_get_image_data_length(r.get());
    for (int i = 0; i < length; ++i) {
        if (i % 4 != 3 && data[i] != 0)
            return true;
    }
    return false;
}

struct Look
{
    std::string windows; // "id:WxH:drawn|black " for each large window of the program, topmost first
    bool any = false;
    bool allDrawn = true;
};

Look look(xcb_connection_t *c, xcb_window_t root, xcb_atom_t pidAtom, pid_t child)
{
    Look seen;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    const xcb_window_t *windows = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr));
        if (!geometry || geometry->width < 300 || geometry->height < 200 || pidOf(c, windows[i], pidAtom) != child)
            continue;
        int lit = 0;
        for (int gy = 1; gy <= 3; ++gy) {
            for (int gx = 1; gx <= 3; ++gx)
                lit += patchLit(c, windows[i], geometry->width * gx / 4 - 4, geometry->height * gy / 4 - 4);
        }
        char entry[64];
        std::snprintf(entry, sizeof entry, "0x%x:%dx%d:%s ", windows[i], geometry->width, geometry->height,
                      lit >= 5 ? "drawn" : "black");
        seen.windows += entry;
        seen.any = true;
        seen.allDrawn = seen.allDrawn && lit >= 5;
    }
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: window_blank_probe SECONDS COMMAND [ARG...]\n", stderr);
        return 2;
    }
    const double watchSeconds = std::atof(argv[1]);
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fputs("window_blank_probe: no X display\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");

    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::string last = "-";
    double firstDrawn = -1;
    double blankSince = -1;
    double blank = 0;
    double longest = 0;
    bool ended = false;
    while (seconds() < watchSeconds) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::printf("%.3f the program ended\n", seconds());
            ended = true;
            break;
        }
        const Look seen = look(c, root, pidAtom, child);
        const double now = seconds();
        const bool drawn = seen.any && seen.allDrawn;
        if (firstDrawn < 0 && drawn)
            firstDrawn = now;
        if (firstDrawn >= 0) {
            if (!drawn && blankSince < 0)
                blankSince = now;
            if (drawn && blankSince >= 0) {
                blank += now - blankSince;
                longest = std::max(longest, now - blankSince);
                blankSince = -1;
            }
        }
        if (seen.windows != last) {
            std::printf("%.3f %s\n", now, seen.any ? seen.windows.c_str() : "no window");
            std::fflush(stdout);
            last = seen.windows;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // polling the X server, not waiting on the program
    }
    if (blankSince >= 0) {
        blank += seconds() - blankSince;
        longest = std::max(longest, seconds() - blankSince);
    }
    std::printf("first drawn %.3f, blank after that %.3f s (longest %.3f)\n", firstDrawn, blank, longest);
    std::fflush(stdout);
    if (!ended) {
        kill(-child, SIGTERM);
        for (int i = 0; i < 300 && waitpid(child, nullptr, WNOHANG) != child; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(-child, SIGKILL);
        waitpid(child, nullptr, WNOHANG);
    }
    xcb_disconnect(c);
    return ended || firstDrawn < 0 ? 1 : 0;
}
