// The split job through its real worker: the parts of a contiguous split
// decode, end to end, to exactly the input's decoded samples (their edges are
// exact for PCM, FLAC and MP3), each part's header states its own length,
// parts carry their names and tags, and a stop keeps finished parts only.

#include "engine/split/split_job.h"

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job/conversion_worker.h"
#include "engine/output/output_naming.h"
#include "tests/engine/media_check.h"
#include "tests/support/fixtures.h"

using namespace tonvale;
using test::fixture;
using test::tone_args;

namespace {

// The comma expression sets FFmpeg's log level while the program's statics are initialised, before
// a test runs, and leaves 0 in the constant.
const int kQuietLog = (av_log_set_level(AV_LOG_ERROR), 0);

// The decoded samples, interleaved, as bytes.
std::string decoded_bytes(const std::string& path) {
    // Stays empty when the file cannot be opened or its decoder does not start, so a comparison
    // with real samples then fails on its size.
    std::string out;
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0 || avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return out;
    const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = fmt->streams[audio]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), par);
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) return out;
    PacketPtr pkt(av_packet_alloc());
    FramePtr f(av_frame_alloc());
    // One packet may give no frame or several, so frames are taken until the decoder returns an
    // error code, be it a request for more input or the end of the stream.
    auto drain = [&] {
        while (avcodec_receive_frame(dec.get(), f.get()) >= 0) {
            const auto sf = static_cast<AVSampleFormat>(f->format);
            const int bytes = av_get_bytes_per_sample(sf);
            const int ch = f->ch_layout.nb_channels;
            const bool planar = av_sample_fmt_is_planar(sf);
            for (int i = 0; i < f->nb_samples; ++i)
                for (int c = 0; c < ch; ++c) {
                    // Planar audio has one plane per channel, indexed by i alone; packed audio has
                    // everything in plane 0. For packed 16-bit stereo, sample 3 of channel 1 lies
                    // at (3 * 2 + 1) * 2 = byte 14. Both layouts are appended in the same order,
                    // so their bytes can be compared.
                    const auto* p = f->extended_data[planar ? c : 0] +
                                    static_cast<std::ptrdiff_t>(planar ? i : i * ch + c) * bytes;
                    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(bytes));
                }
            av_frame_unref(f.get());
        }
    };
    while (av_read_frame(fmt.get(), pkt.get()) >= 0) {
        // Packets of other streams, such as a cover picture, are read and dropped; they must not
        // reach the audio decoder.
        if (pkt->stream_index == audio && avcodec_send_packet(dec.get(), pkt.get()) >= 0) drain();
        av_packet_unref(pkt.get());
    }
    // A null packet tells the decoder that the input is over, so that it hands out the frames it
    // still holds. Without this and the second drain, the last samples of a part could be missing
    // and the join would come out short.
    avcodec_send_packet(dec.get(), nullptr);
    drain();
    return out;
}

// Looks in the container's tags first and then in the first stream's, since formats differ in
// where they keep them. The two texts returned for a missing file and a missing tag make a failed
// comparison show which one it was.
std::string tag(const std::string& path, const char* key) {
    InputFormatPtr fmt;
    if (open_input_file(path, fmt) < 0) return "(no file)";
    const AVDictionaryEntry* e = av_dict_get(fmt->metadata, key, nullptr, 0);
    if (!e && fmt->nb_streams > 0) e = av_dict_get(fmt->streams[0]->metadata, key, nullptr, 0);
    return e ? e->value : "(none)";
}

// Sets up a job whose parts lie between the given times, so n points make n + 1 parts. reset_parts
// comes last because it works on the parts just assigned. Titles, track numbers, the extension and
// the mode can still be changed between this call and run_split, as the tests below do.
void fill(SplitJob& job, const std::string& input, const std::string& folder,
          const std::vector<double>& points, double length) {
    job.input_path = input;
    job.input_title = path_title(input).value_or("x");
    job.output_folder = folder;
    job.extension = path_extension(input);
    job.parts = parts_at_times(points, length).parts;
    job.reset_parts();
}

struct SplitCase {
    const char* name;  // fixture name; its extension is the container
    std::vector<std::string> args;
    // Chooses the tolerance for a part's stated length and where the last part's end is taken
    // from. The decoded samples have to match exactly either way.
    bool lossless;
};

