#pragma once
// Timers named by small logical ids (1, 100, ...) as windows name theirs:
// starting an id that runs restarts it with the new period; killing an id that
// does not run does nothing. Each tick calls the callback with the logical id.
// Threads: user-interface thread (the object's thread).

#include <QHash>
#include <QObject>
#include <functional>

namespace tonvale::platform {

class LogicalTimers : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(int logical_id)>;

    explicit LogicalTimers(Callback callback, QObject* parent = nullptr);
    ~LogicalTimers() override;

    void start(int logical_id, int period_ms);
    void kill(int logical_id);
    void kill_all();
    bool is_active(int logical_id) const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Callback callback_;
    QHash<int, int> qt_ids_;  // logical id -> Qt timer id
};

}  // namespace tonvale::platform
