/*
 * Turns engine results and codes into the window's wording, prepares the output folder before a
 * launch, and runs one conversion at a time on its own thread. The folder helpers fetch their
 * texts through ui_text and ask or report through modal boxes, so they belong to the UI thread.
 * WorkerThread shares a heap-held state with its worker: the failure hook fills it during the run,
 * the done flag publishes it, and failure() hands it out afterwards. A new start first joins the
 * previous thread.
 */
#include "app/launch_support.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "app/app_settings.h"
#include "dialogs/failure_text.h"
#include "dialogs/program_files.h"
#include "engine/job/conversion_job.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/failure_cause.h"
#include "engine/job/launch_checks.h"
#include "i18n/language.h"
#include "platform/services.h"

namespace tonvale {

QString ui_text(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

QString shell_target(const QString& folder_or_url) {
    const QUrl url(folder_or_url);
    // A one-letter scheme is a drive letter: C:/Music parses with the scheme "c", so it goes on to
    // the path checks instead of passing as an address.
    if (url.scheme().size() >= 2 || folder_or_url.isEmpty()) return folder_or_url;
    if (QDir::isAbsolutePath(folder_or_url)) return folder_or_url;
    return QString::fromStdString(program_folder()) + QLatin1Char('/') + folder_or_url;
}

QString failure_cause(int input, const WorkerFailure& failure) {
    if (input < 0 || failure.input != input) return ui_text(texts::row_failed);
    QString cause;
    if (!failure.phrase.isEmpty()) {
        cause = failure.phrase;
        // Only a code below -1 adds its words to the phrase; with 0 or -1 the phrase stands alone.
        if (failure.cause.error < -1)
            cause = ui_text(texts::failure_step_and_cause)
                        .arg(cause, failure_cause_words(failure.cause.error));
    } else if (failure.cause.failed()) {
        cause = failure_text(failure.cause);
    } else {
        return ui_text(texts::row_failed);
    }
    // The messages around it end the sentence themselves.
    while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    return cause;
}

bool make_missing_output_folder(QWidget* parent, const QString& folder) {
    if (folder.isEmpty() || QFileInfo::exists(folder)) return true;
    const QString default_folder = app::default_output_folder();
    // Both sides are cleaned, so a trailing slash or a "./" in the typed text does not make the
    // default folder look like another one.
    const bool is_default =
        !default_folder.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(default_folder);
    if (!is_default &&
        !ask_yes_no(parent,
                    ui_text(texts::create_output_folder).arg(QDir::toNativeSeparators(folder))))
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (!error && QFileInfo(folder).isDir()) return true;
    // Codes are passed on negated; ENOTDIR stands in when no error was reported and yet no folder
    // is there.
    const int code = error ? -error.value() : -ENOTDIR;
    platform::services().message_box(
        parent, ui_text(texts::output_folder_not_created).arg(folder, failure_cause_words(code)),
        ui_text(texts::app_name));
    return false;
}

QString folder_refusal_text(const FolderCheck& check, const std::string& extension) {
    switch (check.problem) {
        case FolderProblem::NotSet:
        case FolderProblem::Missing:
        case FolderProblem::NotADirectory:
            return ui_text(texts::output_folder_missing);
        case FolderProblem::NotWritable: {
            const QString format = QString::fromStdString(
                !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension);
            // A language names the format in small letters (%1) or in capitals (%2).
            QString text = ui_text(texts::cannot_create_output);
            // Replaced by marker, not with arg(), which fills the lowest marker first: a text
            // holding only %2 would get the small letters. ".mp3" gives MP3 for %2 and mp3 for %1.
            text.replace(QStringLiteral("%2"), format.toUpper());
            return text.replace(QStringLiteral("%1"), format.toLower());
        }
        case FolderProblem::NotEnoughSpace:
            return ui_text(texts::not_enough_space);
        case FolderProblem::None:
            break;
    }
    return {};
}

bool ask_yes_no(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, ui_text(texts::app_name), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    yes->setText(ui_text(texts::answer_yes));
    box.button(QMessageBox::No)->setText(ui_text(texts::answer_no));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    const int result = platform::services().run_modal(box);
    return box.clickedButton() == yes || result == QMessageBox::Yes;
}

struct WorkerThread::Impl {
    std::thread thread;
    // Starts true, so nothing counts as active before the first run.
    std::atomic<bool> done{true};
    ConversionJob* job = nullptr;
    // Written by the worker thread while it runs, read after it has returned.
    WorkerFailure failure;
    ConversionHooks hooks;
};

WorkerThread::~WorkerThread() {
    if (impl_ && impl_->thread.joinable()) {
        // Only an unfinished run is asked to stop; the job is not owned and must still exist here.
        if (!impl_->done.load()) impl_->job->stop_requested.store(1);
        impl_->thread.join();
    }
    delete impl_;
}

void WorkerThread::start(ConversionJob& job, std::function<void(ConversionResult)> finished) {
    // Joins the earlier thread, so this must not be called from `finished`, which runs on that
    // very thread.
    wait();
    if (!impl_) impl_ = new Impl;
    impl_->job = &job;
    impl_->failure = WorkerFailure{};
    impl_->hooks.failed = [impl = impl_](int input, const char*, int) {
        // The worker has recorded the cause in the job before this call.
        if (input >= 0 && static_cast<std::size_t>(input) < impl->job->failure.size())
            impl->failure = WorkerFailure{
                input, impl->job->failure[static_cast<std::size_t>(input)], QString()};
    };
    // Cleared before the thread exists; cleared later, it could overwrite the true of a run that
    // ended quickly.
    impl_->done.store(false);
    impl_->thread = std::thread([impl = impl_, &job, finished = std::move(finished)] {
        run_conversion(job, &impl->hooks);
        // Read before done is set, because from then on the job may be refilled.
        ConversionResult result = finished ? read_result(job) : ConversionResult{};
        // The release pairs with the acquire in active(): whoever sees true also sees the failure
        // the hook wrote.
        impl->done.store(true, std::memory_order_release);
        if (finished) finished(std::move(result));
    });
}

bool WorkerThread::active() const { return impl_ && !impl_->done.load(std::memory_order_acquire); }

void WorkerThread::wait() {
    // The join also covers the `finished` call, not just the run.
    if (impl_ && impl_->thread.joinable()) impl_->thread.join();
}

WorkerFailure WorkerThread::failure() const {
    if (!impl_ || active()) return {};
    return impl_->failure;
}

}  // namespace tonvale
