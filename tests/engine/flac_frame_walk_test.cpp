// Walking the frames of FLAC files made by the FFmpeg command line, checked
// against the packets ffprobe reads from the same files; and the renumbering
// of frames already checked, against the renumbering that checks them.

#include "engine/bitstream/flac_frame_walk.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bitstream/flac_frame.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using namespace tonvale::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where a frame lies, in bytes: its first byte and its length.
struct Span {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// One FLAC file taken apart for the tests. `packets` comes from ffprobe and not from the walker,
// so that the two can be held against each other, and its offsets index `audio`, not the file.
struct Flac {
    Bytes audio;  // the bytes after the metadata blocks
    FlacStreamInfo info;
    std::vector<Span> packets;  // as ffprobe finds them, from the start of `audio`
};

// Cuts the file where flac_audio_offset says the metadata ends, then asks ffprobe for the position
// and size of each audio packet. If the metadata cannot be read, the test is marked as failed and
// an empty Flac comes back, whose `packets` has no element to index.
Flac load(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = fixture(name, args);
    const std::string file = read_file(path);
    const Bytes bytes(file.begin(), file.end());
    Flac f;
    const auto audio = flac_audio_offset(bytes.data(), bytes.size());
    const auto info = read_flac_stream_info(bytes.data(), bytes.size());
    // EXPECT and not ASSERT: an ASSERT macro returns without a value, which does not compile in a
    // function returning Flac. The plain return after it keeps *audio and *info from being read
    // when they are empty.
    EXPECT_TRUE(audio && info) << name;
    if (!audio || !info) return f;
    f.audio.assign(bytes.begin() + static_cast<long>(*audio), bytes.end());
    f.info = *info;
    const CommandResult probe =
        run_command({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                     "packet=pos,size", "-of", "compact=p=0", path});
    EXPECT_EQ(probe.exit_code, 0) << probe.err;
    std::istringstream lines(probe.out);
    // Each line is one packet, in the form pos=8300|size=412. The key decides where a value goes,
    // so the two fields may come in either order. Any key but size is taken as the position: a
    // further entry asked of ffprobe would overwrite `pos`.
    for (std::string line; std::getline(lines, line);) {
        Span s;
        std::size_t pos = 0;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');) {
            const auto eq = field.find('=');
            // std::stoull throws on a value that does not start with a number, which ends the test
            // with an error instead of a wrong span.
            const std::size_t value = std::stoull(field.substr(eq + 1));
            (field.substr(0, eq) == "size" ? s.size : pos) = value;
        }
        // ffprobe counts from the start of the file. With a position of 8300 and 8200 bytes before
        // the audio, the offset is 100.
        s.offset = pos - *audio;
        f.packets.push_back(s);
    }
    return f;
}

// `extra` holds further encoder options, or is empty. The rate and channels come before the
// seconds here but after them in tone_args; numbers passed in the wrong order convert silently.
std::vector<std::string> tone(int rate, int channels, double seconds, const std::string& extra) {
    return tone_args(440, seconds, rate, channels, "flac", extra);
}