class SplitContiguous : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitContiguous, PartsDecodeEndToEndToTheInputWithTheirOwnLength) {
    const SplitCase& c = GetParam();
    const std::string input = fixture(c.name, c.args);
    test::TempDir out;
    SplitJob job;
    // At 44.1 kHz, 5.013 s is sample 221073.3, between two samples. Both parts at that cut must
    // settle on the same one, or the joined samples would repeat or lose some.
    const std::vector<double> points = {2.5, 5.013, 5.5, 9.99};
    // A length short of the real 12 s: the last part still runs to the end.
    fill(job, input, out.path().string(), points, 11.5);
    // Only the second part gets a title and a performer of its own. Its neighbours have none, so
    // they show what a part falls back to.
    job.parts[1].title = "Second";
    job.parts[1].performer = "Guest";
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    ASSERT_EQ(test::names_in(out.path()).size(), 5u);

    // Parts are cut to the sample. An MP3 part's header counts whole
    // frames: those its Info frame's delay and padding (up to 4095 samples
    // each) drop too.
    const test::PacketList in_packets = test::read_packets(input);
    // For MP3 this comes to about 0.187 s, for the others to 1 ms.
    const double slack = c.lossless ? 0.001 : 2 * 4095.0 / 44100 + 0.001;
    std::string joined_samples;
    for (std::size_t k = 0; k < job.parts.size(); ++k) {
        ASSERT_EQ(job.part_status[k].load(), kStatusDone) << k;
        const std::string& part = job.output_paths[k];
        const SplitPart& p = job.parts[k];
        joined_samples += decoded_bytes(part);
        const test::PacketList packets = test::read_packets(part);

        // The last part runs to the input's real end.
        const double end = k + 1 == job.parts.size()
                               ? (c.lossless ? in_packets.span_s() : packets.duration_s + p.start_s)
                               : p.end_s;
        // The third part, from 5.013 to 5.5, must state 0.487 s. The last FLAC or WAV part, from
        // 9.99, must state about 2.01 s as the input really ends at 12 s, not the 1.51 s that the
        // given length of 11.5 would make.
        EXPECT_NEAR(packets.duration_s, end - p.start_s, slack) << part;
        ASSERT_FALSE(packets.packets.empty()) << part;
        // A part's time line starts anew at zero instead of carrying on from where the part lay in
        // the input.
        EXPECT_NEAR(packets.packets.front().pts_s, 0.0, 1e-6) << part;
        EXPECT_EQ(tag(part, "track"), std::to_string(k + 1) + "/5") << part;
    }
    // Every sample once, in order: lossless parts bit for bit, and MP3 parts
    // too, since each decodes with the frames its first frame leans on.
    const std::string whole = decoded_bytes(input);
    EXPECT_EQ(joined_samples.size(), whole.size());
    // EXPECT_TRUE on the comparison keeps a failure readable: EXPECT_EQ would print both strings,
    // more than a megabyte of raw samples each.
    EXPECT_TRUE(joined_samples == whole) << joined_samples.size() << " bytes joined";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(job.notices.empty()) << job.notices.front();

    const std::string folder = out.path().string();
    // A part without a title takes the input's name and a two-digit number, as in "split_cbr
    // 01.mp3". One with a title puts the number first, as in "02 - Second.mp3".
    EXPECT_EQ(job.output_paths[0],
              folder + "/" + path_title(input).value() + " 01" + path_extension(input));
    EXPECT_EQ(job.output_paths[1], folder + "/02 - Second" + path_extension(input));
    EXPECT_EQ(tag(job.output_paths[1], "title"), "Second");
    EXPECT_EQ(tag(job.output_paths[1], "artist"), "Guest");
    // The third part was given no performer, so the artist written into the input shows through.
    EXPECT_EQ(tag(job.output_paths[2], "artist"), "InputArtist");
}

// Starts with a space so that it can be appended directly to other options, as after "-b:a 128k".
const std::string kTags = " -metadata artist=InputArtist";

INSTANTIATE_TEST_SUITE_P(
    Formats, SplitContiguous,
    testing::Values(SplitCase{"split_cbr.mp3",
                              tone_args(440, 12, 44100, 2, "libmp3lame", "-b:a 128k" + kTags),
                              false},
                    SplitCase{"split_vbr_tagged.mp3",
                              tone_args(330, 12, 44100, 2, "libmp3lame", "-q:a 4" + kTags), false},
                    SplitCase{"split_tagged.flac", tone_args(550, 12, 44100, 2, "", kTags), true},
                    SplitCase{"split_tagged.wav", tone_args(660, 12, 48000, 1, "", kTags), true}),
    [](const testing::TestParamInfo<SplitCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so
        // "split_cbr.mp3" becomes "split_cbr_mp3".
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.') ch = '_';
        return n;
    });

