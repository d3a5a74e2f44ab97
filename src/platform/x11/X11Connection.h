#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kinora::x11 {

// Frees what xcb hands out with malloc (replies, errors, events).
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// One connection to the X server with the default screen's root and an atom cache.
// xcb connections may be used from several threads; components that wait for events
// or run at a fixed rate open their own so that they never wait behind each other.
class Connection
{
public:
    // Opens the display named by `displayName`, or $DISPLAY when it is empty.
    static Result<std::shared_ptr<Connection>> open(const QByteArray &displayName = {});

    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    xcb_connection_t *get() const { return m_conn; }
    xcb_screen_t *screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    int fileDescriptor() const { return xcb_get_file_descriptor(m_conn); }
    bool hasError() const { return xcb_connection_has_error(m_conn) != 0; }

    // Interned on first use; XCB_ATOM_NONE when the server refuses.
    xcb_atom_t atom(const char *name);

    // Sends what is buffered and waits until the server has handled it.
    void sync();

private:
    Connection(xcb_connection_t *conn, xcb_screen_t *screen);

    xcb_connection_t *m_conn;
    xcb_screen_t *m_screen;
    std::mutex m_atomLock;
    std::unordered_map<std::string, xcb_atom_t> m_atoms;
};

// A short text for an X error, for messages: "X error 8 (request 53.0)".
QString describeError(const xcb_generic_error_t *error);

// The visual type of a visual id on the connection's screen, or null.
xcb_visualtype_t *findVisual(const Connection &conn, xcb_visualid_t visual);

} // namespace kinora::x11
