/*
 * Turns the bytes of a desktop entry into a DesktopEntry, and its Exec text into an argument list
 * ready to start. Parsing undoes the string escapes, splitExec() then undoes the quoting, and
 * expandFieldCodes() replaces the percent codes last, so text put in by a code is never split or
 * unquoted again. Separately, locale tags become an ordered list of candidates, from which
 * localizedName() takes the first usable translation. The functions share no state and report
 * unusable input through an empty optional or list.
 */
#include "platform/DesktopEntry.h"

#include <QLocale>
#include <QSet>

namespace {
// Works in one pass from left to right, so an escaped backslash followed by "s" yields a backslash
// and "s", not a space. An unknown escape keeps its backslash, and so does a lone one at the end.
QString unescape(const QString &value, bool keepSemicolonEscape)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        case '\\': out += u'\\'; break;
        case ';':
            if (keepSemicolonEscape)
                out += QStringLiteral("\\;");
            else
                out += u';';
            break;
        default:
            out += u'\\';
            out += n;
        }
    }
    return out;
}

bool parseBool(const QString &value)
{
    // Exactly "true" counts; "True", "1" or an empty value read as false.
    return value.trimmed() == QLatin1String("true");
}

// "Name[zh_CN]" → ("Name", "zh_CN"); "Name" → ("Name", "").
std::pair<QString, QString> splitKey(const QString &key)
{
    const qsizetype open = key.indexOf(u'[');
    if (open < 0 || !key.endsWith(u']'))
        return {key, QString()};
    // For "Name[zh_CN]" the size is 11 and the bracket is at 4, so mid(5, 5) takes "zh_CN" without
    // the brackets.
    return {key.left(open), key.mid(open + 1, key.size() - open - 2)};
}
} // namespace

QString DesktopEntry::localizedName(const QStringList &localeCandidates) const
{
    for (const QString &locale : localeCandidates) {
        const auto it = localizedNames.constFind(locale);
        // A blank translation is passed over, so a less specific locale or the plain name still
        // gets its chance.
        if (it != localizedNames.constEnd() && !it->trimmed().isEmpty())
            return *it;
    }
    return name;
}

namespace DesktopEntryFile {

QString unescapeString(const QString &value)
{
    return unescape(value, false);
}

QStringList splitList(const QString &value)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            // The escape is copied whole and decoded only once the item is complete; decoding it
            // here would let an escaped semicolon split the item. "a\;b;c;" gives "a;b" and "c",
            // and empty items are dropped.
            current += c;
            current += value.at(++i);
            continue;
        }
        if (c == u';') {
            if (!current.isEmpty())
                out << unescape(current, false);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        out << unescape(current, false);
    return out;
}

// Reads the first "Desktop Entry" group and gives nothing only when there is none; a group without
// a name or command still returns an entry, so callers must check the fields. A repeated key
// overwrites the earlier value.
std::optional<DesktopEntry> parse(const QByteArray &bytes)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its closing bracket is skipped like any bad line and does not end
            // the current group.
            if (!line.endsWith(u']'))
                continue;
            const QString group = line.mid(1, line.size() - 2);
            if (inGroup)
                break; // the entry's own group ended
            inGroup = group == QLatin1String("Desktop Entry");
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const auto [base, locale] = splitKey(key);
        // Localized keys stop here whatever their base, so "Icon[de]" cannot overwrite the plain
        // icon.
        if (!locale.isEmpty()) {
            if (base == QLatin1String("Name"))
                entry.localizedNames.insert(locale, unescapeString(value));
            continue;
        }
        // Exec passes two levels of escaping: this one, then the quoting in splitExec(). Four
        // backslashes inside quotes in the file become two here and one in the final argument.
        if (base == QLatin1String("Type"))
            entry.type = unescapeString(value);
        else if (base == QLatin1String("Name"))
            entry.name = unescapeString(value);
        else if (base == QLatin1String("Exec"))
            entry.exec = unescapeString(value);
        else if (base == QLatin1String("TryExec"))
            entry.tryExec = unescapeString(value);
        else if (base == QLatin1String("Icon"))
            entry.icon = unescapeString(value);
        else if (base == QLatin1String("Path"))
            entry.workingDirectory = unescapeString(value);
        else if (base == QLatin1String("StartupWMClass"))
            entry.startupWMClass = unescapeString(value);
        else if (base == QLatin1String("NoDisplay"))
            entry.noDisplay = parseBool(value);
        else if (base == QLatin1String("Hidden"))
            entry.hidden = parseBool(value);
        else if (base == QLatin1String("Terminal"))
            entry.terminal = parseBool(value);
        else if (base == QLatin1String("DBusActivatable"))
            entry.dbusActivatable = parseBool(value);
        else if (base == QLatin1String("OnlyShowIn"))
            entry.onlyShowIn = splitList(value);
        else if (base == QLatin1String("NotShowIn"))
            entry.notShowIn = splitList(value);
        else if (base == QLatin1String("Categories"))
            entry.categories = splitList(value);
    }
    if (!sawGroup)
        return std::nullopt;
    return entry;
}

// Splits at unquoted blanks and gives nothing when a quote is left open. Empty input gives an
// empty list, which is not the same answer.
std::optional<QStringList> splitExec(const QString &exec)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == u'\\' && i + 1 < exec.size()) {
                const QChar n = exec.at(i + 1);
                // Inside quotes a backslash escapes just these four characters; before any other
                // it stays as text.
                if (n == u'"' || n == u'`' || n == u'$' || n == u'\\') {
                    current += n;
                    ++i;
                    continue;
                }
            }
            if (c == u'"') {
                inQuotes = false;
                continue;
            }
            current += c;
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
            // Noted at the opening quote, so a bare pair of quotes still yields an empty argument.
            // Quoted text joins what touches it: a"b c"d is the single argument "ab cd".
            hasArgument = true;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (hasArgument)
                args << current;
            current.clear();
            hasArgument = false;
            continue;
        }
        current += c;
        hasArgument = true;
    }
    if (inQuotes)
        return std::nullopt;
    if (hasArgument)
        args << current;
    return args;
}

