#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "kit/RoundedBackground.h"

class QHBoxLayout;
class QLineEdit;

// The text and placeholder colours of a settings text field on `surface`,
// set on the line edit when they changed (call it before each paint, so they
// follow a switch between light and dark).
void applySettingsFieldTextColors(QLineEdit &edit, const QWidget &surface);

// The filter field of the settings pages' list toolbars: a magnifying glass
// (11.5, tertiary text colour), a frameless text field (12.5, primary text
// colour) and, only while there is text, a clear button ("xmark.circle.fill",
// 11.5, tertiary), 6 apart, padded 9 at each side, 28 high, on a continuous
// rounded rectangle of radius 7.5 filled with the control fill and outlined
// inside, 0.5 wide, in the border colour at 80 % (`standardLook()`; a page
// may give the field another height and background).
//
// The text belongs to the caller: `setText()` shows it without reporting;
// what the user types, and the clear button's emptying, go out through
// `textEdited()`.
class SettingsFilterField final : public RoundedBackground {
    Q_OBJECT
public:
    static constexpr double fieldHeight = 28;
    static constexpr double cornerRadius = 7.5;
    static constexpr double horizontalPadding = 9;
    static constexpr double spacing = 6;
    static constexpr double symbolSize = 11.5;
    static constexpr double textSize = 12.5;

    static Look standardLook();

    explicit SettingsFilterField(const QString &placeholder, QWidget *parent = nullptr);

    // Another height (and the background that goes with it).
    void setFieldHeight(double height);
    // `widget` after the clear button, `spaceBefore` from it.
    void addTrailingWidget(QWidget *widget, int spaceBefore);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    // Visible only while there is text.
    QAbstractButton *clearButton() const { return m_clear; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textEdited(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTextColors();

    QLineEdit *m_edit = nullptr;
    QAbstractButton *m_clear = nullptr;
    QHBoxLayout *m_row = nullptr;
    double m_height = fieldHeight;
};
