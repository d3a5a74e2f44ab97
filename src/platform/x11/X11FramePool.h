#pragma once

#include "platform/x11/X11Connection.h"

#include <xcb/shm.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kinora::x11 {

class FramePool;

// Holds one frame buffer of a pool; the buffer goes back to the pool when the lease
// is destroyed. Move-only. Leases may outlive the stream that filled them.
class FrameLease
{
public:
    FrameLease() = default;
    FrameLease(std::shared_ptr<FramePool> pool, int slot) : m_pool(std::move(pool)), m_slot(slot) {}
    FrameLease(FrameLease &&other) noexcept { swap(other); }
    FrameLease &operator=(FrameLease &&other) noexcept
    {
        FrameLease(std::move(other)).swap(*this);
        return *this;
    }
    ~FrameLease();

    explicit operator bool() const { return m_pool != nullptr; }
    uint8_t *data() const;
    int slot() const { return m_slot; }

private:
    void swap(FrameLease &other) noexcept
    {
        std::swap(m_pool, other.m_pool);
        std::swap(m_slot, other.m_slot);
    }
    std::shared_ptr<FramePool> m_pool;
    int m_slot = -1;
};

// A fixed number of equal frame buffers. With MIT-SHM they live in one shared memory
// segment attached to the server, so the server writes captured pixels straight into
// them; otherwise they are plain memory. The number of buffers bounds how many frames
// can wait for the encoder: when none is free, a frame is dropped instead of waiting.
class FramePool : public std::enable_shared_from_this<FramePool>
{
public:
    static Result<std::shared_ptr<FramePool>> create(std::shared_ptr<Connection> conn,
                                                     size_t bytesPerFrame, int count);
    ~FramePool();

    std::optional<FrameLease> acquire();
    uint8_t *slotData(int slot) const { return m_base + static_cast<size_t>(slot) * m_slotBytes; }
    size_t slotOffset(int slot) const { return static_cast<size_t>(slot) * m_slotBytes; }
    size_t bytesPerFrame() const { return m_slotBytes; }
    int count() const { return m_count; }
    int freeCount() const;

    bool isShared() const { return m_segment != 0; }
    xcb_shm_seg_t segment() const { return m_segment; }

private:
    friend class FrameLease;
    FramePool() = default;
    void release(int slot);

    std::shared_ptr<Connection> m_conn;
    uint8_t *m_base = nullptr;
    size_t m_slotBytes = 0;
    int m_count = 0;
    xcb_shm_seg_t m_segment = 0;
    std::vector<uint8_t> m_heap;
    mutable std::mutex m_lock;
    std::vector<int> m_free;
};

} // namespace kinora::x11
