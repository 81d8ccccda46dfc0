#pragma once
// Work done so far on one line of a terminal ("rendering: 120 page(s)"), rewritten in place at
// most ten times a second and wiped when the work ends; silent when standard error is not a
// terminal, so logs and pipes get only the final result.
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

#include <unistd.h>

namespace velta::cli {

class TerminalProgress {
public:
    TerminalProgress(QTextStream& err, QString what, QString unit, int total = 0)
        : err_(err), what_(std::move(what)), unit_(std::move(unit)), total_(total),
          terminal_(isatty(STDERR_FILENO) == 1)
    {
        clock_.start();
    }
    ~TerminalProgress() { clear(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void update(int done)
    {
        count_ = done;
        if (!terminal_ || clock_.elapsed() < 100 * shown_)
            return;
        ++shown_;
        const QString text = total_ > 0
            ? QStringLiteral("%1: %2 of %3 %4").arg(what_).arg(done).arg(total_).arg(unit_)
            : QStringLiteral("%1: %2 %3").arg(what_).arg(done).arg(unit_);
        err_ << '\r' << text.leftJustified(width_);
        width_ = std::max(width_, int(text.size()));
        err_.flush();
    }

    // Wipes the line (before the final result is printed).
    void clear()
    {
        if (width_ > 0) {
            err_ << '\r' << QString(width_, u' ') << '\r';
            err_.flush();
            width_ = 0;
        }
    }

    int count() const { return count_; }

private:
    QTextStream& err_;
    QString what_, unit_;
    int total_ = 0;
    bool terminal_ = false;
    QElapsedTimer clock_;
    qint64 shown_ = 0;
    int width_ = 0;
    int count_ = 0;
};

} // namespace velta::cli
