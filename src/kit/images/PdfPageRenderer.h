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
// for it, the main thread included, for minutes. A render still running
// after `boundSeconds` (on the Scheduler) is given up and its process
// killed (SIGKILL); the process also dies with this one and is killed at
// quit. The application never loads a PDF itself.
//
// The renderer lives on the main thread; `render` starts a process there and
// answers there, queued. Other threads use `renderAndWait`.
class PdfPageRenderer final : public QObject {
    Q_OBJECT
public:
    // Far longer than any ordinary page takes to draw.
    static constexpr double boundSeconds = 5;
    // The file is handed over only up to this size.
    static constexpr qint64 maximumFileBytes = 512LL * 1024 * 1024;

    struct Request {
        // The file by the bytes of its path (a name need not be UTF-8).
        QByteArray nativePath;
        int page = 0;
        // The pixels the page is fitted into, proportions kept.
        QSize box;
        // Whether every page's size comes back too.
        bool withPageSizes = false;
    };
    struct Result {
        QImage image; // premultiplied ARGB32 on white paper, device pixel ratio 1
        QSizeF pagePoints; // the drawn page's size in points
        int pageCount = 0;
        QList<QSizeF> pageSizes; // in points, when asked for
    };
    // The result, or nothing; `gaveUp`: the page was still drawing at the
    // bound.
    using Done = std::function<void(std::optional<Result> result, bool gaveUp)>;

    // The main thread's renderer (made on first use, owned by the application).
    static PdfPageRenderer &shared();

    // The helper program; defaults to `tarrowin-pdf-render` beside the
    // application binary. Tests name the one they built.
    static void setProgram(const QString &program);
    static QString program();

    // Draws one page in a new process; `done` runs once on the main thread,
    // never inside this call, with nothing when the file is no PDF, has no
    // such page, or took longer than the bound. Main thread only. Returns an
    // id for `cancel`; when `context` goes first, the render is cancelled.
    quint64 render(const Request &request, QObject *context, Done done);
    // Ends a render at once (its process killed): `done` is never called.
    void cancel(quint64 id);
    // Renders whose processes run now.
    int runningCount() const { return int(m_jobs.size()); }
    // The process ids of those processes.
    QList<qint64> runningProcessIds() const;

    // From any thread but the main one: waits for a render (the main thread
    // runs it); nothing when it fails (`gaveUp` set when it took longer than
    // the bound), or as soon as `stop` says so (asked every 50 ms), which
    // also cancels it.
    static std::optional<Result> renderAndWait(const Request &request, const std::function<bool()> &stop,
                                               bool *gaveUp = nullptr);

    // Reads the helper's output; nothing unless it is whole and its picture
    // fits `box`.
    static std::optional<Result> parse(const QByteArray &output, QSize box);

signals:
    void runningCountChanged(int count);

private:
    explicit PdfPageRenderer(QObject *parent);
    struct Job;
    void finish(quint64 id, bool succeeded, bool gaveUp = false);
    void killAll();

    quint64 m_nextId = 1;
    bool m_quitting = false;
    QHash<quint64, std::shared_ptr<Job>> m_jobs;
};