// The frames of `audio`, handed to the walker whole (`block` 0) or `block`
// bytes at a time, the rest of an unfinished frame kept in front of them; the
// offsets count from the start of `audio`.
std::vector<FlacWalkedFrame> walk(const Bytes& audio, const FlacStreamFormat& format,
                                  std::optional<FlacWalkStop>* stop = nullptr,
                                  std::size_t block = 0) {
    Bytes buffer;
    std::size_t read = 0;
    std::size_t base = 0;  // where buffer[0] is in `audio`
    auto read_block = [&] {
        // The last block is cut to what is left: of 250 bytes in blocks of 100, the reads are 100,
        // 100 and 50. With `block` 0 the first read takes everything, so `read` is at the end
        // before the walker is made.
        const std::size_t n = block ? std::min(block, audio.size() - read) : audio.size();
        buffer.insert(buffer.end(), audio.begin() + static_cast<long>(read),
                      audio.begin() + static_cast<long>(read + n));
        read += n;
    };
    read_block();
    // The last argument tells the walker whether the buffer reaches the end of the stream. Without
    // it, a frame cut by a block's end could not be told from one cut by the end of the file.
    FlacFrameWalker walker(buffer.data(), buffer.size(), format, read == audio.size());
    std::vector<FlacWalkedFrame> frames;
    for (;;) {
        while (auto f = walker.next()) {
            // The walker counts from the start of the buffer it holds now, so the offset is moved
            // by the `base` of this buffer, before a later block changes it.
            f->offset += base;
            frames.push_back(*f);
        }
        // next() gives nothing both when it wants more bytes and when the walk is over;
        // needs_more() tells the two apart.
        if (!walker.needs_more()) break;
        // A walker told that the buffer reaches the end must not ask for more.
        EXPECT_LT(read, audio.size());
        // This offset counts in the present buffer, so it is read before the erase and then added
        // to `base`. If it is 60 in a first buffer of 100 bytes, 40 bytes are kept, `base` becomes
        // 60, and the next block of 100 makes a buffer of 140 bytes, numbers 60 to 199 of `audio`.
        const std::size_t keep_from = walker.resume_offset();
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(keep_from));
        base += keep_from;
        read_block();
        // The erase moves the bytes and the insert may reallocate the vector, so the pointer and
        // size are handed over anew before next() is called again.
        walker.more(buffer.data(), buffer.size(), read == audio.size());
    }
    if (stop) {
        *stop = walker.stop();
        // The stop's offset counts from the buffer too, and gets the same shift as those of the
        // frames.
        if (*stop) (*stop)->offset += base;
    }
    return frames;
}

// A copy of frame `i` as ffprobe found it, which the caller may resize and renumber without
// changing `f`. `i` must be below packets.size(); it is not checked.
Bytes frame_bytes(const Flac& f, std::size_t i) {
    const auto at = f.audio.begin() + static_cast<long>(f.packets[i].offset);
    return Bytes(at, at + static_cast<long>(f.packets[i].size));
}

// 10.01 s of 8 kHz mono in 192-sample frames: 417 whole frames, numbers of
// one and two bytes, and a last frame of 16 samples.
Flac small_frames() {
    return load("walk_8k_mono_192.flac", tone(8000, 1, 10.01, "-frame_size 192"));
}

}  // namespace

