#pragma once

#include "kit/AppColor.h"
#include "kit/SymbolView.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "todo/TodoTitles.h"

#include <QWidget>

#include <optional>

class AppSurfaceWidget;
class KitTextLabel;
class QVBoxLayout;

// Small pieces the to-do page and its sheets are built from.

// A rounded rectangle drawn behind its children: fill, then an inner border.
class TodoRoundedFrame : public QWidget {
    Q_OBJECT
public:
    explicit TodoRoundedFrame(double radius, QWidget *parent = nullptr);
    void setLook(const std::optional<DynamicColor> &fill, const std::optional<DynamicColor> &border,
                 double borderWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    std::optional<DynamicColor> m_fill;
    std::optional<DynamicColor> m_border;
    double m_borderWidth = 0;
};

namespace TodoSheetParts {
// The menu entries of an enumeration stored as its raw text: every case in
// order, with its title.
template <typename E>
QList<SettingsMenuPicker::Entry> rawEntries()
{
    QList<SettingsMenuPicker::Entry> entries;
    for (E value : todoAllCases<E>())
        entries.append({todoRawValue(value), todoDisplayTitle(value)});
    return entries;
}

// An elevated card (radius 13) whose content column is padded 14 and
// spaced 10; `layout` receives the column.
AppSurfaceWidget *card(QVBoxLayout **layout, QWidget *parent = nullptr);
// 11.5 semibold tertiary text.
KitTextLabel *caption(const QString &text);
// The sheet's row: an orange symbol tile (28, radius 7.5), the title and an
// optional subtitle, a flexible gap of at least 12, and the accessory.
QWidget *row(const QString &symbol, const QString &title, const QString &subtitle, QWidget *accessory);
// A divider hairline indented 38 from the leading side.
QWidget *divider();
} // namespace TodoSheetParts
