/*
 * Passes packets and flush markers from one thread to another through a deque guarded by one
 * mutex, with running totals of duration and bytes kept in step. Producers append and signal a
 * condition variable; get() sleeps on it until an entry, a deadline or an abort arrives. After
 * init() the queue refuses entries until start().
 */
#include "player/packet_queue.h"

#include <chrono>
#include <new>

namespace tonvale {

int PacketQueue::init() {
    std::lock_guard<std::mutex> g(lock_);
    nodes_.clear();
    duration_ = 0;
    bytes_ = 0;
    aborted_ = true;
    return 0;
}

void PacketQueue::start() {
    {
        // Released before put_flush_marker(), which locks the same non-recursive mutex and refuses
        // while aborted_ is set.
        std::lock_guard<std::mutex> g(lock_);
        aborted_ = false;
    }
    put_flush_marker();
}

void PacketQueue::abort() {
    {
        std::lock_guard<std::mutex> g(lock_);
        aborted_ = true;
    }
    filled_.notify_all();
}

int PacketQueue::put(AVPacket* packet) {
    PacketPtr owned(av_packet_alloc());
    std::unique_lock<std::mutex> g(lock_);
    if (aborted_ || !owned) {
        g.unlock();
        av_packet_unref(packet);
        return -1;
    }
    av_packet_move_ref(owned.get(), packet);
    // Read before the push moves `owned` away. Negative values count as 0 here and in get(), so a
    // duration of -5 adds 0 and later subtracts 0.
    const std::int64_t d = owned->duration > 0 ? owned->duration : 0;
    const std::int64_t b = owned->size > 0 ? owned->size : 0;
    try {
        nodes_.push_back(Node{std::move(owned)});
    } catch (const std::bad_alloc&) {
        return -1;  // the node's packet was released with it
    }
    duration_ += d;
    bytes_ += b;
    g.unlock();
    filled_.notify_one();
    return 0;
}

int PacketQueue::put_flush_marker() {
    std::unique_lock<std::mutex> g(lock_);
    if (aborted_) return -1;
    try {
        nodes_.push_back(Node{nullptr});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    g.unlock();
    filled_.notify_one();
    return 0;
}

int PacketQueue::get(AVPacket* packet, bool* flush_marker, int wait_ms) {
    std::unique_lock<std::mutex> g(lock_);
    // One fixed deadline, so spurious wakeups don't lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        if (aborted_) return -1;
        if (!nodes_.empty()) {
            Node node = std::move(nodes_.front());
            nodes_.pop_front();
            *flush_marker = !node.packet;
            if (node.packet) {
                duration_ -= node.packet->duration > 0 ? node.packet->duration : 0;
                bytes_ -= node.packet->size > 0 ? node.packet->size : 0;
                av_packet_move_ref(packet, node.packet.get());
            }
            return 1;
        }
        if (wait_ms <= 0) return 0;
        // An entry that arrives just as the wait times out is still taken on the next pass.
        if (filled_.wait_until(g, until) == std::cv_status::timeout && nodes_.empty())
            return aborted_ ? -1 : 0;
    }
}

void PacketQueue::flush() {
    std::deque<Node> dropped;
    {
        std::lock_guard<std::mutex> g(lock_);
        dropped.swap(nodes_);
        duration_ = 0;
        bytes_ = 0;
    }
    // The packets are released outside the lock as `dropped` goes away.
}

void PacketQueue::destroy() {
    flush();
    abort();
}

std::int64_t PacketQueue::duration() const {
    std::lock_guard<std::mutex> g(lock_);
    return duration_;
}

std::int64_t PacketQueue::bytes() const {
    std::lock_guard<std::mutex> g(lock_);
    return bytes_;
}

// Markers count here but not in the totals: right after init() and start(), size is 1 and duration
// 0.
std::size_t PacketQueue::size() const {
    std::lock_guard<std::mutex> g(lock_);
    return nodes_.size();
}

}  // namespace tonvale
