#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

// PDF pages drawn in a child process of our own (`tarrowin-pdf-render`,
// beside the application binary), never in this one: QtPdf cannot stop a
// render and holds one lock for all of a process's documents, so a page of
// a few hundred thousand lines would otherwise hold whatever thread waits
// for it, the main thread included, for minutes. The process opens and
// reads the file itself once it runs (neither the main thread nor the
// process's start touches it: a hung disk holds only the process) and is
// bounded by what it does, not by the clock: a render whose process has
// used `cpuBound()` seconds of processor time (read from /proc on the
// Scheduler, and a kernel limit a little above it) is given up and its
// process killed (SIGKILL). Waiting for a slow disk or for the processor on
// a busy machine counts for nothing. The process also dies with this one
// and is killed at quit, never waited for. The application never loads a
// PDF itself.
//
// The renderer lives on the main thread; `render` starts a process there and
// answers there, queued. Other threads use `renderAndWait`.
class PdfPageRenderer final : public QObject {
    Q_OBJECT
public:
    // The processor time a render may use, in seconds: far more than any
    // ordinary page takes to draw (the page sizes of a document of thousands
    // of pages take about one).
    static constexpr double boundSeconds = 5;
    // How often a running render's processor time is read.
    static constexpr double checkSeconds = 0.25;
    // The helper reads files only up to this size.
    static constexpr qint64 maximumFileBytes = 512LL * 1024 * 1024;

    enum class Priority {
        // A picture nobody waits for (a tile's thumbnail): the process runs
        // niced, leaving the processor to the desktop first.
        background,
        // The page the user waits for (the preview): as the application runs.
        waitedFor,
    };
    struct Request {
        // The file by the bytes of its path (a name need not be UTF-8).
        QByteArray nativePath;
        int page = 0;
        // The pixels the page is fitted into, proportions kept.
        QSize box;
        // Whether every page's size comes back too.
        bool withPageSizes = false;
        Priority priority = Priority::background;
    };
    struct Result {
        QImage image; // premultiplied ARGB32 on white paper, device pixel ratio 1
        QSizeF pagePoints; // the drawn page's size in points
        int pageCount = 0;
        QList<QSizeF> pageSizes; // in points, when asked for
    };
    // Why there is no result.
    enum class Failure {
        none,
        // No PDF, damaged, no such page, not a regular file, too large.
        unreadable,
        // Encrypted: it opens only with its password.
        needsPassword,
        // The page used up the processor time it may take.
        tooMuchWork,
        // Ended from outside (its program missing, killed, the quit).
        interrupted,
    };
    using Done = std::function<void(std::optional<Result> result, Failure failure)>;

    // The processor time a render may use: `boundSeconds`, or the seconds
    // $TARROWIN_PDF_CPU_SECONDS names (a machine much slower than a desktop's,
    // a build under a sanitizer), or what `setCpuBound` set.
    static double cpuBound();
    // For tests: 0 or less goes back to the default.
    static void setCpuBound(double seconds);

    // The main thread's renderer (made on first use, owned by the application).
    static PdfPageRenderer &shared();

    // The helper program; defaults to `tarrowin-pdf-render` beside the
    // application binary. Tests name the one they built.
    static void setProgram(const QString &program);
    static QString program();

    // Draws one page in a new process; `done` runs once on the main thread,
    // never inside this call, with nothing and the reason when the file is no
    // PDF, has no such page, needs a password, or the page took more than the
    // bound. Main thread only. Returns an id for `cancel`; when `context`
    // goes first, the render is cancelled.
    quint64 render(const Request &request, QObject *context, Done done);
    // Ends a render at once (its process killed): `done` is never called.
    void cancel(quint64 id);
    // Renders whose processes run now.
    int runningCount() const { return int(m_jobs.size()); }
    // The process ids of those processes.
    QList<qint64> runningProcessIds() const;
    // Processes of renders not yet seen to end, those killed at quit
    // included: one may still sit in a storage call no signal ends (a hung
    // mount), and its object would wait for it when destroyed.
    static int processesLeft();

    // From any thread but the main one: waits for a render (the main thread
    // runs it); nothing when it fails (`gaveUp` set when it used up its
    // processor time), or as soon as `stop` says so (asked every 50 ms),
    // which also cancels it.
    static std::optional<Result> renderAndWait(const Request &request, const std::function<bool()> &stop,
                                               bool *gaveUp = nullptr);

    // Reads the helper's output; nothing unless it is whole and its picture
    // fits `box`.
    static std::optional<Result> parse(const QByteArray &output, QSize box);
    // The processor time (user and system, every thread) process `pid` has
    // used so far, in seconds; nothing when it cannot be read.
    static std::optional<double> processorSeconds(qint64 pid);

signals:
    void runningCountChanged(int count);

private:
    explicit PdfPageRenderer(QObject *parent);
    struct Job;
    void finished(quint64 id, int code, bool crashed);
    void finish(quint64 id, Failure failure);
    void checkWork(quint64 id);
    void killAll();

    quint64 m_nextId = 1;
    bool m_quitting = false;
    QHash<quint64, std::shared_ptr<Job>> m_jobs;
};
