#include "kit/images/PdfPageRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QWaitCondition>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Scheduler.h"
#include "platform/ChildProcess.h"

namespace {
QString &programSlot()
{
    static QString program;
    return program;
}

QPointer<PdfPageRenderer> &instanceSlot()
{
    static QPointer<PdfPageRenderer> instance;
    return instance;
}

double &cpuBoundSlot()
{
    static double seconds = 0;
    return seconds;
}

double cpuBoundFromEnvironment()
{
    static const double seconds = [] {
        bool ok = false;
        const double given = qEnvironmentVariable("TARROWIN_PDF_CPU_SECONDS").toDouble(&ok);
        return ok && std::isfinite(given) && given > 0 ? given : PdfPageRenderer::boundSeconds;
    }();
    return seconds;
}

// Exit statuses of the helper (see its source).
constexpr int exitUnreadable = 1;
constexpr int exitNeedsPassword = 3;

// The address space a render may take: far above what a page of the sizes
// asked for needs, well below what would squeeze the desktop.
constexpr rlim_t childAddressSpace = rlim_t(2) << 30;
constexpr int maximumPages = 1 << 20;

bool usable(QSizeF size)
{
    return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height());
}

// The next line of `output` from `at` (without its '\n'); moves `at` past it.
std::optional<QByteArray> nextLine(const QByteArray &output, qsizetype &at)
{
    const qsizetype end = output.indexOf('\n', at);
    if (end < 0 || end - at > 256)
        return std::nullopt;
    QByteArray line = output.mid(at, end - at);
    at = end + 1;
    return line;
}

// "WORD A B" with two numbers.
std::optional<QSizeF> pair(const std::optional<QByteArray> &line, const char *word)
{
    if (!line)
        return std::nullopt;
    const QList<QByteArray> parts = line->split(' ');
    if (parts.size() != 3 || parts[0] != word)
        return std::nullopt;
    bool okW = false;
    bool okH = false;
    const QSizeF size(parts[1].toDouble(&okW), parts[2].toDouble(&okH));
    if (!okW || !okH)
        return std::nullopt;
    return size;
}
} // namespace

struct PdfPageRenderer::Job {
    QProcess *process = nullptr;
    QSize box;
    Done done;
    double cpuBound = 0;
    TaskSlot check; // the next reading of its processor time
    QByteArray output;
    qint64 outputLimit = 0;
    QMetaObject::Connection contextGone;
};

PdfPageRenderer::PdfPageRenderer(QObject *parent) : QObject(parent)
{
    // Quitting never waits for a page: every render ends with the event loop.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            m_quitting = true; // nothing new starts from the renders' answers
            killAll();
        });
}

PdfPageRenderer &PdfPageRenderer::shared()
{
    QPointer<PdfPageRenderer> &instance = instanceSlot();
    if (!instance)
        instance = new PdfPageRenderer(QCoreApplication::instance());
    return *instance;
}

double PdfPageRenderer::cpuBound()
{
    return cpuBoundSlot() > 0 ? cpuBoundSlot() : cpuBoundFromEnvironment();
}

