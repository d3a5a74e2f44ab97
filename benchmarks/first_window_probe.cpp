// Starts a program and times it until its first large top-level window is mapped and then
// painted, by asking the X server: seconds to "mapped" and to "painted" on one line. The
// display must have a black root (Xvfb -br): a window counts as painted once most of nine
// small patches spread over it are no longer black. Qt draws a window's first frame at once,
// so one patch standing for the window is enough; the majority rides out a dark corner.
//   first_window_probe COMMAND [ARG...]
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: first_window_probe COMMAND [ARG...]\n", stderr);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fputs("first_window_probe: no X display\n", stderr);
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
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const auto seconds = [start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    double mapped = -1;
    double painted = -1;
    while (painted < 0 && seconds() < 120) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fputs("first_window_probe: the program ended first\n", stderr);
            break;
        }
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        const xcb_window_t *windows = tree ? xcb_query_tree_children(tree.get()) : nullptr;
        const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
        for (int i = 0; i < count && painted < 0; ++i) {
            auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr));
            if (!geometry || geometry->width < 400 || geometry->height < 300 || pidOf(c, windows[i], pidAtom) != child)
                continue;
            if (mapped < 0)
                mapped = seconds();
            int lit = 0;
            for (int gy = 1; gy <= 3; ++gy) {
                for (int gx = 1; gx <= 3; ++gx)
                    lit += patchLit(c, windows[i], geometry->width * gx / 4 - 4, geometry->height * gy / 4 - 4);
            }
            if (lit >= 5)
                painted = seconds();
        }
        if (painted < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(3)); // polling the X server, not waiting on the program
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
