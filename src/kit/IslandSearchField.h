#pragma once

#include <QSize>
#include <QWidget>

#include "kit/AppFonts.h"

class QAbstractButton;
class QLineEdit;

// The search field of the island's pages: a magnifying glass, a frameless
// text field in white (placeholder white 0.42) and, only while there is
// text, a clear button ("xmark.circle.fill", 12, white 0.38) that empties
// it, on a rounded white 0.1 fill of radius 8. A press on the field outside
// the text reports `pressed()` and, unless the look says otherwise, focuses
// the text.
class IslandSearchField final : public QWidget {
    Q_OBJECT
public:
    // What differs from page to page.
    struct Look {
        double textSize = 14;
        FontDesign design = FontDesign::standard;
        // From each side to the magnifying glass and to the clear button.
        double inset = 12;
        double symbolSize = 13;
        double symbolOpacity = 0.9;
        int clearSide = 16;
        // The text field's height, centred; 0: the field's whole height.
        int textHeight = 0;
        // The fill's corners: continuous, or plain circular arcs.
        bool continuousCorners = false;
        bool focusesOnPress = true;
        QSize sizeHint;
    };

    IslandSearchField(const QString &accessibleName, const QString &placeholder, const Look &look,
                      QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

signals:
    // A press on the field outside the text.
    void pressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Look m_look;
    QLineEdit *m_edit;
    QAbstractButton *m_clear;
};
