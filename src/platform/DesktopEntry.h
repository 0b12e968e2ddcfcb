#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// One freedesktop desktop entry file (a ".desktop" file),
// reduced to the keys an application launcher needs. Values are unescaped;
// localised keys keep their locale suffix ("Name[zh_CN]").
struct DesktopEntry {
    // Where the file was found (not resolved) and the same with links
    // followed.
    QString path;
    QString resolvedPath;
    // The desktop-file ID without ".desktop": the path below its
    // applications folder with "/" turned into "-" ("kde4/foo.desktop" →
    // "kde4-foo").
    QString id;

    QString type;
    QString name;
    QHash<QString, QString> localizedNames; // locale ("zh_CN") → name
    QString exec;
    QString tryExec;
    QString icon;
    QString workingDirectory; // Path=
    QString startupWMClass;
    bool noDisplay = false;
    bool hidden = false;
    bool terminal = false;
    bool dbusActivatable = false;
    QStringList onlyShowIn;
    QStringList notShowIn;
    QStringList categories;

    // The name for the first of `languages` (locale names such as "zh_CN",
    // "zh", "en_US") that has one, else `name`.
    QString localizedName(const QStringList &localeCandidates) const;
};

namespace DesktopEntryFile {
// Reads the "[Desktop Entry]" group of a file's bytes. Nothing when the
// group is missing or the bytes are not a desktop entry at all.
std::optional<DesktopEntry> parse(const QByteArray &bytes);

// A string value's escapes (\s \n \t \r \\) resolved.
QString unescapeString(const QString &value);
// A list value split at unescaped ";" (a trailing ";" ends the list) with
// its escapes resolved; empty pieces are dropped.
QStringList splitList(const QString &value);

// The Exec key split into arguments by the desktop-entry quoting rules
// (the string escapes already resolved). Nothing when a quote is left
// open. Reserved characters outside quotes are taken literally: arguments
// never pass through a shell.
std::optional<QStringList> splitExec(const QString &exec);
// Field codes replaced: %f %F %u %U (and the deprecated %d %D %n %N %v %m)
// removed, %i → "--icon" and the icon (nothing without one), %c → the
// name, %k → the file's location, %% → "%". An argument that held only a
// removed code disappears.
QStringList expandFieldCodes(const QStringList &arguments, const QString &icon, const QString &name,
                             const QString &location);
// A file an application is asked to open: its local path (for %f and %F)
// and its URL (for %u and %U).
struct OpenedFile {
    QString path;
    QString url;
};
// The same, handing `file` over: %f and %F become its path, %u and %U its
// URL (a whole argument or within one). An Exec line with none of these
// codes gets the path as its last argument.
QStringList expandFieldCodes(const QStringList &arguments, const QString &icon, const QString &name,
                             const QString &location, const OpenedFile &file);

// Locale names to try for a language tag as the environment or Qt gives it
// ("zh-Hans-CN", "zh_TW.UTF-8", "de_DE@euro", "en"): the most specific
// first, the bare language last. Chinese scripts map to regions: Hans → CN,
// Hant → TW, a Hong Kong tag → HK.
QStringList localeCandidates(const QString &languageTag);
// The candidates of every preferred language in order ($LANGUAGE, else the
// system's UI languages), each text once.
QStringList preferredLocaleCandidates();
} // namespace DesktopEntryFile
