/*
 * Implements a chip that opens a popover of suggested dates or times, and the rows listed in it.
 * The value and its on/off switch live behind the binding; the chip stores titles and picker
 * state. A click switches the value on and builds the list; choosing a suggestion writes the value
 * and hides the popover, while the date list's last row swaps the list for a calendar in the same
 * popover. However the popover is hidden, its `closed` signal leads to one cleanup handler.
 */
#include "todo/reminderpanel/ReminderDatePickerChip.h"

#include "foundation/Scheduler.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "todo/reminderpanel/ReminderChipPopover.h"
#include "todo/reminderpanel/ReminderDateSuggestions.h"
#include "todo/reminderpanel/ReminderInlineCalendarPicker.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace ReminderPanelLook;

ReminderSuggestionRow::ReminderSuggestionRow(const QString &systemName, const QString &title,
                                             const QString &subtitle, QWidget *parent)
    : QAbstractButton(parent), m_systemName(systemName), m_title(title), m_subtitle(subtitle)
{
    // Clicking a row does not take the keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(38);
    HandCursor::install(this);
}

void ReminderSuggestionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = 2;
    const QRectF iconFrame(left, 0, 20, height());
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(14, iconFrame.center()), m_systemName, whiteColor(0.52));
    // The icon column spans x = 2 to 22, and a gap of 10 puts the text at 32. With 2 kept free on
    // the right, a row 200 wide leaves 166 for text, and longer text is elided.
    const double textLeft = left + 20 + 10;
    const double textWidth = width() - textLeft - 2;
    const QFont titleFont = rounded(13, QFont::DemiBold);
    const QFont subtitleFont = rounded(11, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double block = titleMetrics.height() + 1 + subtitleMetrics.height();
    // Centres the two lines and the 1 px gap as one block: line heights of 16 and 13 make a block
    // of 30, which starts at y = 4 in the 38 px row.
    const double top = (height() - block) / 2;
    painter.setFont(titleFont);
    painter.setPen(whiteColor(0.9));
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont);
    painter.setPen(whiteColor(0.48));
    painter.drawText(QRectF(textLeft, top + titleMetrics.height() + 1, textWidth, subtitleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
}

ReminderDatePickerChip::ReminderDatePickerChip(const QString &systemName, Components components, Binding binding,
                                               const Calendar &calendar, QWidget *parent)
    : ReminderChip(systemName, components == Components::date ? dateChipWidth : timeChipWidth, parent),
      m_components(components), m_binding(std::move(binding)), m_calendar(calendar)
{
    connect(this, &QAbstractButton::clicked, this, &ReminderDatePickerChip::openPicker);
}

// The popover is also a child of this chip, but the base class would delete it only after the
// chip's members are gone. Deleting null does nothing when no picker is open.
ReminderDatePickerChip::~ReminderDatePickerChip()
{
    delete m_popover.data();
}

// Both titles are stored so that `refreshLook()` can switch between them without asking the owner
// again.
void ReminderDatePickerChip::setTitles(const QString &title, const QString &inactiveTitle)
{
    m_title = title;
    m_inactiveTitle = inactiveTitle;
    refreshLook();
}

// Asks the binding each time instead of keeping a copy of the switch, so it has to be called after
// every change to it.
void ReminderDatePickerChip::refreshLook()
{
    const bool on = m_binding.isOn();
    setChipTitle(on ? m_title : m_inactiveTitle);
    setActive(on);
}

// Depends on `m_isShowingCustomPicker`, so set that flag before sizing the popover.
double ReminderDatePickerChip::popoverWidth() const
{
    if (m_isShowingCustomPicker && isDateChip())
        return calendarPopoverWidth;
    return isDateChip() ? dateListPopoverWidth : timeListPopoverWidth;
}

// Signals only a real change of the flag; callers that change the popover's content or replace it
// emit `pickerStateChanged` themselves.
void ReminderDatePickerChip::setShowingPicker(bool showing)
{
    if (m_isShowingPicker == showing)
        return;
    m_isShowingPicker = showing;
    emit pickerStateChanged();
}

// Opening already switches the value on, and closing the popover without a choice leaves it on.
// The custom flag may still be set from an earlier calendar, so it is reset before the list is
// built and measured.
void ReminderDatePickerChip::openPicker()
{
    m_isShowingCustomPicker = false;
    m_binding.setOn(true);
    refreshLook();
    if (m_popover) {
        // A stale popover (closing) is replaced.
        m_popover->disconnect(this);
        // Disconnected first, because hiding emits `closed`, and the handler would otherwise clear
        // the picker state in the middle of reopening.
        m_popover->hide();
        m_popover->deleteLater();
    }
    m_popover = new ReminderChipPopover(this);
    // Runs for a click outside as well as for `closePicker()`. The rows and the calendar belong to
    // the popover, so their pointers are dropped along with it. Deletion is deferred because the
    // popover is still inside its own hide event, and the state signal goes last so that listeners
    // find everything cleared.
    connect(m_popover, &ReminderChipPopover::closed, this, [this] {
        if (ReminderChipPopover *closing = m_popover) {
            m_popover = nullptr;
            closing->deleteLater();
        }
        m_rows.clear();
        m_calendarPicker = nullptr;
        setShowingPicker(false);
    });
    buildList();
    setShowingPicker(true);
    m_popover->showBelow(this);
    // Sent once the popover is on screen. `setShowingPicker(true)` signalled before that, or not
    // at all if the flag was still set from a replaced popover.
    emit pickerStateChanged();
}

// Expects a newly created, empty popover. The widgets are its children and are deleted with it;
// `m_rows` only refers to them, in display order.
void ReminderDatePickerChip::buildList()
{
    QVBoxLayout *layout = m_popover->contentLayout();
    m_rows.clear();
    auto *header = new QLabel(QStringLiteral("建议"), m_popover);
    header->setFont(rounded(11, QFont::DemiBold));
    header->setStyleSheet(QStringLiteral("color: rgba(255,255,255,117); padding-left: 2px; padding-right: 2px;"));
    layout->addWidget(header);
    if (isDateChip()) {
        const QDateTime now = Scheduler::instance().wallClock();
        const QList<ReminderDateSuggestion> suggestions = ReminderDateSuggestions::dateSuggestions(now, m_calendar);
        for (int i = 0; i < suggestions.size(); ++i) {
            auto *row = new ReminderSuggestionRow(QStringLiteral("calendar"), suggestions[i].title,
                                                  suggestions[i].subtitle(m_calendar), m_popover);
            connect(row, &QAbstractButton::clicked, this, [this, i] { chooseDateSuggestion(i); });
            layout->addWidget(row);
            m_rows << row;
        }
        auto *divider = new QFrame(m_popover);
        // 5 px is the 1 px line plus the 2 px margins above and below it.
        divider->setFixedHeight(5);
        divider->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *dividerLayout = new QVBoxLayout(divider);
        dividerLayout->setContentsMargins(0, 2, 0, 2);
        auto *line = new QFrame(divider);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,23);"));
        dividerLayout->addWidget(line);
        layout->addWidget(divider);
        auto *custom = new ReminderSuggestionRow(QStringLiteral("calendar"), QStringLiteral("自定义..."),
                                                 QStringLiteral("使用日历挑选日期"), m_popover);
        connect(custom, &QAbstractButton::clicked, this, &ReminderDatePickerChip::showCustomPicker);
        layout->addWidget(custom);
        m_rows << custom;
    } else {
        const QList<ReminderTimeSuggestion> &times = ReminderDateSuggestions::timeSuggestions();
        for (int i = 0; i < times.size(); ++i) {
            auto *row = new ReminderSuggestionRow(QStringLiteral("clock"), times[i].title, times[i].subtitle, m_popover);
            connect(row, &QAbstractButton::clicked, this, [this, i] { chooseTimeSuggestion(i); });
            layout->addWidget(row);
            m_rows << row;
        }
    }
    // Comes after the rows are added, because setting the width also measures the height.
    m_popover->setContentWidth(popoverWidth(), 14);
}

