// Opening a user's file: only that local regular file is read, probing is
// bounded, and the caller's stop flag and deadline abort the blocking calls.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/input/av_input.h"
#include "engine/input/probe.h"
#include "tests/robustness/robust_test.h"

namespace {

std::string tone_wav() { return fixture("robust-tone.wav", tone_args(440, 1, 8000, 1)); }

// A Matroska file with `count` copies of one short audio stream.
std::string many_streams(int count) {
    std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=d=0.2:sample_rate=8000"};
    for (int i = 0; i < count; ++i) {
        args.push_back("-map");
        args.push_back("0:a");
    }
    args.push_back("-c:a");
    args.push_back("pcm_s16le");
    return fixture("robust-streams-" + std::to_string(count) + ".mka", args);
}

int open_and_read_info(const std::string& path, const InterruptSource* interrupt = nullptr) {
    InputFormatPtr fmt;
    int ret = open_input_file(path, fmt, interrupt);
    if (ret < 0) return ret;
    return read_stream_info(fmt.get());
}

}  // namespace

TEST(SafeOpen, OpensAnOrdinaryFileByAbsoluteAndRelativeName) {
    const std::string wav = tone_wav();
    EXPECT_GE(open_and_read_info(wav), 0);

    test::TempDir dir;
    // A name with a colon must not be taken for a protocol.
    fs::copy_file(wav, dir.path() / "a:b.wav");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    const int ret = open_and_read_info("a:b.wav");
    fs::current_path(cwd);
    EXPECT_GE(ret, 0) << av_error_text(ret);
}

TEST(SafeOpen, RefusesWhatIsNotARegularFileWithoutBlocking) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe nobody writes to would block a read for ever; a device never
    // ends; a folder is not a file.
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"),
                                    dir.path().string(), dir.file("missing.mp3"), std::string()}) {
        InputFormatPtr fmt;
        const int ret = open_input_file(path, fmt);
        EXPECT_LT(ret, 0) << "'" << path << "' opened";
        EXPECT_EQ(fmt, nullptr) << path;
    }
}

TEST(SafeOpen, RefusesEveryFileAPlaylistNames) {
    test::TempDir dir;
    const std::string wav = tone_wav();
    const std::string local = dir.file("inner.wav");
    fs::copy_file(wav, local);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"list.ffconcat", "ffconcat version 1.0\nfile '" + local + "'\n"},
        {"list.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" + local + "\n#EXT-X-ENDLIST\n"},
        {"list.mp3",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\nfile://" + local + "\n#EXT-X-ENDLIST\n"},
        {"passwd.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n/etc/passwd\n"
         "#EXT-X-ENDLIST\n"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        test::write_file(path, c.text);
        const ProbeResult probed = probe(path);
        // Either the open fails or it yields nothing playable: never the
        // other file's audio.
        EXPECT_FALSE(probed.accepted())
            << c.name << ": result " << probed.code << ", duration " << probed.duration_us;

        InputFormatPtr fmt;
        if (open_input_file(path, fmt) < 0) continue;
        read_stream_info(fmt.get());
        PacketPtr pkt(av_packet_alloc());
        int packets = 0;
        while (av_read_frame(fmt.get(), pkt.get()) >= 0 && packets < 1000) {
            ++packets;
            av_packet_unref(pkt.get());
        }
        EXPECT_EQ(packets, 0) << c.name << " read packets of the file it names";
    }
}

TEST(SafeOpen, LimitsTheNumberOfStreams) {
    const std::string ok = many_streams(kMaxInputStreams);
    InputFormatPtr fmt;
    ASSERT_GE(open_input_file(ok, fmt), 0);
    ASSERT_GE(read_stream_info(fmt.get()), 0);
    EXPECT_EQ(fmt->nb_streams, static_cast<unsigned>(kMaxInputStreams));

    const std::string too_many = many_streams(kMaxInputStreams + 1);
    InputFormatPtr fmt2;
    int ret = open_input_file(too_many, fmt2);
    if (ret >= 0) ret = read_stream_info(fmt2.get());
    if (ret >= 0) {
        EXPECT_LE(fmt2->nb_streams, static_cast<unsigned>(kMaxInputStreams));
    } else {
        SUCCEED() << "refused: " << av_error_text(ret);
    }
}

