/*
 * Builds display texts for the running system from QSysInfo and from os-release fields. For the
 * short text, a file's content goes through parseOsRelease() and then shortVersionText(); the
 * first non-empty result wins, and the full text is the last resort.
 */
#include "platform/SystemInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

QString SystemInfo::operatingSystemVersionText()
{
    const QString pretty = QSysInfo::prettyProductName();
    if (!pretty.isEmpty())
        return pretty;
    return QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

QString SystemInfo::architectureText()
{
    return QSysInfo::currentCpuArchitecture();
}

namespace {

// One shell-style value: quotes removed, backslash escapes resolved.
QString unquotedValue(const QString &raw)
{
    QString value = raw.trimmed();
    // The size check keeps a lone quote character from counting as both opening and closing quote.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        const QChar quote = value.front();
        value = value.mid(1, value.size() - 2);
        // Backslashes are literal inside single quotes, so this returns before the escape loop.
        if (quote == u'\'')
            return value;
    }
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // The escaped character is taken as it stands, so \n gives n, not a line break; a trailing
        // backslash is kept.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            out += value[++i];
            continue;
        }
        out += value[i];
    }
    return out;
}

} // namespace

QHash<QString, QString> SystemInfo::parseOsRelease(const QString &text)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QHash<QString, QString> fields;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no '=' (-1) and with an empty key (0).
        if (equals <= 0)
            continue;
        const QString key = line.left(equals);
        if (!keyPattern.match(key).hasMatch())
            continue;
        // Splitting at the first '=' lets a value contain more of them; a repeated key keeps its
        // last value.
        fields.insert(key, unquotedValue(line.mid(equals + 1)));
    }
    return fields;
}

QString SystemInfo::shortVersionText(const QHash<QString, QString> &osRelease)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+){0,2}$"));
    const QString name = osRelease.value(QStringLiteral("NAME")).trimmed();
    const QString versionId = osRelease.value(QStringLiteral("VERSION_ID")).trimmed();
    if (!name.isEmpty() && dotted.match(versionId).hasMatch()) {
        QStringList parts = versionId.split(u'.');
        // Only a third part is dropped: "12.4.0" becomes "12.4", while "12.0" stays.
        if (parts.size() == 3 && parts[2].toULongLong() == 0)
            parts.removeLast();
        return name + QLatin1Char(' ') + parts.join(u'.');
    }
    const QString pretty = osRelease.value(QStringLiteral("PRETTY_NAME")).trimmed();
    if (!pretty.isEmpty())
        return pretty;
    return name;
}

QString SystemInfo::shortOperatingSystemVersionText()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reads at most 64 KiB; a file that opens but yields no text still lets the next path be
        // tried.
        const QString text = shortVersionText(parseOsRelease(QString::fromUtf8(file.read(64 * 1024))));
        if (!text.isEmpty())
            return text;
    }
    return operatingSystemVersionText();
}
