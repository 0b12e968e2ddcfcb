#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>

class QMimeData;

// What a read of the clipboard may ask, on the thread the read runs on
// (SystemClipboard::read). Each call may wait on the owning client.
class SystemClipboardReader {
public:
    virtual ~SystemClipboardReader() = default;
    // The offered types as MIME names (X targets without a MIME name keep
    // their atom name); the owner is asked once per read.
    virtual QStringList types() = 0;
    // The data offered as `type` (one of `types()`), as Qt's QMimeData
    // gives it; at most `maxBytes` are taken from the owner (`isCut`: it
    // offered more). Empty when the owner gave nothing.
    virtual QByteArray data(const QString &type, qsizetype maxBytes, bool *isCut = nullptr) = 0;
    // The text offered as text/plain (UTF-8 preferred), cut to its first
    // `maxCharacters` user-perceived characters, with only a bounded number
    // of bytes taken; null when none. `isCut`: more was offered.
    virtual QString text(qsizetype maxCharacters, bool *isCut = nullptr) = 0;
    // Whether a question of this read went unanswered to the end of its
    // waits while the owner still held the clipboard (an owner serving one
    // client at a time, busy with another): what was not given may be given
    // when asked again later.
    virtual bool ownerKeptBusy() const { return false; }

    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
};

// A reader of content at hand: the application's own, or a copy in memory
// (`data` must outlive it).
class MimeDataClipboardReader final : public SystemClipboardReader {
public:
    explicit MimeDataClipboardReader(const QMimeData *data) : m_data(data) {}
    QStringList types() override;
    QByteArray data(const QString &type, qsizetype maxBytes, bool *isCut = nullptr) override;
    QString text(qsizetype maxCharacters, bool *isCut = nullptr) override;

private:
    const QMimeData *m_data;
};

// The general clipboard (X11: the CLIPBOARD selection; the PRIMARY
// selection is never read or written).
//
// `changeCount()` steps once for every change of the clipboard's owner or
// content, the application's own writes included. Another client's content
// is read only through `read()`, never on the main thread where the
// platform allows it.
class SystemClipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemClipboard() override = default;

    virtual qint64 changeCount() const = 0;
    // Whether `changed()` reports every change (X11 with XFixes). Without
    // it the change count is only fresh when polled.
    virtual bool reportsChanges() const = 0;

    // One read of the content on the clipboard now: `work` runs with a
    // reader away from the main thread where the platform can (X11, another
    // client's content: on a thread and X connection of its own), and owns
    // what it captures; it must not touch objects of the main thread.
    // Afterwards `done` runs on the main thread, always after this returns,
    // while `context` lives and the read was not cancelled. Answers the
    // read's ticket.
    virtual quint64 read(std::function<void(SystemClipboardReader &reader)> work, QObject *context,
                         std::function<void()> done) = 0;
    // Ends a read at once: every wait of its reader on the owner ends, and
    // its `done` never runs. An unknown or finished ticket is ignored.
    virtual void cancelRead(quint64 ticket) = 0;

    // Takes ownership of `mimeData` and offers it; the clipboard deletes it
    // when another client takes over. Answers whether the application owns
    // the clipboard afterwards (false: refused).
    virtual bool setMimeData(QMimeData *mimeData) = 0;
    // Whether the application currently owns the clipboard.
    virtual bool ownsClipboard() const = 0;

    // The platform's clipboard (Qt's over X11).
    static std::unique_ptr<SystemClipboard> create();

    // `text` cut to its first `maxCharacters` user-perceived characters;
    // only the part kept (and a little more) is examined. `isCut` tells
    // whether anything was left out.
    static QString cutToCharacters(QStringView text, qsizetype maxCharacters, bool *isCut = nullptr);

signals:
    void changed();
};