// Holds the walker's frames against ffprobe's packets for several rates, channel counts, sample
// sizes and block sizes. Frames of one fixed size are numbered by frame, so frame i must carry the
// number i and no sample number. The samples counted on the way must add up to the total in the
// stream header. The whole-buffer result is then the measure for the same walk in blocks.
TEST(FlacFrameWalk, FilesFromTheEncoderWalkFrameByFrameToTheEnd) {
    struct Case {
        const char* fixture;
        std::vector<std::string> args;
        FlacStreamFormat format;
    };
    const std::vector<Case> cases = {
        {"walk_44k_stereo.flac", tone(44100, 2, 3, ""), {44100, 2, 16}},
        {"walk_8k_mono_192.flac", tone(8000, 1, 10.01, "-frame_size 192"), {8000, 1, 16}},
        {"walk_48k_stereo_24bit.flac", tone(48000, 2, 2, "-sample_fmt s32"), {48000, 2, 24}},
        // Rates stated in kHz, in Hz and in tens of Hz; block sizes in 8 and 16 bits.
        {"walk_11k_6ch.flac", tone(11000, 6, 1, ""), {11000, 6, 16}},
        {"walk_7999_mono_100.flac", tone(7999, 1, 1, "-frame_size 100"), {7999, 1, 16}},
        {"walk_44110_mono_5000.flac", tone(44110, 1, 1, "-frame_size 5000"), {44110, 1, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Flac f = load(c.fixture, c.args);
        EXPECT_EQ(f.info.format.sample_rate, c.format.sample_rate);
        EXPECT_EQ(f.info.format.channels, c.format.channels);
        EXPECT_EQ(f.info.format.bits_per_sample, c.format.bits_per_sample);

        FlacFrameWalker walker(f.audio.data(), f.audio.size(), f.info.format);
        std::vector<FlacWalkedFrame> frames;
        while (auto frame = walker.next()) frames.push_back(*frame);
        EXPECT_FALSE(walker.stop()) << walker.stop()->reason << " at " << walker.stop()->offset;
        ASSERT_EQ(frames.size(), f.packets.size());
        // One frame would leave the step from a frame to the next untried.
        ASSERT_GT(frames.size(), 1u);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(frames[i].offset, f.packets[i].offset);
            EXPECT_EQ(frames[i].size, f.packets[i].size);
            EXPECT_EQ(frames[i].number, i);
            EXPECT_FALSE(frames[i].sample_number);
        }
        EXPECT_EQ(walker.frames(), frames.size());
        EXPECT_EQ(walker.samples(), f.info.total_samples);

        // Block by block, with blocks smaller and larger than a frame.
        for (const std::size_t block : {100, 4096, 65536}) {
            SCOPED_TRACE(block);
            std::optional<FlacWalkStop> stop;
            const auto in_blocks = walk(f.audio, f.info.format, &stop, block);
            EXPECT_FALSE(stop);
            ASSERT_EQ(in_blocks.size(), frames.size());
            for (std::size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(in_blocks[i].offset, frames[i].offset);
                EXPECT_EQ(in_blocks[i].size, frames[i].size);
                EXPECT_EQ(in_blocks[i].number, frames[i].number);
            }
        }
    }
}

// FFmpeg writes frames of one size; a stream of two files' frames, renumbered
// by first sample, has frames of 192 and 100 samples.
TEST(FlacFrameWalk, AStreamOfVariableBlockSizeWalksByItsSampleNumbers) {
    // Both files are 8 kHz mono, so one format serves for the joined stream. The first ends with a
    // frame of 16 samples, which then stands in the middle: a stream numbered by sample may have
    // that, while one numbered by frame may not, as the next test shows. The second file's first
    // frame gets the number 80080, which is 417 * 192 + 16.
    const Flac a = small_frames();
    const Flac b = load("walk_8k_mono_100.flac", tone(8000, 1, 0.5, "-frame_size 100"));
    Bytes audio;
    std::vector<std::uint32_t> block_sizes;
    std::uint64_t sample = 0;
    for (const Flac* f : {&a, &b}) {
        for (std::size_t i = 0; i < f->packets.size(); ++i) {
            Bytes frame = frame_bytes(*f, i);
            const auto h = read_flac_frame(frame.data(), frame.size());
            ASSERT_TRUE(h);
            const std::size_t size = frame.size();
            // A FLAC header codes the number in one to seven bytes, so a new number makes the
            // frame at most six bytes longer. The renumbering gets both the frame's size and the
            // room in the buffer, and returns the new size, or 0 if it refuses, which leaves the
            // vector empty.
            frame.resize(size + 6);
            frame.resize(renumber_flac_frame(frame.data(), size, frame.size(), sample, true));
            ASSERT_FALSE(frame.empty());
            audio.insert(audio.end(), frame.begin(), frame.end());
            block_sizes.push_back(h->block_size);
            sample += h->block_size;
        }
    }
    std::optional<FlacWalkStop> stop;
    const auto frames = walk(audio, a.info.format, &stop);
    EXPECT_FALSE(stop);
    ASSERT_EQ(frames.size(), block_sizes.size());
    std::uint64_t expected = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].sample_number);
        EXPECT_EQ(frames[i].number, expected);
        EXPECT_EQ(frames[i].block_size, block_sizes[i]);
        expected += block_sizes[i];
    }
    EXPECT_EQ(expected, a.info.total_samples + b.info.total_samples);
}

