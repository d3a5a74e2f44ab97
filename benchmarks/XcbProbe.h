#pragma once
// What the window probes ask the X server: replies freed by RAII, atoms, a window's process id,
// and whether a small patch of a window is drawn (not black).
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace kinora::bench::xcbprobe {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *raw) { return Reply<T>(raw, &std::free); }

inline xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

inline long pidOf(xcb_connection_t *c, xcb_window_t w, xcb_atom_t pidAtom)
{
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!r || xcb_get_property_value_length(r.get()) != 4)
        return -1;
    return *static_cast<const uint32_t *>(xcb_get_property_value(r.get()));
}

// An 8x8 patch at (x, y) of `w` with any colour channel not 0.
inline bool patchLit(xcb_connection_t *c, xcb_window_t w, int x, int y)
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

// Of nine patches spread over a w x h window, how many are drawn.
inline int litPatches(xcb_connection_t *c, xcb_window_t window, int w, int h)
{
    int lit = 0;
    for (int gy = 1; gy <= 3; ++gy) {
        for (int gx = 1; gx <= 3; ++gx)
            lit += patchLit(c, window, w * gx / 4 - 4, h * gy / 4 - 4);
    }
    return lit;
}

struct ProgramWindow
{
    xcb_window_t id = 0;
    int width = 0;
    int height = 0;
};

// The mapped top-level windows of process `pid` at least minWidth x minHeight, bottom first.
inline std::vector<ProgramWindow> programWindows(xcb_connection_t *c, xcb_window_t root, xcb_atom_t pidAtom, pid_t pid,
                                                 int minWidth, int minHeight)
{
    std::vector<ProgramWindow> found;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    const xcb_window_t *windows = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    for (int i = 0; i < count; ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windows[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, windows[i]), nullptr));
        if (!geometry || geometry->width < minWidth || geometry->height < minHeight || pidOf(c, windows[i], pidAtom) != pid)
            continue;
        found.push_back({windows[i], geometry->width, geometry->height});
    }
    return found;
}

// The display's connection and its screen's root window; nothing connected when there is no
// display (the reason is printed under `tool`'s name).
struct Display
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
};

inline Display connectDisplay(const char *tool)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "%s: no X display\n", tool);
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    return {c, screens.data->root};
}

// Starts `argv[0]` with its arguments in a process group of its own.
inline pid_t startProgram(char **argv)
{
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[0], argv);
        _exit(127);
    }
    return child;
}

} // namespace kinora::bench::xcbprobe