// Copied parts keep the input's other tags and its cover picture.
TEST(SplitJob, CopiedPartsKeepTheInputsTagsAndCover) {
    const std::string cover =
        fixture("split_cover.png",
                {"-f", "lavfi", "-i", "testsrc=size=32x24:duration=0.1", "-frames:v", "1"});
    // The picture stream is copied, not encoded again, so the MP3 holds the PNG file's own bytes
    // and the parts' covers can be compared with that file.
    const std::string input =
        fixture("split_tagged_cover.mp3",
                {"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-i", cover, "-map", "0",
                 "-map", "1", "-c:v", "copy", "-disposition:v", "attached_pic", "-metadata",
                 "album=Whole Album", "-metadata", "title=Whole"});
    test::TempDir out;
    SplitJob job;
    fill(job, input, out.path().string(), {2.0}, 4.0);
    job.parts[1].title = "Second";
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    const std::string png = test::read_file(cover);
    for (std::size_t k = 0; k < 2; ++k) {
        const std::string& part = job.output_paths[k];
        EXPECT_EQ(tag(part, "album"), "Whole Album") << part;
        EXPECT_EQ(tag(part, "track"), std::to_string(k + 1) + "/2") << part;
        AVFormatContext* fmt = nullptr;
        ASSERT_GE(avformat_open_input(&fmt, part.c_str(), nullptr, nullptr), 0) << part;
        ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
        // Stays empty when no stream is marked as an attached picture, which makes the comparison
        // below fail for a lost cover.
        std::string picture;
        for (unsigned i = 0; i < fmt->nb_streams; ++i)
            if (fmt->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                picture.assign(reinterpret_cast<const char*>(fmt->streams[i]->attached_pic.data),
                               static_cast<std::size_t>(fmt->streams[i]->attached_pic.size));
        // The picture's bytes belong to fmt, so they are copied out before it is closed.
        avformat_close_input(&fmt);
        EXPECT_TRUE(picture == png) << part << ": cover of " << picture.size() << " bytes";
    }
    // The first part has no title and keeps the input's; the second part's own title replaces it
    // while the album stays.
    EXPECT_EQ(tag(job.output_paths[0], "title"), "Whole");
    EXPECT_EQ(tag(job.output_paths[1], "title"), "Second");
}

TEST(SplitJob, AStopKeepsFinishedPartsOnly) {
    const std::string input = fixture("split_long.wav", tone_args(440, 60, 44100, 2));
    test::TempDir out;
    SplitJob job;
    fill(job, input, out.path().string(), {1.0, 30.0}, 60.0);
    std::thread worker([&job] { run_split(job); });
    // Waiting for the first part, 1 s long, guarantees one finished file. The 29 s and 30 s parts
    // behind it give the stop a chance to land while one of them is being written.
    ASSERT_TRUE(test::eventually([&] { return job.part_status[0].load() == kStatusDone; }));
    job.stop_requested.store(1);
    worker.join();
    // How far the worker gets before it sees the stop depends on timing, so the expected names
    // come from the final statuses, read after the join. A half-written file left in the folder
    // would be one name too many.
    std::vector<std::string> done;
    for (std::size_t k = 0; k < job.parts.size(); ++k)
        if (job.part_status[k].load() == kStatusDone)
            done.push_back(std::string(path_file_name(job.output_paths[k])));
    EXPECT_EQ(test::names_in(out.path()), done);
    EXPECT_GE(done.size(), 1u);
}

// A stop that comes while the input is still being opened, or that ends a
// read, is a stop with nothing written: no failure.
TEST(SplitJob, AStopBeforeTheFirstPacketIsNoFailure) {
    const std::string input = fixture("split_long.wav", tone_args(440, 60, 44100, 2));
    test::TempDir out;
    SplitJob job;
    fill(job, input, out.path().string(), {1.0, 30.0}, 60.0);
    // Set before the run starts, so the outcome does not depend on timing and no second thread is
    // needed.
    job.stop_requested.store(1);
    EXPECT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    EXPECT_FALSE(job.failure.failed());
    EXPECT_TRUE(test::names_in(out.path()).empty());
}

TEST(SplitJob, ReencodedPartsHaveTheirOwnLengthsAndTags) {
    const std::string input = fixture("split_tagged.wav", tone_args(660, 12, 48000, 1, "", kTags));
    test::TempDir out;
    SplitJob job;
    fill(job, input, out.path().string(), {4.0}, 12.0);
    // Set after fill, which takes the extension from the input and would put ".wav" back.
    job.reencode = true;
    job.extension = ".mp3";
    job.parts[1].title = "Second";
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    // The folder's names are compared in sorted order, where a digit comes before a letter, so the
    // second part stands first.
    ASSERT_EQ(test::names_in(out.path()),
              (std::vector<std::string>{"02 - Second.mp3", "split_tagged 01.mp3"}));
    EXPECT_EQ(tag(job.output_paths[0], "track"), "1/2");
    EXPECT_EQ(tag(job.output_paths[1], "title"), "Second");
    EXPECT_EQ(tag(job.output_paths[1], "artist"), "InputArtist");
    // The count is read at 44.1 kHz although the input has 48 kHz: 176400 samples make 4.0 s,
    // while 192000 would read as 4.35 s and fail. The tolerance of 0.03 s is 1323 samples, a
    // little over one MP3 frame of 1152.
    EXPECT_NEAR(test::decode_audio(job.output_paths[0]).samples / 44100.0, 4.0, 0.03);
    EXPECT_NEAR(test::decode_audio(job.output_paths[1]).samples / 44100.0, 8.0, 0.03);
}

TEST(SplitJob, TakenNamesAreNeverReplacedAndAFullDiskLeavesFinishedPartsOnly) {
    const std::string input = fixture("split_long.wav", tone_args(440, 60, 44100, 2));
    test::TempDir out;
    // Takes the name the first part would get. Its text shows afterwards whether the file was left
    // as it was.
    test::write_file(out.file("split_long 01.wav"), "mine");
    SplitJob job;
    fill(job, input, out.path().string(), {1.0}, 60.0);
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    EXPECT_EQ(test::read_file(out.file("split_long 01.wav")), "mine");
    // A taken name gets a number in brackets before the extension, and output_paths holds the name
    // really used, not the one first tried.
    EXPECT_EQ(job.output_paths[0], out.file("split_long 01(0).wav"));
    EXPECT_EQ(test::names_in(out.path()),
              (std::vector<std::string>{"split_long 01(0).wav", "split_long 01.wav",
                                        "split_long 02.wav"}));

    // 1 MiB: room for the 1 s part (176 kB), not for the 59 s one.
    test::TempDir holder;
    const test::fs::path small = holder.path() / "small";
    test::MountedFolder mount(small, "size=1m");
    // Mounting needs rights that a test run may lack. The checks on taken names have already run
    // by this point.
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs";
    SplitJob full;
    fill(full, input, small.string(), {1.0}, 60.0);
    // The second part needs 59 * 176400 bytes, about 10.4 MB, so the write has to run out of room.
    EXPECT_EQ(run_split(full), kConversionFailed);
    // Parts are counted from 0 here, so 1 is the 59 s part.
    EXPECT_EQ(full.failed_part, 1);
    EXPECT_EQ(full.failure.step, FailureStep::Write);
    EXPECT_EQ(full.failure.error, AVERROR(ENOSPC));
    // The unfinished second file is gone, while the first part, complete before the disk filled
    // up, stays.
    EXPECT_EQ(test::names_in(small), (std::vector<std::string>{"split_long 01.wav"}));
}

// Parts shorter than one packet where they lie get none, by the packet rule:
// each packet goes to the last part that starts before it ends. Every such
// part is named, whether only looked for or met while writing.
TEST(SplitJob, PartsThatNoPacketFallsInAreAllNamed) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool exact;  // cut to the sample: no part is left empty
    };
    const Case cases[] = {
        // Formats whose parts keep whole packets (FLAC and MP3 parts are cut
        // to the sample, as PCM's are).
        {"split_short.aac", tone_args(550, 8, 44100, 2, "aac"), false},
        {"split_short.mp2", tone_args(440, 8, 44100, 2, "mp2", "-b:a 192k"), false},
        {"split_short.flac", tone_args(550, 8, 44100, 2), true},
        {"split_short.mp3", tone_args(440, 8, 44100, 2, "libmp3lame", "-b:a 128k"), true},
        {"split_short.wav", tone_args(660, 8, 44100, 1), true},
    };
    // Each pair encloses a part of 4, 3 or 2 ms, at indexes 1, 3 and 5. An AAC packet of 1024
    // samples lasts about 23 ms and an MP2 one of 1152 about 26 ms, so such a part gets a packet
    // only if one happens to end inside it.
    const std::vector<double> points = {2.0, 2.004, 4.0, 4.003, 6.0, 6.002};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = fixture(c.name, c.args);
        // Stays empty for the formats cut to the sample, whose short parts must all be written.
        std::vector<int> expected;
        if (!c.exact) {
            const std::vector<SplitPart> parts = parts_at_times(points, 8.0).parts;
            std::vector<bool> reached(parts.size(), false);
            const test::PacketList in = test::read_packets(input);
            for (const test::PacketInfo& pkt : in.packets) {
                // Taking off the input's start time puts packets on the same line as the part
                // times, which count from 0.
                const double end = pkt.pts_s - in.start_time_s + pkt.duration_s;
                // Going from the last part down, the first one that starts before the packet's end
                // is the one that gets it. A packet ending at 2.010 goes to the part from 2.004,
                // index 2, and passes over the one from 2.0; one ending at 2.003 would go to index
                // 1.
                for (std::size_t k = parts.size(); k-- > 0;)
                    if (parts[k].start_s < end) {
                        reached[k] = true;
                        break;
                    }
            }
            for (std::size_t k = 0; k < parts.size(); ++k)
                if (!reached[k]) expected.push_back(static_cast<int>(k));
            ASSERT_GE(expected.size(), 2u);  // the fixture shows the fault
        }
        test::TempDir out;
        SplitJob look;
        fill(look, input, out.path().string(), points, 8.0);
        // In this mode, finding empty parts is a result and not a failure: the run returns 0,
        // lists them and writes no file.
        look.find_empty_parts_only = true;
        EXPECT_EQ(run_split(look), 0) << failure_sentence(look.failure);
        EXPECT_EQ(look.empty_parts, expected);
        EXPECT_TRUE(test::names_in(out.path()).empty());

        SplitJob job;
        fill(job, input, out.path().string(), points, 8.0);
        // The real run fails if a part stays empty, yet it goes on to write the others, so the
        // list must match the one from looking only.
        EXPECT_EQ(run_split(job), expected.empty() ? 0 : kConversionFailed);
        EXPECT_EQ(job.empty_parts, expected);
        std::size_t written = 0;
        for (std::size_t k = 0; k < job.parts.size(); ++k) {
            const bool empty =
                std::find(expected.begin(), expected.end(), static_cast<int>(k)) != expected.end();
            EXPECT_EQ(job.part_status[k].load(), empty ? kStatusFailed : kStatusDone) << k;
            written += !empty;
        }
        EXPECT_EQ(test::names_in(out.path()).size(), written);
        if (!expected.empty()) {
            // Only one part can be named as the failed one, and it is the first empty one;
            // empty_parts holds them all.
            EXPECT_EQ(job.failed_part, expected.front());
            EXPECT_EQ(job.failure.error, kErrorNoAudio);
        }
    }
}

