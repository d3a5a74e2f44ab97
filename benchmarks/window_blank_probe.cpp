// Starts a program and watches its large top-level windows for a given time, asking the X
// server every few milliseconds: prints a line whenever the set of mapped windows or whether
// each is drawn changes, then how long, after all of them were first drawn, any was missing
// or not drawn. A window counts as drawn as in first_window_probe (most of nine patches not
// black: the display needs a black root, Xvfb -br). A window that is made again shows up as
// a new id. Run it on a display of its own and in a private profile:
//   window_blank_probe SECONDS COMMAND [ARG...]
#include "XcbProbe.h"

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

using namespace kinora::bench::xcbprobe;

struct Look
{
    std::string windows; // "id:WxH:drawn|black " for each large window of the program, topmost first
    bool any = false;
    bool allDrawn = true;
};

Look look(xcb_connection_t *c, xcb_window_t root, xcb_atom_t pidAtom, pid_t child)
{
    Look seen;
    const std::vector<ProgramWindow> windows = programWindows(c, root, pidAtom, child, 300, 200);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        const int lit = litPatches(c, window->id, window->width, window->height);
        char entry[64];
        std::snprintf(entry, sizeof entry, "0x%x:%dx%d:%s ", window->id, window->width, window->height,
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
    const Display display = connectDisplay("window_blank_probe");
    if (!display.connection)
        return 1;
    xcb_connection_t *c = display.connection;
    const xcb_window_t root = display.root;
    const xcb_atom_t pidAtom = atom(c, "_NET_WM_PID");

    const auto start = Clock::now();
    const pid_t child = startProgram(argv + 2);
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
