#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

#include "findermenu/model/FinderMenuModels.h"

// Why a new file could not be made.
struct FinderFileCreationError {
    enum class Kind { directoryNotWritable, writeFailed, nameExhausted };
    Kind kind = Kind::writeFailed;
    // directoryNotWritable: the folder's path; writeFailed: the system's text.
    QString detail;

    // The message shown to the user.
    QString errorDescription() const;

    friend bool operator==(const FinderFileCreationError &, const FinderFileCreationError &) = default;
};

// The file operations new files are made with; tests replace them (the
// test machine runs as root, where nothing is ever denied).
class FinderFileOperations {
public:
    enum class CreateStatus { created, exists, denied, failed };
    struct CreateResult {
        CreateStatus status = CreateStatus::failed;
        QString message; // the system's text when failed
    };

    virtual ~FinderFileOperations() = default;
    // Anything at the path, a dangling link included.
    virtual bool exists(const QString &path) const;
    // A fresh file with these bytes (mode 0644), never over anything that
    // exists and never through a link; a file that could not be written
    // whole is removed again.
    virtual CreateResult createNew(const QString &path, const QByteArray &bytes);
    virtual bool isWritable(const QString &path) const;
    virtual bool isReadable(const QString &path) const;

    static FinderFileOperations &system();
};

namespace FinderFileTemplateBuilder {

// The first bytes of a new file of a built-in type.
QByteArray payload(FinderNewFileTemplate t);

// Makes a new file in `directory`: "<base>.<ext>", else "<base> 2.<ext>" …
// "<base> 999.<ext>" (no extension for the blank type), skipping every
// name that exists. Answers the new file's path. Runs on any thread.
std::variant<QString, FinderFileCreationError> createFile(const QString &directory,
                                                          const FinderFileTypeDescriptor &descriptor,
                                                          FinderFileOperations &operations);

// The minimal Office documents (stored zip archives).
QByteArray minimalDOCX();
QByteArray minimalXLSX();
QByteArray minimalPPTX();

} // namespace FinderFileTemplateBuilder