// Each case spoils the stream at a known frame and expects the frames before it, then a stop at
// the offset where the frame in fault begins. The bytes before that point are those of the intact
// file, so `frames_before` serves both as the count and as the index into `f.packets` for the
// expected offset.
TEST(FlacFrameWalk, AFaultStopsTheWalkAtTheFrameItIsIn) {
    const Flac f = small_frames();
    ASSERT_GT(f.packets.size(), 30u);
    const std::size_t last = f.packets.size() - 1;
    const Span k = f.packets[20];
    auto changed = [&](std::size_t at, std::uint8_t x) {
        Bytes b = f.audio;
        b[at] ^= x;
        return b;
    };
    auto cut = [&](std::size_t size) {
        return Bytes(f.audio.begin(), f.audio.begin() + static_cast<long>(size));
    };
    // Frame 21 then stands where number 20 is due.
    Bytes without_frame = f.audio;
    without_frame.erase(without_frame.begin() + static_cast<long>(k.offset),
                        without_frame.begin() + static_cast<long>(k.offset + k.size));
    // The copy is taken from f.audio, since a vector must not be given a range of its own elements
    // to insert. It starts where frame 21 did, so 21 frames pass and the stop is at the offset of
    // packets[21].
    Bytes twice = f.audio;
    twice.insert(twice.begin() + static_cast<long>(k.offset + k.size),
                 f.audio.begin() + static_cast<long>(k.offset),
                 f.audio.begin() + static_cast<long>(k.offset + k.size));
    // Its number is right for a first sample, 20 * 192 = 3840, but the frames around it are
    // numbered by frame. 3840 takes three bytes where 20 took one, so the frame grows by two and
    // needs the spare room.
    Bytes by_sample = frame_bytes(f, 20);
    by_sample.resize(by_sample.size() + 6);
    by_sample.resize(
        renumber_flac_frame(by_sample.data(), k.size, by_sample.size(), 20 * 192, true));
    ASSERT_FALSE(by_sample.empty());
    by_sample.insert(by_sample.begin(), f.audio.begin(),
                     f.audio.begin() + static_cast<long>(k.offset));
    by_sample.insert(by_sample.end(), f.audio.begin() + static_cast<long>(k.offset + k.size),
                     f.audio.end());
    // The last (16-sample) frame, numbered to stand in for frame 20.
    Bytes short_frame = frame_bytes(f, last);
    // 417 takes two coded bytes and 20 only one, so the frame becomes a byte shorter and needs no
    // spare room. Its number then fits; what is wrong is that 16 samples stand where frames of 192
    // go on after it.
    short_frame.resize(renumber_flac_frame(short_frame.data(), short_frame.size(), 20));
    ASSERT_FALSE(short_frame.empty());
    Bytes short_in_middle = cut(k.offset);
    short_in_middle.insert(short_in_middle.end(), short_frame.begin(), short_frame.end());
    short_in_middle.insert(short_in_middle.end(),
                           f.audio.begin() + static_cast<long>(k.offset + k.size), f.audio.end());
    Bytes endless = frame_bytes(f, 0);  // a header, then 5 MiB and no next header
    // Zero bytes hold no sync code, so no header can be found in the 5 MiB that follow.
    endless.resize(endless.size() + (std::size_t{5} << 20), 0x00);
    Bytes stray = f.audio;  // something that is no frame after the last one
    // The stop is expected at the last frame, not at these bytes: that frame then ends neither at
    // a next header nor at the end of the buffer.
    stray.insert(stray.end(), {'T', 'A', 'G', 0, 0, 0});

    struct Case {
        const char* name;
        Bytes audio;
        FlacStreamFormat format;
        std::size_t frames_before;  // frames handed out before the stop
    };
    // A fault in a header counts against the frame before it, whose end is found by that header.
    // The number of frame 20 is at byte 4, and the flip turns 20 into 21 without mending the
    // header's own checksum; frame 19 then has no end, so 19 frames come out. A flip in the body
    // or the CRC-16 leaves the header whole, and the stop is at frame 20 itself.
    const std::vector<Case> cases = {
        {"a flipped bit in a frame's body", changed(k.offset + k.size / 2, 0x10), f.info.format,
         20},
        {"a flipped bit in a frame's CRC-16", changed(k.offset + k.size - 1, 0x01), f.info.format,
         20},
        {"a flipped bit in a frame's number", changed(k.offset + 4, 0x01), f.info.format, 19},
        {"a frame left out", without_frame, f.info.format, 20},
        {"a frame twice", twice, f.info.format, 21},
        {"a frame numbered by its sample", by_sample, f.info.format, 20},
        {"a short frame before the last", short_in_middle, f.info.format, 20},
        {"the buffer ends inside the last frame", cut(f.audio.size() - 5), f.info.format, last},
        // The frame before it has then no end where its checksum fits.
        {"the buffer ends inside the last header", cut(f.packets[last].offset + 3), f.info.format,
         last - 1},
        {"bytes after the last frame", stray, f.info.format, last},
        {"a frame longer than any valid one", endless, f.info.format, 0},
        {"a flipped bit in the first header", changed(2, 0x01), f.info.format, 0},
        {"another sample rate", f.audio, {16000, 1, 16}, 0},
        {"another sample size", f.audio, {8000, 1, 24}, 0},
        {"another channel count", f.audio, {8000, 2, 16}, 0},
    };
    for (const auto& c : cases) {
        // 0 is the whole stream at once. The stop must be at the same place however the bytes
        // arrive.
        for (const std::size_t block : {0, 64, 1000}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", blocks of " << block);
            std::optional<FlacWalkStop> stop;
            const auto frames = walk(c.audio, c.format, &stop, block);
            ASSERT_TRUE(stop);
            EXPECT_EQ(frames.size(), c.frames_before);
            EXPECT_EQ(stop->offset, f.packets[c.frames_before].offset) << stop->reason;
            EXPECT_STRNE(stop->reason, "");
            for (std::size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(frames[i].offset, f.packets[i].offset);
        }
    }
}

