#include "support/LayoutCheck.h"

#include <QMutex>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <cstring>

// The Qt warnings a test program logs: each fails the running test (unless
// a test expects them), and the painter warnings also go to the layout
// check.
namespace {

QMutex layoutCheckWarningsMutex;
QStringList layoutCheckWarnings;
std::atomic<int> layoutCheckExpectingWarnings{0};
QtMessageHandler layoutCheckPreviousHandler = nullptr;

bool layoutCheckIsPainterWarning(const QString &message)
{
    return message.contains(QLatin1String("QPainter::")) || message.contains(QLatin1String("paint device"))
           || message.contains(QLatin1String("Recursive repaint"))
           || message.contains(QLatin1String("QWidgetEffectSourcePrivate"));
}

// Warnings of Qt itself (and of the libraries under it) that a test
// program may print without anything being wrong, each with its reason.
struct AllowedQtWarning {
    const char *text;
    const char *reason;
};
constexpr AllowedQtWarning allowedQtWarnings[] = {
    {"qt.qpa.xcb: could not connect to display", "printed before the offscreen fallback of programs that probe X"},
};

bool layoutCheckIsAllowed(const QString &message)
{
    for (const AllowedQtWarning &allowed : allowedQtWarnings)
        if (message.contains(QLatin1String(allowed.text)))
            return true;
    return false;
}

// A warning Qt logs about a surface: a window, a widget, a layout, a
// painter or what they draw with (not Qt's messages about files, processes
// or the bus, nor the application's own about its data): a category of
// the windowing, widget or drawing modules, a message that begins with such
// a class ("QWidget::…", "QWidgetWindow(0x…)", "QLayout: …", "QObject::connect")
// or one that names a window flag.
bool layoutCheckIsQtWarning(const QMessageLogContext &context, const QString &message)
{
    if (context.category) {
        for (const char *prefix : {"qt.qpa.", "qt.widgets", "qt.gui", "qt.svg", "qt.text", "qt.accessibility"})
            if (std::strncmp(context.category, prefix, std::strlen(prefix)) == 0)
                return true;
    }
    static const QRegularExpression surfaceClass(QStringLiteral(
        "^(QWidget\\w*|QWindow|QLayout|Q\\w*Layout|QPainter\\w*|QPixmap|QImage|QIcon|QFont\\w*|QMenu\\w*|QAction"
        "|QAbstract\\w+|QLabel|QScrollArea|QGraphics\\w+|Q\\w*Style\\w*|Q(Gui)?Application|QBackingStore|QScreen"
        "|QCursor|QXcb\\w*|QObject|QToolTip|QTipLabel|QDialog|QMessageBox|QLineEdit|Q\\w*TextEdit|QComboBox"
        "|QSvg\\w*|QPdf\\w*|QSystemTrayIcon|QOpenGL\\w*)(::|\\(| ?:)"));
    return surfaceClass.match(message).hasMatch() || message.contains(QLatin1String("Qt::Window"))
           || message.contains(QLatin1String("requestActivate()"));
}

void layoutCheckMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const bool painter = layoutCheckIsPainterWarning(message);
        const QString shown = context.category && std::strcmp(context.category, "default") != 0
                                  ? QString::fromLatin1(context.category) + QStringLiteral(": ") + message
                                  : message;
        if (painter || (layoutCheckIsQtWarning(context, message) && !layoutCheckIsAllowed(shown))) {
            {
                QMutexLocker lock(&layoutCheckWarningsMutex);
                layoutCheckWarnings.append((painter ? QStringLiteral("painter warning: ") : QStringLiteral("Qt warning: "))
                                           + shown);
            }
            if (layoutCheckExpectingWarnings.load() == 0)
                ADD_FAILURE() << (painter ? "Qt painter warning: " : "Qt warning: ") << shown.toStdString();
        }
    }
    if (layoutCheckPreviousHandler)
        layoutCheckPreviousHandler(type, context, message);
}

} // namespace

QStringList LayoutCheck::takePainterWarnings()
{
    QMutexLocker lock(&layoutCheckWarningsMutex);
    return std::exchange(layoutCheckWarnings, {});
}

LayoutCheck::ExpectPainterWarnings::ExpectPainterWarnings()
{
    ++layoutCheckExpectingWarnings;
}

LayoutCheck::ExpectPainterWarnings::~ExpectPainterWarnings()
{
    --layoutCheckExpectingWarnings;
}

namespace {
// Warnings logged while another test ran (a late repaint) are not this one's.
class LayoutCheckTestStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { LayoutCheck::takePainterWarnings(); }
};
} // namespace

void LayoutCheck::installMessageHandler()
{
    layoutCheckPreviousHandler = qInstallMessageHandler(layoutCheckMessageHandler);
    ::testing::UnitTest::GetInstance()->listeners().Append(new LayoutCheckTestStart);
}
