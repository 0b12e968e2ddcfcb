#pragma once

#include <QList>
#include <QString>

class QGridLayout;
class QWidget;

// Places `cards` row by row in `columns` columns (one or two) of `grid`.
// Empty cells of the last row get clear fillers so a lone card keeps one
// column's width; the fillers of an earlier placement (`fillers`) are
// deleted and replaced.
void placeSettingsCardsInColumns(QGridLayout &grid, const QList<QWidget *> &cards, QList<QWidget *> &fillers,
                                 int columns, const QString &fillerName = {});