// Cut between two frames, a buffer walks without fault; its samples then fall
// short of the stream header's total.
TEST(FlacFrameWalk, ABufferEndingBetweenFramesWalksToItsEnd) {
    // Frames 0 to 99 lie before the offset of packets[100], which makes 100 * 192 = 19200 samples
    // of the file's 80080. The walker does not hold its count against the stream header; a caller
    // has to compare the two.
    const Flac f = small_frames();
    const Bytes part(f.audio.begin(), f.audio.begin() + static_cast<long>(f.packets[100].offset));
    FlacFrameWalker walker(part.data(), part.size(), f.info.format);
    while (walker.next()) {
    }
    EXPECT_FALSE(walker.stop());
    EXPECT_EQ(walker.frames(), 100u);
    EXPECT_EQ(walker.samples(), 100u * 192);
    EXPECT_LT(walker.samples(), f.info.total_samples);

    // No bytes at all is an end, not a fault, and a null pointer is accepted with size 0.
    FlacFrameWalker empty(nullptr, 0, f.info.format);
    EXPECT_FALSE(empty.next());
    EXPECT_FALSE(empty.stop());
}

// The copy of the next frame's header inside a frame's body, its CRC-16 made
// to hold over the whole frame, is a valid header with the right number; the
// checksum over the bytes before it does not hold, so the frame stays whole.
TEST(FlacFrameWalk, AHeaderInsideAFrameBodyDoesNotSplitTheFrame) {
    // The header copied in is that of frame 21, the very number due after frame 20, so neither its
    // form nor its number gives it away.
    const Flac f = small_frames();
    const Span k = f.packets[20];
    const Span after = f.packets[21];
    const auto h = read_flac_frame(f.audio.data() + after.offset, after.size);
    ASSERT_TRUE(h);
    Bytes audio = f.audio;
    std::size_t fake = k.offset + k.size / 2;
    std::copy_n(f.audio.begin() + static_cast<long>(after.offset), h->header_bytes,
                audio.begin() + static_cast<long>(fake));
    // The CRC-16 covers the frame up to its own two bytes, high byte first, and must be computed
    // after the header is copied in.
    const std::uint16_t crc = flac_crc16(audio.data() + k.offset, k.size - 2);
    audio[k.offset + k.size - 2] = static_cast<std::uint8_t>(crc >> 8);
    audio[k.offset + k.size - 1] = static_cast<std::uint8_t>(crc & 0xFF);
    // These three check that the trap is set: the changed frame is valid as a whole, the planted
    // header is valid by itself, and the bytes before it leave a remainder. The CRC-16 over a
    // frame with its checksum included is 0, so a remainder other than 0 means that no frame ends
    // there.
    ASSERT_TRUE(read_flac_frame(audio.data() + k.offset, k.size));
    ASSERT_TRUE(read_flac_frame_header(audio.data() + fake, audio.size() - fake));
    ASSERT_NE(flac_crc16(audio.data() + k.offset, fake - k.offset), 0);

    std::optional<FlacWalkStop> stop;
    const auto frames = walk(audio, f.info.format, &stop);
    EXPECT_FALSE(stop);
    ASSERT_EQ(frames.size(), f.packets.size());
    EXPECT_EQ(frames[20].size, k.size);
    EXPECT_EQ(frames[21].offset, after.offset);
}

