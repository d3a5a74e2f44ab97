/*
 * Carves one block of memory into equal slots and lends them out by index. `create` tries shared
 * memory that the server can write to and takes the heap if a step of that fails; slots are then
 * handed out the same way for both. `acquire` and `release` pass slot numbers through a locked
 * free list. Each lease given out holds a reference to the pool, so the memory lasts until the
 * last of them is gone.
 */
#include "platform/x11/X11FramePool.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace kinora::x11 {

FrameLease::~FrameLease()
{
    if (m_pool)
        m_pool->release(m_slot);
}

uint8_t *FrameLease::data() const
{
    return m_pool ? m_pool->slotData(m_slot) : nullptr;
}

Result<std::shared_ptr<FramePool>> FramePool::create(std::shared_ptr<Connection> conn,
                                                     size_t bytesPerFrame, int count)
{
    if (bytesPerFrame == 0 || count < 1)
        return Err(QStringLiteral("A frame pool needs a size and at least one buffer."));
    std::shared_ptr<FramePool> pool(new FramePool);
    pool->m_conn = std::move(conn);
    // Rounds up to a multiple of 64, so a frame of 100 bytes takes 128 and each slot starts at a
    // multiple of 64 from the base.
    pool->m_slotBytes = (bytesPerFrame + 63) / 64 * 64;
    pool->m_count = count;
    const size_t total = pool->m_slotBytes * static_cast<size_t>(count);

    const xcb_query_extension_reply_t *ext = xcb_get_extension_data(pool->m_conn->get(), &xcb_shm_id);
    if (ext && ext->present) {
        const int id = shmget(IPC_PRIVATE, total, IPC_CREAT | 0600);
        if (id >= 0) {
            void *addr = shmat(id, nullptr, 0);
            if (addr != reinterpret_cast<void *>(-1)) {
                const xcb_shm_seg_t seg = xcb_generate_id(pool->m_conn->get());
                // Waits for the server's answer, so its attach has succeeded or failed before the
                // segment is marked for removal below.
                xcb_generic_error_t *error = xcb_request_check(
                    pool->m_conn->get(),
                    xcb_shm_attach_checked(pool->m_conn->get(), seg, static_cast<uint32_t>(id), 0));
                if (!error) {
                    pool->m_base = static_cast<uint8_t *>(addr);
                    pool->m_segment = seg;
                } else {
                    std::free(error);
                    shmdt(addr);
                }
            }
            // Marked for removal at once: it goes away when the last user detaches,
            // also if this process dies.
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    if (!pool->m_base) {
        pool->m_heap.resize(total);
        pool->m_base = pool->m_heap.data();
    }
    // Pushed from high to low because `acquire` takes from the back: slot 0 goes out first, and
    // later the slot returned last.
    for (int i = count - 1; i >= 0; --i)
        pool->m_free.push_back(i);
    return pool;
}

FramePool::~FramePool()
{
    if (m_segment) {
        // The flush sends the detach now instead of leaving it buffered; `m_conn` is a member and
        // so still held here.
        xcb_shm_detach(m_conn->get(), m_segment);
        xcb_flush(m_conn->get());
        shmdt(m_base);
    }
}

std::optional<FrameLease> FramePool::acquire()
{
    std::lock_guard lock(m_lock);
    if (m_free.empty())
        return std::nullopt;
    const int slot = m_free.back();
    m_free.pop_back();
    return FrameLease(shared_from_this(), slot);
}

int FramePool::freeCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_free.size());
}

void FramePool::release(int slot)
{
    std::lock_guard lock(m_lock);
    m_free.push_back(slot);
}

} // namespace kinora::x11
