// The desktop URL opener against stub launchers placed first on PATH.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/linux/XdgUrlOpener.h"
#include "support/TestSupport.h"

namespace {

// PATH and the working folder replaced for the life of the object.
class StubLaunchers {
public:
    // Members are initialised in the order they are declared: the folder, then the old PATH and
    // working folder, both saved before the body replaces them.
    StubLaunchers() : m_previousPath(qgetenv("PATH")), m_previousDir(QDir::currentPath())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        // PATH is replaced, not extended, so a launcher installed on the machine can't be found in
        // place of a stub.
        qputenv("PATH", bin().toLocal8Bit());
        QDir::setCurrent(m_dir.path());
    }
    // This body runs before m_dir is destroyed, so the process has left the folder when
    // QTemporaryDir removes it.
    ~StubLaunchers()
    {
        qputenv("PATH", m_previousPath);
        QDir::setCurrent(m_previousDir);
    }

    QString bin() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString root() const { return m_dir.path(); }
    QString recordPath(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name + QStringLiteral(".args"); }

    // A launcher that writes its argument count, each argument on a line of
    // its own and "END" (shell built-ins only: PATH holds nothing else).
    void install(const QString &name) const
    {
        const QString path = bin() + QLatin1Char('/') + name;
        TestSupport::writeFile(path, "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
                                     "printf 'END\\n'; } > '"
                                         + recordPath(name).toUtf8() + "'\n");
        // Without the execute permission the stub could not be started as a program.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The recorded lines (without "END"), once the launcher has finished.
    QStringList waitForArguments(const QString &name) const
    {
        QStringList lines;
        // At most 250 turns of 20 ms, about five seconds; after that the empty list makes the
        // caller's comparison fail.
        for (int i = 0; i < 250; ++i) {
            // The final newline leaves an empty last element, so "END" is second from last:
            // "1\nurl\nEND\n" splits into four parts and the first two are returned. A
            // half-written record has no "END" there yet and is read again.
            lines = QString::fromUtf8(TestSupport::readFile(recordPath(name))).split(QLatin1Char('\n'));
            if (lines.size() >= 2 && lines[lines.size() - 2] == QLatin1String("END"))
                return lines.mid(0, lines.size() - 2);
            QTest::qWait(20);
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousPath;
    QString m_previousDir;
};

} // namespace

TEST(UrlOpenerTest, XdgOpenGetsTheUrlAsItsOnlyArgument)
{
    StubLaunchers stubs;
    stubs.install(QStringLiteral("xdg-open"));
    stubs.install(QStringLiteral("gio"));
    // The percent escapes must reach the launcher as they are: decoded, %24%28 would be "$(" and
    // %0D%0A a line break.
    const QString mail = QStringLiteral("mailto:support@tarrowin.app?subject=a%20b&body=%24%28touch%20x%29%0D%0Ay");
    const QString shellish = QStringLiteral("https://example.com/$(touch%20x);touch%20y?a=1&b=$(touch%20y)");
    XdgUrlOpener opener;
    for (const QString &text : {mail, shellish}) {
        // A record left from the first URL already ends in "END" and would be taken for the second
        // one's.
        QFile::remove(stubs.recordPath(QStringLiteral("xdg-open")));
        ASSERT_EQ(opener.open(QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode)), UrlOpener::Result::started);
        EXPECT_EQ(stubs.waitForArguments(QStringLiteral("xdg-open")), (QStringList{QStringLiteral("1"), text}));
    }
    EXPECT_FALSE(QFile::exists(stubs.root() + QStringLiteral("/x")));
    EXPECT_FALSE(QFile::exists(stubs.root() + QStringLiteral("/y")));
    // With both launchers present xdg-open is preferred, and gio is not run as well.
    EXPECT_FALSE(QFile::exists(stubs.recordPath(QStringLiteral("gio"))));
}

TEST(UrlOpenerTest, GioOpensWhenXdgUtilsIsMissing)
{
    StubLaunchers stubs;
    stubs.install(QStringLiteral("gio"));
    XdgUrlOpener opener;
    const QString url = QStringLiteral("https://www.qt.io/licensing/");
    ASSERT_EQ(opener.open(QUrl(url)), UrlOpener::Result::started);
    // gio takes a subcommand before the URL, hence two arguments.
    EXPECT_EQ(stubs.waitForArguments(QStringLiteral("gio")),
              (QStringList{QStringLiteral("2"), QStringLiteral("open"), url}));
}

TEST(UrlOpenerTest, NoLauncherAndNoUrlFailAtOnce)
{
    StubLaunchers stubs;
    XdgUrlOpener opener;
    EXPECT_EQ(opener.open(QUrl(QStringLiteral("https://example.com/"))), UrlOpener::Result::noLauncher);
    // With a launcher in place, the next result can only come from the empty URL.
    stubs.install(QStringLiteral("xdg-open"));
    EXPECT_EQ(opener.open(QUrl()), UrlOpener::Result::failed);
    EXPECT_FALSE(QFile::exists(stubs.recordPath(QStringLiteral("xdg-open"))));
}
