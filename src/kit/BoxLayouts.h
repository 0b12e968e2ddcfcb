#pragma once

#include <QMargins>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// A column or a row of a view's layout with its spacing and margins (none
// unless given): on `host`, or, with no host, to be nested in another
// layout.
namespace BoxLayouts {
QVBoxLayout *column(QWidget *host, int spacing, const QMargins &margins = {});
QHBoxLayout *row(QWidget *host, int spacing, const QMargins &margins = {});
} // namespace BoxLayouts
