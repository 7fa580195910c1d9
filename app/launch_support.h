#pragma once
// Small pieces the conversion launches share: language texts as QString,
// path conversions, the output folder checks and the renames of a
// mislabelled input. UI thread only.

#include <QString>
#include <cstdint>
#include <string>

namespace tonvale {

struct ConversionJob;

// A language text by section and key; empty when missing.
QString ui_text(const char* section, const char* key);

inline std::string utf8(const QString& s) { return s.toStdString(); }
inline QString from_utf8(const std::string& s) { return QString::fromStdString(s); }

// Size in bytes of a file; 0 when it cannot be read.
std::uint64_t file_size_or_zero(const QString& path);

// The extension of an output format list entry: the text after its last "*"
// up to its first ")" ("MP3-MPEG Layer-3 Audio(*.mp3)" gives ".mp3").
QString format_entry_extension(const QString& entry);

// The substitute extension a mislabelled ".mp3" input gets for a copy cut,
// from the probe's flags (the last flag set in the order AAC, MP2, PCM, FLAC
// wins); empty when none is set.
QString mislabel_extension(const ConversionJob& job);

// `path` with everything from its file name's last "." replaced by
// `extension` (".aac"); `path` + `extension` when the name has no ".".
QString with_extension(const QString& path, const QString& extension);

// The output folder checks of a launch, in order: the folder exists (a
// directory, unless `any_entry_will_do`), a test file can be created in it,
// and its volume has at least `needed_bytes` free.
enum class FolderVerdict { ok, missing, not_writable, no_space };
FolderVerdict check_output_folder(const QString& folder, std::uint64_t needed_bytes,
                                  bool any_entry_will_do);

// Renames a user's file; never replaces an existing file. Returns 0, or an
// errno value (EEXIST when `to` exists).
int rename_user_file(const QString& from, const QString& to);

// The conversion worker's thread. The worker publishes its last status
// before it has let go of the job (it still releases what it opened), so the
// launches wait for the thread itself before they refill the job.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread();  // asks a running worker to stop and waits for it
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits for an earlier worker, then runs the worker on `job` (which must
    // outlive it) on a new thread.
    void start(ConversionJob& job);
    // True from start() until the worker's run has returned.
    bool active() const;
    // Waits until the worker's run has returned (at once when none runs).
    void wait();

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// A text for an errno value.
QString error_text(int errno_value);

// A local folder, or an address the shell opens: a text without a scheme
// that is a relative path is taken relative to the program's folder.
QString shell_target(const QString& folder_or_url);

}  // namespace tonvale
