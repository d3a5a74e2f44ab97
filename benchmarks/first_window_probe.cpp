// Starts a program and times it until its first large top-level window is mapped and then
// painted, by asking the X server: seconds to "mapped" and to "painted" on one line. The
// display must have a black root (Xvfb -br): a window counts as painted once most of nine
// small patches spread over it are no longer black. Qt draws a window's first frame at once,
// so one patch standing for the window is enough; the majority rides out a dark corner.
//   first_window_probe COMMAND [ARG...]
#include "XcbProbe.h"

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

using namespace kinora::bench::xcbprobe;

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
        for (const ProgramWindow &window : programWindows(c, root, pidAtom, child, 400, 300)) {
            if (mapped < 0)
                mapped = seconds();
            if (litPatches(c, window.id, window.width, window.height) >= 5) {
                painted = seconds();
                break;
            }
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