// A part 0 before the first track (a cue sheet's pregap) is numbered 00 and
// counts in no "k/n".
TEST(SplitJob, APartZeroIsNoneOfTheTracks) {
    const std::string input = fixture("split.wav", tone_args(660, 12, 48000, 1));
    test::TempDir out;
    SplitJob job;
    fill(job, input, out.path().string(), {2.0, 5.0}, 12.0);
    // Numbers the three parts 0, 1 and 2. The part numbered 0 is left out of the total, so the
    // tags read 0/2, 1/2 and 2/2.
    for (std::size_t k = 0; k < job.parts.size(); ++k) job.parts[k].track = static_cast<int>(k);
    ASSERT_EQ(run_split(job), 0) << failure_sentence(job.failure);
    EXPECT_EQ(test::names_in(out.path()),
              (std::vector<std::string>{"split 00.wav", "split 01.wav", "split 02.wav"}));
    for (std::size_t k = 0; k < job.parts.size(); ++k)
        EXPECT_EQ(tag(job.output_paths[k], "track"), std::to_string(k) + "/2");
}

TEST(SplitJob, BadJobsAreRefused) {
    test::TempDir out;
    SplitJob job;
    // A job without parts or paths must be turned down by run_split itself.
    job.reset_parts();
    EXPECT_LT(run_split(job), 0);
    // The same job is filled again for each case, so every fill replaces the paths and parts of
    // the one before.
    fill(job, out.file("missing.wav"), out.path().string(), {1.0}, 2.0);
    EXPECT_LT(run_split(job), 0);
    EXPECT_EQ(job.failure.step, FailureStep::Open);
    EXPECT_EQ(job.failed_part, 0);
    EXPECT_TRUE(test::names_in(out.path()).empty());
    const std::string input = fixture("split.wav", tone_args(660, 12, 48000, 1));
    fill(job, input, out.path().string(), {1.0}, 2.0);
    job.parts[1].start_s = 0.5;  // overlaps part 1
    // Called again because the parts changed after fill had called it.
    job.reset_parts();
    EXPECT_LT(run_split(job), 0);
    // The first part is valid in itself, but the overlap is found before a file is written for it.
    EXPECT_TRUE(test::names_in(out.path()).empty());
}

}  // namespace
