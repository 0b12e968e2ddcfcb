#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What one import of dropped items into the shelf did.
struct FileImportResult {
    int importedCount = 0;
    // Last path components of dropped items already inside the shelf root.
    QStringList alreadyInStagingNames;
    // One ready-made user text per failed item, in drop order.
    QStringList failures;
    // Opening the shelf folder failed because it needs authorising again.
    bool requiresAuthorization = false;

    std::optional<QString> alreadyInStagingMessage() const;
    std::optional<QString> failureMessage() const;
};