namespace {
// Expands each argument on its own, so a name or path with spaces stays one argument. A null file
// means nothing is being opened, and the file codes then vanish.
QStringList expand(const QStringList &arguments, const QString &icon, const QString &name, const QString &location,
                   const OpenedFile *file)
{
    QStringList out;
    bool handedFile = false;
    for (const QString &arg : arguments) {
        // Standing alone, this code becomes two arguments, or none without an icon; inside a
        // longer argument it is replaced in place below.
        if (arg == QLatin1String("%i")) {
            if (!icon.isEmpty())
                out << QStringLiteral("--icon") << icon;
            continue;
        }
        QString expanded;
        bool removedCode = false;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            const QChar c = arg.at(i);
            if (c != u'%' || i + 1 >= arg.size()) {
                expanded += c;
                continue;
            }
            const QChar code = arg.at(++i);
            switch (code.unicode()) {
            case '%': expanded += u'%'; break;
            case 'c': expanded += name; break;
            case 'k': expanded += location; break;
            case 'i':
                if (!icon.isEmpty())
                    expanded += icon;
                break;
            case 'f':
            case 'F':
            case 'u':
            case 'U':
                // One file: the first of these codes takes it.
                if (file && !handedFile) {
                    expanded += code == u'f' || code == u'F' ? file->path : file->url;
                    handedFile = true;
                } else {
                    removedCode = true;
                }
                break;
            default: removedCode = true; break; // the deprecated ones
            }
        }
        // Drops an argument that a removed code left empty, such as a lone "%f" without a file.
        // One that was empty from the start is kept, and "--open=%f" stays as "--open=".
        if (expanded.isEmpty() && removedCode)
            continue;
        out << expanded;
    }
    // A command without a file code still gets the file, as its last argument; an empty command
    // stays empty.
    if (file && !handedFile && !out.isEmpty())
        out << file->path;
    return out;
}
} // namespace

QStringList expandFieldCodes(const QStringList &arguments, const QString &icon, const QString &name,
                             const QString &location)
{
    return expand(arguments, icon, name, location, nullptr);
}

QStringList expandFieldCodes(const QStringList &arguments, const QString &icon, const QString &name,
                             const QString &location, const OpenedFile &file)
{
    return expand(arguments, icon, name, location, &file);
}

// Lists the names to look up, most specific first: "de_DE.UTF-8@euro" gives "de_DE@euro", "de_DE",
// "de@euro", "de". The encoding is dropped, and "C", "POSIX" or an empty tag gives an empty list,
// which leads localizedName() to the plain name.
QStringList localeCandidates(const QString &languageTag)
{
    QString tag = languageTag.trimmed();
    const qsizetype dot = tag.indexOf(u'.');
    QString modifier;
    if (dot >= 0) {
        // The modifier is saved before the cut at the dot, which would remove it along with the
        // encoding.
        const qsizetype at = tag.indexOf(u'@', dot);
        if (at >= 0)
            modifier = tag.mid(at + 1);
        tag = tag.left(dot);
    }
    const qsizetype at = tag.indexOf(u'@');
    if (at >= 0) {
        modifier = tag.mid(at + 1);
        tag = tag.left(at);
    }
    if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
        return {};
    const QStringList parts = QString(tag).replace(u'-', u'_').split(u'_', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString lang = parts.first();
    QString country;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &p = parts.at(i);
        // Accepts two-letter regions and three-character ones starting with a digit ("es-419"
        // gives "es_419"); a script such as "Hant" is too long and is ignored here.
        if (p.size() == 2 || (p.size() == 3 && p.at(0).isDigit()))
            country = p.toUpper();
    }
    if (lang == QLatin1String("zh")) {
        // Chinese is sorted by script as well as region: "zh-Hant" gives TW, "zh-Hant-HK" gives
        // HK, plain "zh" and "zh-Hans-SG" give CN, while "zh_SG" keeps SG.
        const bool hk = tag.contains(QLatin1String("HK"));
        const bool traditional = tag.contains(QLatin1String("TW")) || tag.contains(QLatin1String("Hant"));
        if (hk)
            country = QStringLiteral("HK");
        else if (traditional)
            country = QStringLiteral("TW");
        else if (country.isEmpty() || tag.contains(QLatin1String("Hans")))
            country = QStringLiteral("CN");
    }
    QStringList out;
    if (!country.isEmpty() && !modifier.isEmpty())
        out << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty())
        out << lang + u'_' + country;
    if (!modifier.isEmpty())
        out << lang + u'@' + modifier;
    out << lang;
    return out;
}

QStringList preferredLocaleCandidates()
{
    QStringList tags;
    // When set, this list replaces the system's languages altogether instead of being put before
    // them.
    const QString language = qEnvironmentVariable("LANGUAGE");
    if (!language.isEmpty())
        tags = language.split(u':', Qt::SkipEmptyParts);
    else
        tags = QLocale::system().uiLanguages();
    QStringList out;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        for (const QString &candidate : localeCandidates(tag)) {
            // The first occurrence keeps its place: "de_AT:de_DE" gives "de_AT", "de", "de_DE", so
            // the general "de" is tried before the second tag's region.
            if (!seen.contains(candidate)) {
                seen.insert(candidate);
                out << candidate;
            }
        }
    }
    return out;
}

} // namespace DesktopEntryFile
