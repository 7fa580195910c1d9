/*
 * Decides whether an output folder can take a job's result, and fills a ConversionJob for a cut or
 * a merge. The size estimates supply the byte count that check_output_folder compares with the
 * free space; estimated_output_bytes reads a job already filled, estimated_encode_bytes needs
 * none. Both cut fillers share fill_cut and differ in the extension, the encoder settings and the
 * reencode flag. prepare_start comes last, since the fillers leave progress_percent at -1 and it
 * sets 0.
 */
#include "engine/job/launch_checks.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "engine/output/output_naming.h"

namespace tonvale {
namespace {

// Numbered names tried after the plain one: (0) to (99), so 101 names in all.
constexpr int kWriteTestAttempts = 100;

std::string join(const std::string& folder, const std::string& name) {
    // A folder that ends in a slash, the root above all, gets no second one: "/" and "a.mp3" give
    // "/a.mp3".
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// 0 when a test file could be created (and was removed again), else errno.
int write_test(const std::string& folder) {
    const std::string base = kWriteTestName;
    const std::string stem = base.substr(0, base.rfind('.'));
    // kWriteTestName must keep a dot: without one rfind gives npos, and this substr throws.
    const std::string ext = base.substr(base.rfind('.'));
    for (int n = -1; n < kWriteTestAttempts; ++n) {
        const std::string name = n < 0 ? base : stem + "(" + std::to_string(n) + ")" + ext;
        const std::string path = join(folder, name);
        // O_CREAT with O_EXCL fails when the name exists, even as a symbolic link. Success
        // therefore means this call made the file, which is what allows the unlink below to remove
        // it.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return 0;
        }
        // Only a taken name is worth another try. Other errors, such as a read-only file system,
        // concern the folder and are reported at once.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void set_encoder(ConversionJob& job, const EncodeParams& params) {
    job.output_format = params.format;
    const AVCodec* codec = avcodec_find_encoder_by_name(output_format(params.format).encoder);
    // With no such encoder in the linked FFmpeg the id becomes AV_CODEC_ID_NONE; the other
    // settings are still filled in.
    job.audio_encoder_id = codec ? codec->id : AV_CODEC_ID_NONE;
    job.audio_bit_rate = params.bit_rate;
    job.audio_sample_rate = params.sample_rate;
    job.audio_channels = params.channels;
}

// The common part of both cuts. The clip is checked before the job is touched, so BadClip leaves
// the job as it was, though output_path is already cleared. reencode is left to the callers.
FillResult fill_cut(ConversionJob& job, const CutRequest& request, const std::string& extension,
                    std::string& output_path) {
    output_path.clear();
    if (request.end_ms <= request.start_ms) return FillResult::BadClip;
    job.display_total = 0;
    job.reset_inputs(1);
    job.progress_percent.store(-1, std::memory_order_relaxed);
    job.input_paths[0] = request.input_path;
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s, where integer division would
    // give 1.
    job.clip_start[0] = request.start_ms / 1000.0;
    job.clip_end[0] = request.end_ms / 1000.0;
    job.clip_length[0] = job.clip_end[0] - job.clip_start[0];
    job.merge_mode = 0;
    const auto title = path_title(request.input_path);
    if (!title) return FillResult::NoTitle;
    output_path = unique_output_path(request.output_folder, *title, extension);
    job.output_paths[0] = output_path;
    return FillResult::Ok;
}

}  // namespace

// Stops at the first problem, so later fields keep their defaults: free_bytes is 0 unless the
// folder passed the write test and statvfs answered.
FolderCheck check_output_folder(const std::string& folder, std::uint64_t needed_bytes,
                                FolderRequirement requirement) {
    FolderCheck check;
    check.needed_bytes = needed_bytes;
    if (folder.empty()) {
        check.problem = FolderProblem::NotSet;
        return check;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        check.problem = FolderProblem::Missing;
        check.error = errno;
        return check;
    }
    if (requirement == FolderRequirement::Directory && !S_ISDIR(st.st_mode)) {
        check.problem = FolderProblem::NotADirectory;
        check.error = ENOTDIR;
        return check;
    }
    // Creating a real file also finds what permission bits do not show, such as a read-only mount.
    if (const int err = write_test(folder); err != 0) {
        check.problem = FolderProblem::NotWritable;
        check.error = err;
        return check;
    }
    struct statvfs vfs;
    if (statvfs(folder.c_str(), &vfs) != 0) {
        // A failed query shares this problem value with a real shortage; error tells them apart,
        // being the errno here and 0 for a shortage.
        check.problem = FolderProblem::NotEnoughSpace;
        check.error = errno;
        return check;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. The cast comes
    // first so that the product is made in 64 bits. Free space exactly equal to the need passes.
    check.free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    if (check.free_bytes < needed_bytes) check.problem = FolderProblem::NotEnoughSpace;
    return check;
}

std::uint64_t total_file_bytes(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    for (const auto& p : paths) {
        struct stat st;
        // stat follows symbolic links, so a link counts its target's size. Folders and devices
        // count 0, and a path listed twice counts twice.
        if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

namespace {
constexpr double kMarginBytes = 64 * 1024;
constexpr double kMarginShare = 1.05;

// Bytes without the margin. Stereo at 44100 Hz in a lossless format gives 24 * 44100 * 2 = 2116800
// bit/s, or 264600 bytes for each second. Negative settings count as 0.
double encode_bytes(double seconds, const EncodeParams& params) {
    // A lossless format has no bit rate: PCM of up to 24 bits (stored in
    // 3 bytes) per sample bounds it.
    const double bit_rate =
        output_format(params.format).has_bit_rate()
            ? std::max(params.bit_rate, 0)
            : 24.0 * std::max(params.sample_rate, 0) * std::max(params.channels, 0);
    return bit_rate / 8.0 * seconds;
}
}  // namespace

std::uint64_t estimated_encode_bytes(double seconds, const EncodeParams& params) {
    // 60 s at 128000 bit/s are 960000 bytes; 5 percent more and the fixed 65536 make 1073536.
    return static_cast<std::uint64_t>(encode_bytes(seconds, params) * kMarginShare + kMarginBytes);
}

std::uint64_t estimated_output_bytes(const ConversionJob& job, std::int64_t input_duration_us) {
    double bytes = 0;
    if (!job.reencode) {
        const double whole = job.input_paths.empty()
                                 ? 0.0
                                 : static_cast<double>(total_file_bytes({job.input_paths[0]}));
        const double seconds = input_duration_us > 0 ? input_duration_us / 1e6 : 0.0;
        const double clip = job.clip_length.empty() ? 0.0 : job.clip_length[0];
        // A 30 s clip of a 120 s input takes a quarter of the file's size. The clamp keeps a clip
        // longer than the stated duration from exceeding the whole file.
        const double share = seconds > 0 ? std::clamp(clip / seconds, 0.0, 1.0) : 1.0;
        bytes = whole * share;
    } else {
        double seconds = 0;
        // Bounded by the shorter clip array, so an input_count larger than the arrays cannot index
        // past their end.
        const int count =
            std::clamp(job.input_count, 0,
                       static_cast<int>(std::min(job.clip_start.size(), job.clip_end.size())));
        for (int i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double end = job.clip_end[k] > job.clip_start[k] ? job.clip_end[k]
                               : input_duration_us > 0             ? input_duration_us / 1e6
                                                                   : 0.0;
            seconds += std::max(end - job.clip_start[k], 0.0);
        }
        // The values are positional and must follow the member order of EncodeParams: bit rate,
        // sample rate, channels, format.
        bytes = encode_bytes(seconds, EncodeParams{job.audio_bit_rate, job.audio_sample_rate,
                                                   job.audio_channels, job.output_format});
    }
    // The margin is added once to the total, not once for each input.
    return static_cast<std::uint64_t>(bytes * kMarginShare + kMarginBytes);
}

FillResult fill_cut_job(ConversionJob& job, const CutRequest& request, std::string& output_path) {
    const std::string ext = request.output_extension.empty() ? path_extension(request.input_path)
                                                             : request.output_extension;
    const FillResult result = fill_cut(job, request, ext, output_path);
    // NoTitle also gets here, because the job is filled by then; only BadClip must leave the old
    // flag alone.
    if (result != FillResult::BadClip) job.reencode = 0;
    return result;
}

FillResult fill_reencode_cut_job(ConversionJob& job, const CutRequest& request,
                                 const EncodeParams& params, std::string& output_path) {
    const std::string ext = request.output_extension.empty()
                                ? std::string(output_format(params.format).extension)
                                : request.output_extension;
    const FillResult result = fill_cut(job, request, ext, output_path);
    if (result == FillResult::BadClip) return result;
    set_encoder(job, params);
    job.reencode = 1;
    return result;
}

FillResult fill_merge_job(ConversionJob& job, const std::vector<MergeItem>& items,
                          const std::string& output_folder, const std::string& extension,
                          const EncodeParams& params, std::string& output_path) {
    output_path.clear();
    if (items.size() < 2) return FillResult::TooFewInputs;
    // Both limits are checked before the job changes, and this one also keeps the cast to int
    // below in range.
    if (items.size() > static_cast<std::size_t>(kMaxInputs)) return FillResult::TooManyInputs;
    const int count = static_cast<int>(items.size());
    job.display_total = count;
    job.reset_inputs(count);
    job.progress_percent.store(-1, std::memory_order_relaxed);
    job.merge_total_seconds = 0;
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const MergeItem& item = items[k];
        job.input_paths[k] = item.path;
        job.clip_start[k] = item.start_ms / 1000.0;
        job.clip_end[k] = item.end_ms / 1000.0;
        // The sum is cut to whole seconds at each row: three clips of 1.6 s give 1, 2 and then 3,
        // not 4.
        job.merge_total_seconds =
            static_cast<int>(job.clip_end[k] - job.clip_start[k] + job.merge_total_seconds);
        const auto title = path_title(item.path);
        if (!title) return FillResult::NoTitle;
        // Each row gets a path of its own, but only the first is handed back as the name of the
        // merged file.
        job.output_paths[k] = unique_output_path(output_folder, *title, extension);
        set_encoder(job, params);
    }
    output_path = job.output_paths[0];
    // Set only once every row has a title; after NoTitle both flags keep their earlier values.
    job.merge_mode = 1;
    job.reencode = 1;
    return FillResult::Ok;
}

// Call it after filling the job and before the worker starts. The relaxed stores order nothing
// between threads, so they must not be used to signal a worker that is already running.
void prepare_start(ConversionJob& job) {
    job.current_input.store(-1, std::memory_order_relaxed);
    job.stop_requested.store(0, std::memory_order_relaxed);
    job.progress_percent.store(0, std::memory_order_relaxed);
}

}  // namespace tonvale
