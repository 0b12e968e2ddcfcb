#pragma once

#include <QAbstractButton>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>

class AnimatedValue;

// The segmented control of the settings pages: a rounded track holding one
// text segment per option; the selected segment sits on a pill of its own.
// Options are identified by their value (expected to be distinct); their
// titles come from the caller and are shown verbatim.
//
// The selection belongs to the caller: `setSelection()` shows it without
// animation. Pressing a segment writes its option through
// `selectionWritten()`, also when it is already selected, with the
// `settingsStandard` spring (none with reduce motion): the old pill fades
// out and the new one in while the texts change weight and colour.
class PillSegmentedControl : public QWidget {
    Q_OBJECT
public:
    using TitleFunction = std::function<QString(const QVariant &)>;

    static constexpr double segmentHeight = 24;
    static constexpr double trackInset = 2.5;
    static constexpr double segmentSpacing = 2;
    static constexpr double segmentPadding = 12;

    PillSegmentedControl(const QList<QVariant> &options, const QVariant &selection, TitleFunction title,
                         QWidget *parent = nullptr);
    ~PillSegmentedControl() override;

    // Typed convenience: options of any type QVariant can hold.
    template <typename T>
    static PillSegmentedControl *create(const QList<T> &options, const T &selection,
                                        std::function<QString(const T &)> title, QWidget *parent = nullptr)
    {
        QList<QVariant> values;
        for (const T &option : options)
            values << QVariant::fromValue(option);
        return new PillSegmentedControl(
            values, QVariant::fromValue(selection),
            [title = std::move(title)](const QVariant &v) { return title(v.value<T>()); }, parent);
    }

    const QList<QVariant> &options() const { return m_options; }
    QVariant selection() const { return m_selection; }
    void setSelection(const QVariant &selection);
    int selectedIndex() const;
    QString titleAt(int index) const;
    // The segment buttons, in option order.
    QList<QAbstractButton *> segments() const;
    // How much of the pill segment `index` shows now (animated), 0…1.
    double pillOpacity(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selectionWritten(const QVariant &option);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class PillSegmentButton;
    void press(int index);
    void layoutSegments();
    double segmentWidth(int index) const;

    QList<QVariant> m_options;
    QVariant m_selection;
    TitleFunction m_title;
    QList<class PillSegmentButton *> m_segments;
};
