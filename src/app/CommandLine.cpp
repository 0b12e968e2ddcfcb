/*
 * Sorts the program's arguments into one action, with gathered URLs or an error text, and builds
 * the usage text. The parser walks the list once from left to right and returns at the first help,
 * version or faulty argument, so URLs collected before it are dropped. Qt's own options are looked
 * up in a fixed table merely to step over them and their values.
 */
#include "app/CommandLine.h"

#include <array>

namespace {

struct QtOption {
    const char *name;
    bool takesValue;
};

// The options QGuiApplication and QApplication read themselves.
constexpr std::array<QtOption, 18> qtOptions{{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"display", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
}};

// The result points into the static table, so it stays valid; nullptr means no such option.
// "-style" and "--style" both reduce to "style", which must then match a row exactly, case
// included.
const QtOption *qtOption(const QString &argument)
{
    // Qt accepts its options with one dash or two.
    const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    for (const QtOption &option : qtOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            return {Action::help, {}, {}};
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
            return {Action::version, {}, {}};
        if (argument.startsWith(QLatin1String("tarrowin://"), Qt::CaseInsensitive)) {
            result.urls.append(argument);
            continue;
        }
        // A lone "-" is one character long and is refused here too. Whatever gets past this line
        // starts with a dash, as qtOption() expects.
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            return {Action::error, {},
                    QStringLiteral("'%1' is neither an option nor a tarrowin:// URL").arg(argument)};
        if (const QtOption *option = qtOption(argument)) {
            // The increment both tests for the value and skips it: with "-style fusion", i goes
            // from 0 to 1 of 2 and the loop continues at 2. The value is not looked at, so "-title
            // --help" sets a title.
            if (option->takesValue && ++i >= arguments.size())
                return {Action::error, {}, QStringLiteral("option '%1' needs a value").arg(argument)};
            continue;
        }
        return {Action::error, {}, QStringLiteral("unknown option '%1'").arg(argument)};
    }
    return result;
}

QString CommandLine::usage(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [options] [tarrowin://URL ...]\n"
               "\n"
               "Starts Tarrowin, the island at the top centre of the screen. When it already\n"
               "runs, a launch without arguments brings its settings window forward and URLs\n"
               "are handed to it.\n"
               "\n"
               "Options:\n"
               "  -h, --help       Show this help and exit.\n"
               "  -v, --version    Show the version and exit.\n"
               "\n"
               "Qt's own options (-platform, -display, -style, ...) are passed to Qt.\n")
        .arg(program);
}