TEST(SafeOpen, StopFlagAndDeadlineAbortTheBlockingCalls) {
    const std::string wav = tone_wav();
    std::atomic<std::uint8_t> stop{1};
    std::atomic<bool> stop_bool{true};
    InterruptSource by_flag;
    by_flag.stop = &stop;
    InterruptSource by_bool;
    by_bool.stop_bool = &stop_bool;
    InterruptSource by_deadline;
    by_deadline.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (const InterruptSource* src : {&by_flag, &by_bool, &by_deadline}) {
        InputFormatPtr fmt;
        EXPECT_EQ(open_input_file(wav, fmt, src), AVERROR_EXIT);
        EXPECT_EQ(fmt, nullptr);
    }

    // Set after the open: reading the stream information gives up.
    std::atomic<std::uint8_t> later{0};
    InterruptSource src;
    src.stop = &later;
    InputFormatPtr fmt;
    ASSERT_GE(open_input_file(wav, fmt, &src), 0);
    later = 1;
    EXPECT_EQ(read_stream_info(fmt.get()), AVERROR_EXIT);
}

TEST(SafeOpen, NoStopFlagMeansNoAbort) {
    InterruptSource none;
    EXPECT_FALSE(none.should_abort());
    InterruptSource future;
    future.deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    EXPECT_FALSE(future.should_abort());
    EXPECT_GE(open_and_read_info(tone_wav(), &future), 0);
}

// Gigabytes of zeros named like audio: the MP3 and AAC parsers swallow them
// in search of a frame inside one read. Bounded by the bytes it may read,
// reading the stream information gives up early, without the memory.
TEST(SafeOpen, GigabytesOfNothingAreGivenUpEarly) {
    test::TempDir dir;
    for (const char* name : {"huge.mp3", "huge.aac", "huge.wav"}) {
        const std::string huge = dir.file(name);
        test::write_file(huge, "");
        fs::resize_file(huge, std::uintmax_t{3} << 30);  // sparse: costs no disk
        InputFormatPtr fmt;
        int ret = open_input_file(huge, fmt);
        if (ret >= 0) ret = read_stream_info(fmt.get());
        // Either refused, or nothing playable was found in it.
        if (ret >= 0) {
            for (unsigned i = 0; i < fmt->nb_streams; ++i)
                EXPECT_EQ(fmt->streams[i]->codecpar->sample_rate, 0) << name << " stream " << i;
        }
        if (fmt && fmt->pb) {
            // Opening reads no more than the format probe of such a file.
            EXPECT_LE(avio_tell(fmt->pb), kMaxStreamInfoBytes + 2 * kMaxFormatProbeBytes)
                << name << " was read too far";
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss / 1024, 400)
        << "peak resident memory " << usage.ru_maxrss / 1024 << " MB";
}

TEST(SafeOpen, PicturesAndTextAreRefusedByTheProbe) {
    test::TempDir dir;
    const std::string picture =
        fixture("robust-picture.png",
                {"-f", "lavfi", "-i", "testsrc=size=32x32:duration=1", "-frames:v", "1"});
    const std::string named_mp3 = dir.file("picture.mp3");
    fs::copy_file(picture, named_mp3);
    const std::string text = dir.file("notes.wav");
    test::write_file(text, std::string(20000, 'a'));
    for (const std::string& path : {named_mp3, text}) {
        const ProbeResult probed = probe(path);
        EXPECT_FALSE(probed.accepted()) << path << ": result " << probed.code;
    }
}
