#pragma once

#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <csignal>
#include <string>

#include <sys/resource.h>

// While it lives, the file system refuses this process's writes as a full
// disk does: every write that would take a file past `bytes` fails (EFBIG
// from the file-size limit, RLIMIT_FSIZE, on every thread of the process;
// a write that reaches the limit part-way is cut short first). SIGXFSZ is
// ignored meanwhile, so the write answers the error instead of the signal
// ending the process. Needs no privileges: lowering the limit, and raising
// it back, is open to every process.
class RefusedWrites {
public:
    explicit RefusedWrites(rlim_t bytes = 0)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_signalSaved = ::sigaction(SIGXFSZ, &ignore, &m_oldSignal) == 0;
        if (::getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0)
            return;
        const rlimit limit{bytes, m_oldLimit.rlim_max};
        m_active = m_signalSaved && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~RefusedWrites()
    {
        if (m_active)
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (m_signalSaved)
            ::sigaction(SIGXFSZ, &m_oldSignal, nullptr);
    }
    RefusedWrites(const RefusedWrites &) = delete;
    RefusedWrites &operator=(const RefusedWrites &) = delete;

    // False when the limit could not be set (the test then skips).
    bool active() const { return m_active; }

private:
    rlimit m_oldLimit{};
    struct sigaction m_oldSignal {};
    bool m_signalSaved = false;
    bool m_active = false;
};

// What a refused write must leave as it was: every file of a folder (hidden
// ones included) with its bytes.
class FolderFiles {
public:
    explicit FolderFiles(const QString &folder)
    {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(dir.filePath(name));
            m_files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
        }
    }

    // The files new, gone or changed since `before`, each with what
    // happened to it; empty when none.
    std::string changesSince(const FolderFiles &before) const
    {
        QStringList changes;
        for (auto it = before.m_files.begin(); it != before.m_files.end(); ++it) {
            if (!m_files.contains(it.key()))
                changes << it.key() + QStringLiteral(" gone");
            else if (m_files.value(it.key()) != it.value())
                changes << it.key()
                               + QStringLiteral(" now %1 bytes, was %2")
                                     .arg(m_files.value(it.key()).size())
                                     .arg(it.value().size());
        }
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            if (!before.m_files.contains(it.key()))
                changes << it.key() + QStringLiteral(" new, %1 bytes").arg(it.value().size());
        return changes.join(QStringLiteral("; ")).toStdString();
    }

private:
    QMap<QString, QByteArray> m_files;
};
