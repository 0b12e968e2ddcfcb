#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Desktop entries a test writes into the user's applications folder
// ($XDG_DATA_HOME/applications); removed when the object goes.
class WrittenDesktopEntries {
public:
    WrittenDesktopEntries() = default;
    WrittenDesktopEntries(const WrittenDesktopEntries &) = delete;
    WrittenDesktopEntries &operator=(const WrittenDesktopEntries &) = delete;
    ~WrittenDesktopEntries()
    {
        for (const QString &path : m_paths)
            QFile::remove(path);
    }

    void write(const QString &fileName, const QByteArray &body)
    {
        const QString folder = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
        QDir().mkpath(folder);
        QFile entry(folder + u'/' + fileName);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(body);
        m_paths.append(entry.fileName());
    }

    // The last one written, no longer removed by this object.
    QString takeLast() { return m_paths.takeLast(); }

private:
    QStringList m_paths;
};