TEST(FlacFrameWalk, TheAudioOffsetFollowsTheMetadataBlocks) {
    const Flac f = small_frames();
    // Name and arguments must stay those of small_frames, since the metadata's length is the
    // difference between this file and its audio.
    const std::string file =
        read_file(fixture("walk_8k_mono_192.flac", tone(8000, 1, 10.01, "-frame_size 192")));
    const Bytes bytes(file.begin(), file.end());
    const std::size_t audio = bytes.size() - f.audio.size();
    // An ID3v2 tag of 300 bytes (coded in 7-bit bytes) before "fLaC".
    Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 44};
    // The tag's size is 2 * 128 + 44 = 300 and leaves out its own header of 10 bytes, so "fLaC"
    // begins at 310.
    tagged.resize(10 + 300);
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(flac_audio_offset(tagged.data(), tagged.size()), 310 + audio);
    EXPECT_EQ(flac_audio_offset(bytes.data(), bytes.size()), audio);

    const Bytes head(bytes.begin(), bytes.begin() + static_cast<long>(audio));
    EXPECT_EQ(flac_audio_offset(head.data(), head.size()), audio);  // no frame needed
    Bytes not_info = bytes;
    not_info[4] = 0x04;  // the first block a comment block
    Bytes no_marker = bytes;
    // The marker is compared with its case: "FLaC" is not accepted.
    no_marker[0] = 'F';
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"metadata cut short", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(audio) - 1)},
        {"only the marker", Bytes(bytes.begin(), bytes.begin() + 4)},
        {"first block no stream header", not_info},
        {"no fLaC", no_marker},
        {"empty", {}},
    };
    // Both functions refuse the same inputs. Metadata short of its last byte is refused by
    // read_flac_stream_info too, though the block it reads comes first.
    for (const auto& [name, b] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(flac_audio_offset(b.data(), b.size()));
        EXPECT_FALSE(read_flac_stream_info(b.data(), b.size()));
    }
}

// renumbered_valid_flac_frame's pieces, written one after the other, are
// byte for byte what renumber_flac_frame gives, for numbers whose coding is
// shorter, as long and longer; both refuse the same numbers.
TEST(FlacFrameWalk, RenumberingACheckedFrameMatchesTheFullRenumbering) {
    const Flac small = small_frames();
    const Flac deep = load("walk_48k_stereo_24bit.flac", tone(48000, 2, 2, "-sample_fmt s32"));
    std::vector<std::pair<const char*, Bytes>> frames = {
        {"frame 0", frame_bytes(small, 0)},
        {"frame 130", frame_bytes(small, 130)},
        {"last, short frame", frame_bytes(small, small.packets.size() - 1)},
        {"24-bit stereo frame 1", frame_bytes(deep, 1)},
    };
    Bytes by_sample = frame_bytes(small, 300);
    // 300 takes two coded bytes and the sample number 57600 takes three, so this frame is one byte
    // longer than it was. The resize comes first, hence the size less 6 for the frame itself.
    by_sample.resize(by_sample.size() + 6);
    by_sample.resize(renumber_flac_frame(by_sample.data(), by_sample.size() - 6, by_sample.size(),
                                         300 * 192, true));
    frames.emplace_back("frame numbered by its sample", by_sample);

    // Coded, these take 1, 1, 2, 5, 7 and 7 bytes. A frame number has at most 31 bits in FLAC and
    // a sample number 36, so the last two can only number a sample.
    const std::vector<std::uint64_t> numbers = {0,          127,       128, 4095ull * 4096,
                                                1ull << 31, 1ull << 35};
    for (const auto& [name, frame] : frames) {
        for (const std::uint64_t number : numbers) {
            for (const bool sample_number : {true, false}) {
                SCOPED_TRACE(::testing::Message() << name << ", number " << number
                                                  << (sample_number ? " of a sample" : ""));
                Bytes full = frame;
                // The spare bytes are not zero, so that any of them left in the result would stand
                // out in the comparison.
                full.resize(frame.size() + 6, 0xA5);
                full.resize(renumber_flac_frame(full.data(), frame.size(), full.size(), number,
                                                sample_number));
                const auto pieces =
                    renumbered_valid_flac_frame(frame.data(), frame.size(), number, sample_number);
                ASSERT_EQ(pieces.has_value(), !full.empty());
                if (!pieces) continue;
                // Only the header and the CRC-16 are new. The body is taken from the old frame,
                // with `body_offset` counted there, so it does not move when the new header is
                // longer or shorter than the old one.
                Bytes joined(pieces->header, pieces->header + pieces->header_size);
                joined.insert(joined.end(), frame.begin() + pieces->body_offset,
                              frame.begin() + pieces->body_offset + pieces->body_size);
                joined.insert(joined.end(), pieces->crc, pieces->crc + 2);
                EXPECT_EQ(joined, full);
                EXPECT_TRUE(read_flac_frame(joined.data(), joined.size()));
            }
        }
    }
}