void PdfPageRenderer::setCpuBound(double seconds)
{
    cpuBoundSlot() = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void PdfPageRenderer::setProgram(const QString &program)
{
    programSlot() = program;
}

QString PdfPageRenderer::program()
{
    if (!programSlot().isEmpty())
        return programSlot();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarrowin-pdf-render"));
}

QList<qint64> PdfPageRenderer::runningProcessIds() const
{
    QList<qint64> ids;
    for (const std::shared_ptr<Job> &job : m_jobs)
        if (job->process->processId() > 0)
            ids << job->process->processId();
    return ids;
}

quint64 PdfPageRenderer::render(const Request &request, QObject *context, Done done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const quint64 id = m_nextId++;
    if (m_quitting || request.box.width() < 1 || request.box.height() < 1 || request.box.width() > 16384
        || request.box.height() > 16384 || request.page < 0 || request.nativePath.isEmpty()
        || request.nativePath.contains('\0')) {
        QMetaObject::invokeMethod(
            this, [done, quitting = m_quitting] { done(std::nullopt, quitting ? Failure::interrupted : Failure::unreadable); },
            Qt::QueuedConnection);
        return id;
    }

    auto job = std::make_shared<Job>();
    job->box = request.box;
    job->done = std::move(done);
    job->cpuBound = cpuBound();
    job->outputLimit = qint64(request.box.width()) * request.box.height() * 4 + 4096
                       + (request.withPageSizes ? qint64(maximumPages) * 48 : 0);
    job->process = new QProcess(this);
    QProcess *process = job->process;
    process->setProgram(program());
    QStringList arguments{QString::number(request.page), QString::number(request.box.width()),
                          QString::number(request.box.height())};
    if (request.withPageSizes)
        arguments << QStringLiteral("--sizes");
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    const bool niced = request.priority == Priority::background;
    // The kernel's own bound, a little above ours: it holds should the main
    // thread be too busy to read the process's time (SIGXCPU, then SIGKILL).
    const rlim_t cpuSeconds = rlim_t(std::ceil(job->cpuBound)) + 1;
    ChildProcess::prepare(*process, [parent, niced, cpuSeconds] {
        // Async-signal-safe only: between fork and exec. Nothing here
        // touches the file: the start waits for the exec, and a slow or
        // hung disk must hold only the child, once it runs on its own.
        // Dies with us (the main thread forked it and lives as long as we do).
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const rlimit cpu{cpuSeconds, cpuSeconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(__SANITIZE_ADDRESS__)
        // (Not in an AddressSanitizer build: its shadow memory alone is
        // terabytes of address space, and the renderer could not start.)
        const rlimit space{childAddressSpace, childAddressSpace};
        ::setrlimit(RLIMIT_AS, &space);
#endif
        // A picture nobody waits for leaves the processor to the desktop
        // first; the page the user waits for runs as the application does.
        if (niced) {
            [[maybe_unused]] const int niceness = ::nice(10);
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, id] {
        const auto found = m_jobs.constFind(id);
        if (found == m_jobs.cend())
            return;
        Job &j = *found.value();
        j.output += j.process->readAllStandardOutput();
        if (j.output.size() > j.outputLimit)
            finish(id, Failure::unreadable);
    });
    connect(process, &QProcess::finished, this, [this, id](int code, QProcess::ExitStatus status) {
        finished(id, code, status != QProcess::NormalExit);
    });
    connect(process, &QProcess::errorOccurred, this, [this, id](QProcess::ProcessError error) {
        // Queued: a start that fails may say so inside start().
        if (error == QProcess::FailedToStart)
            QMetaObject::invokeMethod(this, [this, id] { finish(id, Failure::interrupted); }, Qt::QueuedConnection);
    });
    if (context)
        job->contextGone = connect(context, &QObject::destroyed, this, [this, id] { cancel(id); });
    m_jobs.insert(id, job);
    job->check.set(Scheduler::instance().after(checkSeconds, process, [this, id] { checkWork(id); }));
    process->start(QIODevice::ReadWrite);
    // The file by the bytes of its path (a name need not be UTF-8): the
    // helper opens and reads it itself.
    process->write(request.nativePath);
    process->closeWriteChannel();
    emit runningCountChanged(runningCount());
    return id;
}

std::optional<double> PdfPageRenderer::processorSeconds(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // procfs, not a user's file: answered from the kernel's own records.
    const QByteArray name = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char buffer[1024];
    const ssize_t size = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (size <= 0)
        return std::nullopt;
    const QByteArray line(buffer, size);
    // The name may hold spaces and parentheses: the fields follow the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // utime and stime: the 14th and 15th fields, the first after the name
    // being the 3rd.
    if (fields.size() < 13)
        return std::nullopt;
    bool okUser = false;
    bool okSystem = false;
    const qint64 ticks = fields[11].toLongLong(&okUser) + fields[12].toLongLong(&okSystem);
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!okUser || !okSystem || ticksPerSecond <= 0)
        return std::nullopt;
    return double(ticks) / double(ticksPerSecond);
}

void PdfPageRenderer::checkWork(quint64 id)
{
    const auto found = m_jobs.constFind(id);
    if (found == m_jobs.cend())
        return;
    Job &job = *found.value();
    const std::optional<double> used = processorSeconds(job.process->processId());
    if (used && *used >= job.cpuBound) {
        finish(id, Failure::tooMuchWork);
        return;
    }
    job.check.set(Scheduler::instance().after(checkSeconds, job.process, [this, id] { checkWork(id); }));
}

namespace {
// Ends a helper's process without waiting for it: SIGKILL now, the object
// goes once the process has ended.
void endProcess(QProcess *process)
{
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}
} // namespace

void PdfPageRenderer::finished(quint64 id, int code, bool crashed)
{
    if (!crashed && code == 0)
        finish(id, Failure::none);
    else if (crashed && code == SIGXCPU) // the kernel's bound on its time
        finish(id, Failure::tooMuchWork);
    else if (crashed)
        finish(id, Failure::interrupted);
    else if (code == exitNeedsPassword)
        finish(id, Failure::needsPassword);
    else
        finish(id, Failure::unreadable);
}

void PdfPageRenderer::finish(quint64 id, Failure failure)
{
    const std::shared_ptr<Job> job = m_jobs.take(id);
    if (!job)
        return;
    job->check.cancel();
    QObject::disconnect(job->contextGone);
    std::optional<Result> result;
    if (failure == Failure::none) {
        job->output += job->process->readAllStandardOutput();
        result = parse(job->output, job->box);
        if (!result)
            failure = Failure::unreadable;
    }
    endProcess(job->process);
    emit runningCountChanged(runningCount());
    job->done(std::move(result), failure);
}

void PdfPageRenderer::cancel(quint64 id)
{
    const std::shared_ptr<Job> job = m_jobs.take(id);
    if (!job)
        return;
    job->check.cancel();
    QObject::disconnect(job->contextGone);
    endProcess(job->process);
    emit runningCountChanged(runningCount());
}

int PdfPageRenderer::processesLeft()
{
    const PdfPageRenderer *renderer = instanceSlot();
    if (!renderer)
        return 0;
    int left = 0;
    for (const QProcess *process : renderer->findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
        left += process->state() != QProcess::NotRunning ? 1 : 0;
    return left;
}

void PdfPageRenderer::killAll()
{
    const QList<quint64> ids = m_jobs.keys();
    for (const quint64 id : ids)
        finish(id, Failure::interrupted);
}

std::optional<PdfPageRenderer::Result> PdfPageRenderer::renderAndWait(const Request &request,
                                                                       const std::function<bool()> &stop,
                                                                       bool *gaveUp)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return std::nullopt;
    if (QThread::currentThread() == app->thread()) {
        qWarning("PdfPageRenderer: a render is never waited for on the main thread");
        return std::nullopt;
    }
    struct Handoff {
        QMutex mutex;
        QWaitCondition done;
        bool finished = false;
        bool abandoned = false;
        bool gaveUp = false;
        quint64 id = 0;
        std::optional<Result> result;
    };
    auto handoff = std::make_shared<Handoff>();
    QMetaObject::invokeMethod(app, [handoff, request] {
        {
            QMutexLocker lock(&handoff->mutex);
            if (handoff->abandoned)
                return;
        }
        const quint64 id = shared().render(request, nullptr, [handoff](std::optional<Result> result, Failure failure) {
            QMutexLocker lock(&handoff->mutex);
            handoff->result = std::move(result);
            handoff->gaveUp = failure == Failure::tooMuchWork;
            handoff->finished = true;
            handoff->done.wakeAll();
        });
        QMutexLocker lock(&handoff->mutex);
        handoff->id = id;
        if (handoff->abandoned)
            shared().cancel(id);
    }, Qt::QueuedConnection);
    QMutexLocker lock(&handoff->mutex);
    while (!handoff->finished) {
        if (stop() || QCoreApplication::closingDown()) {
            handoff->abandoned = true;
            const quint64 id = handoff->id;
            if (id != 0)
                QMetaObject::invokeMethod(app, [id] {
                    if (PdfPageRenderer *renderer = instanceSlot())
                        renderer->cancel(id);
                }, Qt::QueuedConnection);
            return std::nullopt;
        }
        handoff->done.wait(&handoff->mutex, 50);
    }
    if (gaveUp)
        *gaveUp = handoff->gaveUp;
    return std::move(handoff->result);
}

std::optional<PdfPageRenderer::Result> PdfPageRenderer::parse(const QByteArray &output, QSize box)
{
    qsizetype at = 0;
    if (nextLine(output, at) != QByteArray("tarrowin-pdf 1"))
        return std::nullopt;
    Result result;
    const std::optional<QByteArray> pages = nextLine(output, at);
    if (!pages || !pages->startsWith("pages "))
        return std::nullopt;
    bool ok = false;
    result.pageCount = pages->mid(6).toInt(&ok);
    if (!ok || result.pageCount < 1 || result.pageCount > maximumPages)
        return std::nullopt;
    std::optional<QByteArray> line = nextLine(output, at);
    if (line && line->startsWith("size ")) {
        for (int i = 0; i < result.pageCount; ++i) {
            const std::optional<QSizeF> size = pair(line, "size");
            if (!size || !usable(*size))
                return std::nullopt;
            result.pageSizes << *size;
            line = nextLine(output, at);
        }
    }
    const std::optional<QSizeF> page = pair(line, "page");
    const std::optional<QSizeF> image = pair(nextLine(output, at), "image");
    if (!page || !usable(*page) || !image)
        return std::nullopt;
    result.pagePoints = *page;
    const int width = int(image->width());
    const int height = int(image->height());
    if (width < 1 || height < 1 || width > box.width() || height > box.height()
        || output.size() - at != qsizetype(width) * height * 4)
        return std::nullopt;
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return std::nullopt;
    const char *data = output.constData() + at;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.scanLine(y), data + qsizetype(y) * width * 4, size_t(width) * 4);
    result.image = std::move(pixels);
    return result;
}
