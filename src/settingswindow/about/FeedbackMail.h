#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The kinds of feedback the mail sheet offers, in card order.
enum class FeedbackCategory { bug, feature, support };

namespace FeedbackCategories {
const QList<FeedbackCategory> &allCases();
QString rawValue(FeedbackCategory category);
QString title(FeedbackCategory category);
QString symbolName(FeedbackCategory category);
QColor tint(FeedbackCategory category);
QString mailSubject(FeedbackCategory category);
// The start of the mail body ("\n" line breaks).
QString mailTemplate(FeedbackCategory category);
} // namespace FeedbackCategories

// The feedback mail: its body and the "mailto:" URL that hands it to the
// user's own mail program.
namespace FeedbackMail {

// What the environment block says about this build and system.
struct Environment {
    QString version;
    QString build;
    QString systemVersion; // the system's full text
    QString architecture;
};

// The category's template, an empty line, the environment block and, when
// given, an empty line and the failure section ("\n" line breaks).
QString body(FeedbackCategory category, const Environment &environment, const std::optional<QString> &errorSection);

// Percent-encodes every UTF-8 byte except A–Z a–z 0–9 - . _ ~.
QByteArray encodeComponent(const QString &text);
// "mailto:" + address + "?subject=" + e(subject) + "&body=" + e(body), line
// breaks sent as CRLF (%0D%0A). Nothing when the address is not a plain
// address (local part of letters, digits and . _ + -, a host name), so no
// field can be added through it.
std::optional<QString> mailURL(const QString &address, const QString &subject, const QString &body);

} // namespace FeedbackMail
