#pragma once

#include "todo/ReminderProvider.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class LocationSource;
class PlaceNameResolver;
struct Placemark;

// The state of the floating new-reminder panel: the fields its form edits,
// whether it may be submitted, the request it produces, and the lookup of
// the current place name into `location`. A draft lives as long as one
// panel; the next panel starts from a fresh one. Every change emits
// `changed()`. Main thread only.
//
// The lookup asks the location source for one position and the place-name
// resolver for its names. Its progress and outcome are texts in `location`
// ("定位中...", a place name, "当前位置", "定位失败", "定位未授权",
// "定位不可用", "定位服务已关闭"), which the user may type over. Each lookup
// has a generation: only the newest one's answer is applied.
class NewReminderDraft final : public QObject {
    Q_OBJECT
public:
    // Not owned; without a location source a lookup says "定位不可用", without
    // a resolver a found place is "当前位置". "Now" is the scheduler's wall
    // clock.
    explicit NewReminderDraft(LocationSource *locationSource = nullptr, PlaceNameResolver *resolver = nullptr,
                              QObject *parent = nullptr);
    ~NewReminderDraft() override;

    static QString resolvingText() { return QStringLiteral("定位中..."); }
    static QString currentPlaceText() { return QStringLiteral("当前位置"); }

    QString title() const { return m_request.title; }
    QString notes() const { return m_request.notes; }
    bool hasDueDate() const { return m_request.hasDueDate; }
    QDateTime dueDate() const { return m_request.dueDate; }
    bool hasDueTime() const { return m_request.hasDueTime; }
    QDateTime dueTime() const { return m_request.dueTime; }
    bool hasAlarm() const { return m_request.hasAlarm; }
    QString location() const { return m_request.location; }
    QString tagsText() const { return m_request.tagsText; }
    bool isResolvingLocation() const { return m_isResolvingLocation; }

    void setTitle(const QString &value);
    void setNotes(const QString &value);
    void setHasDueDate(bool value);
    void setDueDate(const QDateTime &value);
    void setHasDueTime(bool value);
    void setDueTime(const QDateTime &value);
    void setHasAlarm(bool value);
    void setLocation(const QString &value);
    void setTagsText(const QString &value);

    // The title holds a character other than white space.
    bool canSubmit() const;
    // The nine fields as they are (the provider trims and interprets them).
    ReminderCreationRequest request() const { return m_request; }

    // Starts a lookup of the current place name into `location`.
    void requestCurrentLocation();

    // The place's names, smallest first, empty and repeated ones dropped,
    // joined by one space; empty when none is left.
    static QString placeName(const Placemark &placemark);

signals:
    void changed();

private:
    template <typename T>
    void assign(T &field, const T &value);
    void finishResolvingLocation(quint64 generation, const QString &text);

    LocationSource *m_locationSource;
    PlaceNameResolver *m_resolver;
    ReminderCreationRequest m_request;
    bool m_isResolvingLocation = false;
    quint64 m_lookupGeneration = 0;
};
