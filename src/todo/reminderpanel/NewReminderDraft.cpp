/*
 * Holds the form's fields in one request and fills its location from an asynchronous lookup.
 * Setters report real changes only, while the lookup writes the location together with its
 * progress flag and reports once for both. A lookup goes from the location source to the
 * place-name resolver and ends in finishResolvingLocation, which drops answers of older
 * generations.
 */
#include "todo/reminderpanel/NewReminderDraft.h"

#include "foundation/Scheduler.h"
#include "platform/LocationSource.h"
#include "platform/PlaceNameResolver.h"

NewReminderDraft::NewReminderDraft(LocationSource *locationSource, PlaceNameResolver *resolver, QObject *parent)
    : QObject(parent), m_locationSource(locationSource), m_resolver(resolver)
{
    // One clock reading serves both fields, so date and time start from the same instant.
    const QDateTime now = Scheduler::instance().wallClock();
    m_request.hasDueDate = true;
    m_request.dueDate = now;
    m_request.dueTime = now;
}

NewReminderDraft::~NewReminderDraft() = default;

template <typename T>
void NewReminderDraft::assign(T &field, const T &value)
{
    // An equal value emits nothing, so a form that writes a field back while handling changed()
    // does not loop. For QDateTime, equal means the same instant, even when the time zones differ.
    if (field == value)
        return;
    field = value;
    emit changed();
}

void NewReminderDraft::setTitle(const QString &value) { assign(m_request.title, value); }
void NewReminderDraft::setNotes(const QString &value) { assign(m_request.notes, value); }
void NewReminderDraft::setHasDueDate(bool value) { assign(m_request.hasDueDate, value); }
void NewReminderDraft::setDueDate(const QDateTime &value) { assign(m_request.dueDate, value); }
void NewReminderDraft::setHasDueTime(bool value) { assign(m_request.hasDueTime, value); }
void NewReminderDraft::setDueTime(const QDateTime &value) { assign(m_request.dueTime, value); }
void NewReminderDraft::setHasAlarm(bool value) { assign(m_request.hasAlarm, value); }
void NewReminderDraft::setLocation(const QString &value) { assign(m_request.location, value); }
void NewReminderDraft::setTagsText(const QString &value) { assign(m_request.tagsText, value); }

bool NewReminderDraft::canSubmit() const
{
    // Trimming affects this test only; the stored title keeps its spaces.
    return !m_request.title.trimmed().isEmpty();
}

QString NewReminderDraft::placeName(const Placemark &placemark)
{
    QStringList names;
    // Order matters, since a repeated name keeps its first, smallest position. With 浦东新区, 上海市 and
    // 上海市 the result is "浦东新区 上海市".
    for (const QString &name : {placemark.subLocality, placemark.locality, placemark.administrativeArea}) {
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names.join(u' ');
}

void NewReminderDraft::requestCurrentLocation()
{
    // Raised before the early return as well, so that a refused request also invalidates the
    // answer of a lookup still under way.
    const quint64 generation = ++m_lookupGeneration;
    if (!m_locationSource || m_locationSource->availability() == LocationSource::Availability::servicesOff) {
        // The lookup never starts (one still running is forgotten).
        m_isResolvingLocation = false;
        m_request.location = m_locationSource ? QStringLiteral("定位服务已关闭") : QStringLiteral("定位不可用");
        emit changed();
        return;
    }
    m_isResolvingLocation = true;
    // Written directly instead of through assign, because changed() must be emitted for the flag
    // even when the text stays the same. Both are set before the request, so a reply that came at
    // once would not be overwritten by the progress text.
    m_request.location = resolvingText();
    emit changed();

    QPointer<NewReminderDraft> self(this);
    m_locationSource->requestLocation(this, [self, generation](LocationResult result) {
        // The draft goes away with its panel, so the pointer is tested before the generation is
        // read through it.
        if (!self || generation != self->m_lookupGeneration)
            return;
        if (!result.fix) {
            switch (result.error) {
            case LocationError::servicesOff:
                self->finishResolvingLocation(generation, QStringLiteral("定位服务已关闭"));
                return;
            case LocationError::notAuthorized:
                self->finishResolvingLocation(generation, QStringLiteral("定位未授权"));
                return;
            case LocationError::unavailable:
                self->finishResolvingLocation(generation, QStringLiteral("定位不可用"));
                return;
            // Leaves the switch for the general failure text below.
            case LocationError::failed: break;
            }
            self->finishResolvingLocation(generation, QStringLiteral("定位失败"));
            return;
        }
        if (!self->m_resolver) {
            self->finishResolvingLocation(generation, currentPlaceText());
            return;
        }
        self->m_resolver->resolve(result.fix->latitude, result.fix->longitude, self,
                                  [self, generation](std::optional<Placemark> placemark) {
                                      // Only the draft's existence is checked here;
                                      // finishResolvingLocation compares the generation.
                                      if (!self)
                                          return;
                                      const QString name = placemark ? placeName(*placemark) : QString();
                                      // No placemark and a placemark without names end alike: the
                                      // position was found, so the text is the generic current
                                      // place.
                                      self->finishResolvingLocation(generation, name.isEmpty() ? currentPlaceText() : name);
                                  });
    });
}

void NewReminderDraft::finishResolvingLocation(quint64 generation, const QString &text)
{
    // A newer request owns both the flag and the text, so a late answer must touch neither.
    if (generation != m_lookupGeneration)
        return;
    m_isResolvingLocation = false;
    m_request.location = text;
    emit changed();
}
