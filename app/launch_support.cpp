#include "app/launch_support.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "dialogs/program_files.h"
#include "engine/job/conversion_job.h"
#include "engine/job/conversion_worker.h"
#include "engine/job/failure_cause.h"
#include "i18n/language.h"

namespace tonvale {

QString ui_text(const LanguageKey& key) { return QString::fromStdString(language_text(key)); }

QString format_entry_extension(const QString& entry) {
    const qsizetype star = entry.lastIndexOf(QLatin1Char('*'));
    if (star < 0) return QString();
    const QString rest = entry.mid(star + 1);
    const qsizetype paren = rest.indexOf(QLatin1Char(')'));
    return paren < 0 ? rest : rest.left(paren);
}

QString shell_target(const QString& folder_or_url) {
    const QUrl url(folder_or_url);
    if (url.scheme().size() >= 2 || folder_or_url.isEmpty()) return folder_or_url;
    if (QDir::isAbsolutePath(folder_or_url)) return folder_or_url;
    return QString::fromStdString(program_folder()) + QLatin1Char('/') + folder_or_url;
}

QString failure_cause(int input, const WorkerFailure& failure) {
    if (input < 0 || failure.input != input || failure.what.empty())
        return ui_text(texts::row_failed);
    QString cause = QString::fromStdString(failure.what);
    if (!failure.whole_sentence && failure.code < -1)
        cause += QStringLiteral(": ") + QString::fromStdString(failure_cause_text(failure.code));
    // The step of files that cannot be joined as they are, in the window's language.
    const QString check_step = QString::fromStdString(failure_step_text(FailureStep::CheckRows));
    if (failure.code == kErrorJoinMismatch && cause.startsWith(check_step))
        cause.replace(0, check_step.size(), ui_text(texts::checking_rows_failed));
    // The messages around it end the sentence themselves.
    if (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    return cause;
}

struct WorkerThread::Impl {
    std::thread thread;
    std::atomic<bool> done{true};
    ConversionJob* job = nullptr;
    // Written by the worker thread while it runs, read after it has returned.
    WorkerFailure failure;
    ConversionHooks hooks;
};

WorkerThread::~WorkerThread() {
    if (impl_ && impl_->thread.joinable()) {
        if (!impl_->done.load()) impl_->job->stop_requested.store(1);
        impl_->thread.join();
    }
    delete impl_;
}

void WorkerThread::start(ConversionJob& job) {
    wait();
    if (!impl_) impl_ = new Impl;
    impl_->job = &job;
    impl_->failure = WorkerFailure{};
    impl_->hooks.failed = [impl = impl_](int input, const char* what, int code) {
        // The worker's text is a whole sentence naming the step and the cause.
        impl->failure = WorkerFailure{input, what ? what : "", code, true};
    };
    impl_->done.store(false);
    impl_->thread = std::thread([impl = impl_, &job] {
        run_conversion(job, &impl->hooks);
        impl->done.store(true, std::memory_order_release);
    });
}

bool WorkerThread::active() const { return impl_ && !impl_->done.load(std::memory_order_acquire); }

void WorkerThread::wait() {
    if (impl_ && impl_->thread.joinable()) impl_->thread.join();
}

WorkerFailure WorkerThread::failure() const {
    if (!impl_ || active()) return {};
    return impl_->failure;
}

}  // namespace tonvale