// The list is computed again from the clock at the time of the click, so `index` is a position in
// the current suggestions, and one outside the list is ignored.
void ReminderDatePickerChip::chooseDateSuggestion(int index)
{
    const QList<ReminderDateSuggestion> suggestions =
        ReminderDateSuggestions::dateSuggestions(Scheduler::instance().wallClock(), m_calendar);
    if (index < 0 || index >= suggestions.size())
        return;
    m_binding.setSelection(suggestions[index].date);
    m_binding.setOn(true);
    refreshLook();
    closePicker();
}

void ReminderDatePickerChip::chooseTimeSuggestion(int index)
{
    const QList<ReminderTimeSuggestion> &times = ReminderDateSuggestions::timeSuggestions();
    if (index < 0 || index >= times.size())
        return;
    // A suggestion holds only an hour and a minute; `timeDate` makes a full date-time of them and
    // is also given the current selection and the clock.
    m_binding.setSelection(ReminderDateSuggestions::timeDate(m_binding.selection(), times[index].hour,
                                                             times[index].minute, m_calendar,
                                                             Scheduler::instance().wallClock()));
    m_binding.setOn(true);
    refreshLook();
    closePicker();
}

// Reuses the open popover instead of opening a second one, and does nothing for a time chip or
// when no popover is open.
void ReminderDatePickerChip::showCustomPicker()
{
    if (!isDateChip() || !m_popover)
        return;
    m_isShowingCustomPicker = true;
    QVBoxLayout *layout = m_popover->contentLayout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // The row whose click led here is among these widgets, so it must outlive its own
            // signal. Hiding it at once keeps it from showing under the calendar until it is
            // deleted.
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    layout->setSpacing(8);
    // The calendar gets the binding's getter and setter directly. The callback only switches the
    // value on and updates the chip, so the popover stays open after a date is picked.
    m_calendarPicker = new ReminderInlineCalendarPicker(
        m_binding.selection, m_binding.setSelection,
        [this](const QDateTime &) {
            m_binding.setOn(true);
            refreshLook();
        },
        m_calendar, m_popover);
    m_calendarPicker->showSelectedMonth();
    layout->addWidget(m_calendarPicker);
    m_calendarPicker->show(); // added to a shown window: not shown until asked
    m_popover->setContentWidth(popoverWidth(), 10);
    // The new width changes the centring as well as the size, so the popover is placed again under
    // the chip.
    m_popover->relayout();
    // The picker was already showing, so `setShowingPicker()` would stay silent; listeners learn
    // of the new content here.
    emit pickerStateChanged();
}

// Only hides the popover; the `closed` handler does the rest. The deferred deletion there lets a
// row call this from its own click.
void ReminderDatePickerChip::closePicker()
{
    if (m_popover)
        m_popover->hide();
}
