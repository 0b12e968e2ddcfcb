#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "island/window/SettingsPresenter.h"

// One entry of the sidebar's settings search: an area of the settings and
// the page it leads to. The id takes no part in matching.
struct SettingsSearchEntry {
    QString id;
    QString title;
    QString subtitle;
    QStringList keywords;
    SettingsPage page = SettingsPage::home;

    // The query with its ends trimmed and lower-cased is one substring; an
    // empty one matches nothing. The title, then the subtitle, then each
    // keyword is searched (lower-cased, canonically composed).
    bool matches(const QString &query) const;
};

namespace SettingsSearch {

// The twelve entries, in result order.
const QList<SettingsSearchEntry> &entries();
// The query with white space and line breaks removed from its ends.
QString trimmedQuery(const QString &query);
// The entries matching `query`, in table order (none for an empty query).
QList<SettingsSearchEntry> filtered(const QString &query);

} // namespace SettingsSearch
