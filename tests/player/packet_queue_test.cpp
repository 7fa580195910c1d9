/*
 * Checks the packet queue for order and running totals, for release of payloads, and for waking a
 * waiting reader from another thread. A queue refuses work after init() until start(), which also
 * puts a marker ahead of the first packet. get() answers 1 for a packet or marker, 0 when there is
 * nothing to hand out and -1 once aborted.
 */
#include "player/packet_queue.h"

#include <thread>

#include <gtest/gtest.h>

using namespace tonvale;

namespace {

// A packet with its own payload of `size` bytes and `duration` ticks; `probe`
// keeps a second reference so a test can see when the queue lets go.
PacketPtr make_packet(int size, std::int64_t duration, AVBufferRef** probe = nullptr) {
    PacketPtr p(av_packet_alloc());
    av_new_packet(p.get(), size);
    p->duration = duration;
    p->pts = duration;
    // The probe raises the count to 2; it falls back to 1 when the packet's reference is gone. The
    // caller has to unref the probe.
    if (probe) *probe = av_buffer_ref(p->buf);
    return p;
}

}  // namespace

TEST(PacketQueue, StartsAbortedThenQueuesAMarkerAndPacketsInOrder) {
    PacketQueue q;
    EXPECT_EQ(q.init(), 0);
    PacketPtr out(av_packet_alloc());
    bool marker = false;
    EXPECT_EQ(q.get(out.get(), &marker), -1);
    EXPECT_EQ(q.put(make_packet(10, 5).get()), -1);

    q.start();
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(q.put(make_packet(100 * i, 10 * i).get()), 0);
    // 10 + 20 + 30 ticks and 100 + 200 + 300 bytes: the marker adds to neither total.
    EXPECT_EQ(q.duration(), 60);
    EXPECT_EQ(q.bytes(), 600);

    ASSERT_EQ(q.get(out.get(), &marker), 1);
    EXPECT_TRUE(marker);
    EXPECT_EQ(out->buf, nullptr);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(q.get(out.get(), &marker), 1);
        EXPECT_FALSE(marker);
        EXPECT_EQ(out->size, 100 * i);
        EXPECT_EQ(out->pts, 10 * i);
        // Drops the payload so that `out` can be filled again.
        av_packet_unref(out.get());
    }
    EXPECT_EQ(q.duration(), 0);
    EXPECT_EQ(q.bytes(), 0);
    EXPECT_EQ(q.get(out.get(), &marker), 0);
}

TEST(PacketQueue, ReleasesPayloadsOnRefusalFlushAndDestroy) {
    PacketQueue q;
    q.init();
    AVBufferRef* refused = nullptr;
    EXPECT_EQ(q.put(make_packet(64, 1, &refused).get()), -1);
    // The temporary packet died with the statement above, so a count of 1 leaves only the probe.
    EXPECT_EQ(av_buffer_get_ref_count(refused), 1) << "an aborted queue kept the payload";
    av_buffer_unref(&refused);

    q.start();
    AVBufferRef* flushed = nullptr;
    AVBufferRef* destroyed = nullptr;
    q.put(make_packet(64, 1, &flushed).get());
    // One reference is the queue's, the other the probe's.
    EXPECT_EQ(av_buffer_get_ref_count(flushed), 2);
    EXPECT_EQ(q.flush(), 1) << "the start marker was dropped with the packet";
    EXPECT_EQ(av_buffer_get_ref_count(flushed), 1);
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(q.put(make_packet(64, 1, &destroyed).get()), 0) << "flush stopped the queue";
    q.destroy();
    EXPECT_EQ(av_buffer_get_ref_count(destroyed), 1);
    PacketPtr out(av_packet_alloc());
    bool marker = false;
    EXPECT_EQ(q.get(out.get(), &marker), -1);
    av_buffer_unref(&flushed);
    av_buffer_unref(&destroyed);
}

TEST(PacketQueue, WaitingGetWakesOnPutAndOnAbort) {
    PacketQueue q;
    q.init();
    q.start();
    PacketPtr out(av_packet_alloc());
    bool marker = false;
    // Taken first, or the get() below would return the marker without waiting.
    ASSERT_EQ(q.get(out.get(), &marker), 1);  // the start marker

    std::thread producer([&] { q.put(make_packet(8, 1).get()); });
    // Holds whichever thread is first: a packet already queued is returned at once, otherwise
    // put() ends the wait.
    EXPECT_EQ(q.get(out.get(), &marker, 10000), 1);
    EXPECT_EQ(out->size, 8);
    producer.join();
    av_packet_unref(out.get());

    std::thread aborter([&] { q.abort(); });
    // An abort has to give -1, where a wait that merely ran out would not.
    EXPECT_EQ(q.get(out.get(), &marker, 10000), -1);
    aborter.join();
}
