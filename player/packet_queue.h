#pragma once
// A first-in first-out queue of demuxed packets between the read thread (the
// only producer) and the audio thread (the only consumer).
//
// Besides real packets the queue carries flush markers: one is put when the
// queue is started and one after every successful seek; the consumer answers
// a marker by flushing its decoder.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/input/av_ptr.h"

namespace tonvale {

class PacketQueue {
  public:
    PacketQueue() = default;
    ~PacketQueue() { destroy(); }
    PacketQueue(const PacketQueue&) = delete;
    PacketQueue& operator=(const PacketQueue&) = delete;

    // Empties the queue and leaves it aborted (not running) until start().
    // Returns 0.
    int init();
    // Lets put() and get() work again and queues a flush marker.
    void start();
    // Makes every put() fail and every get() return -1, and wakes a blocked get().
    void abort();
    // Takes over the reference of `packet` (which is left blank). Returns 0, or
    // -1 when the queue is aborted or no node could be made; the packet's
    // payload is then released.
    int put(AVPacket* packet);
    // Queues a flush marker. Returns 0, or -1 when the queue is aborted.
    int put_flush_marker();
    // Moves the oldest entry into `packet` (which must be blank). Returns 1
    // when an entry was taken (`*flush_marker` tells a marker from a packet;
    // a marker leaves `packet` blank), 0 when the queue stayed empty for
    // `wait_ms` milliseconds (0: do not wait), -1 when the queue is aborted.
    int get(AVPacket* packet, bool* flush_marker, int wait_ms = 0);
    // Releases every queued packet and marker; the running state is
    // unchanged. Returns the number of flush markers dropped.
    int flush();
    // flush() and abort(); the queue can be init()ed again.
    void destroy();

    // Sum of the durations of the queued packets, in the stream's time base.
    std::int64_t duration() const;
    // Payload bytes queued.
    std::int64_t bytes() const;
    // Entries queued, markers included.
    std::size_t size() const;

  private:
    struct Node {
        PacketPtr packet;  // null for a flush marker
    };

    // Everything below is guarded by lock_.
    mutable std::mutex lock_;
    std::condition_variable filled_;  // signalled after every put
    std::deque<Node> nodes_;          // oldest first
    std::int64_t duration_ = 0;
    std::int64_t bytes_ = 0;
    bool aborted_ = true;
};

}  // namespace tonvale
