#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;

// The general clipboard (X11: the CLIPBOARD selection; the PRIMARY
// selection is never read or written).
//
// `changeCount()` steps once for every change of the clipboard's owner or
// content, the application's own writes included. Reads ask the owning
// client and may block briefly; read only the types needed.
class SystemClipboard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemClipboard() override = default;

    virtual qint64 changeCount() const = 0;
    // Whether `changed()` reports every change (X11 with XFixes). Without
    // it the change count is only fresh when polled.
    virtual bool reportsChanges() const = 0;

    // The offered types as MIME names (X targets without a MIME name keep
    // their atom name).
    virtual QStringList types() const = 0;
    virtual QByteArray data(const QString &type) const = 0;
    // The text offered as text/plain (UTF-8 preferred), null when none.
    virtual QString text() const = 0;
    // The offered text cut to its first `maxCharacters` user-perceived
    // characters, read and scanned away from the main thread where the
    // platform can (X11, another client's text: on a connection of its own,
    // with only a bounded number of bytes kept). `done` runs on the main
    // thread, after this returns or within it, while `context` lives, with
    // the text and whether the clipboard offered more than was kept.
    virtual void readText(qsizetype maxCharacters, QObject *context,
                          std::function<void(const QString &text, bool isCut)> done);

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
