// Capture: the read of a copy in the poll's decision order (privacy,
// files, texts, images) and the de-duplicating insertion.

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <thread>
#include <utility>

#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardImagePipeline.h"
#include "clipboard/ClipboardMimeTypes.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardStoreCapture.h"
#include "clipboard/ClipboardText.h"
#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/text/TextNormalization.h"
#include "platform/FrontApplicationSource.h"
#include "platform/SystemClipboard.h"

namespace {

QStringList localPathsFromUriList(const QByteArray &data, bool skipFirstLine)
{
    QStringList paths;
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = skipFirstLine ? 1 : 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// A new record of `kind`, copied at `createdAt` from the given source.
ClipboardItem newRecord(const QUuid &id, ClipboardItemKind kind, const QDateTime &createdAt,
                        const std::optional<QString> &sourceAppName, const std::optional<QString> &sourceIdentifier)
{
    ClipboardItem item;
    item.id = id;
    item.kind = kind;
    item.createdAt = createdAt;
    item.sourceAppName = sourceAppName;
    item.sourceBundleIdentifier = sourceIdentifier;
    return item;
}

ClipboardCaptureRead readInDecisionOrder(SystemClipboardReader &reader, const ClipboardCapture::Rules &rules);

} // namespace

ClipboardCaptureRead ClipboardCapture::read(SystemClipboardReader &reader, const Rules &rules)
{
    ClipboardCaptureRead found = readInDecisionOrder(reader, rules);
    found.ownerKeptBusy = reader.ownerKeptBusy();
    // Counted here, once: a long text's count would otherwise hold the main
    // thread when a window first shows the record.
    if (found.action == ClipboardCaptureRead::Action::text && !ClipboardText::isBlank(found.text))
        found.textCharacters = graphemeCount(found.text);
    return found;
}

namespace {

ClipboardCaptureRead readInDecisionOrder(SystemClipboardReader &reader, const ClipboardCapture::Rules &rules)
{
    using namespace ClipboardMimeTypes;
    using Action = ClipboardCaptureRead::Action;
    ClipboardCaptureRead found;
    const QStringList types = reader.types();
    if (rules.ignoreConcealedContent) {
        if (ClipboardPrivacyFilter::shouldIgnore(types, rules.sourceIdentifier)
            || (rules.ownerIdentifier && rules.ownerIdentifier != rules.sourceIdentifier
                && ClipboardPrivacyFilter::shouldIgnore(types, rules.ownerIdentifier)))
            return found;
        // A password manager's hint that says "secret", or that is listed
        // but gives nothing (refused, or no answer in time), conceals.
        if (types.contains(ClipboardPrivacyFilter::passwordManagerHintType)) {
            const QByteArray hint =
                reader.data(ClipboardPrivacyFilter::passwordManagerHintType, SystemClipboardReader::unlimited)
                    .trimmed();
            if (hint.isEmpty() || hint == "secret")
                return found;
        }
    }

    const bool hasUriList = types.contains(uriList);
    if (hasUriList || types.contains(gnomeCopiedFiles)) {
        found.paths = hasUriList
                          ? localPathsFromUriList(reader.data(uriList, SystemClipboardReader::unlimited), false)
                          : localPathsFromUriList(reader.data(gnomeCopiedFiles, SystemClipboardReader::unlimited), true);
        if (!found.paths.isEmpty()) {
            found.action = Action::files;
            found.folders = ClipboardHistoryFiles::folderCount(found.paths);
            return found;
        }
    }

    // The text is cut while it is read, keeping only what a record holds.
    if (hasTextType(types))
        found.text = reader.text(ClipboardText::maxTextCharacters, &found.textIsCut);
    const bool hasPng = types.contains(png);
    const QString otherImage = firstImageType(types);
    const QString rtfType = firstOf(types, rtfTypes());
    const bool hasHtml = types.contains(html);
    const auto representation = [&reader](const QString &type) {
        bool cut = false;
        const QByteArray bytes = reader.data(type, ClipboardCapture::representationReadBytes, &cut);
        return cut ? QByteArray() : bytes;
    };
    const auto asText = [&] {
        if (!rtfType.isEmpty())
            found.rtf = representation(rtfType);
        if (hasHtml)
            found.html = representation(html);
        found.action = Action::text;
        return found;
    };
    if (!ClipboardText::isBlank(found.text) || !rtfType.isEmpty())
        return asText();
    if (hasPng || !otherImage.isEmpty()) {
        // PNG first, else TIFF, else the first other image type.
        found.image = reader.data(hasPng ? png : otherImage, SystemClipboardReader::unlimited);
        if (!found.image.isEmpty()) {
            found.action = Action::image;
            return found;
        }
        return hasHtml ? asText() : found;
    }
    return hasHtml ? asText() : found;
}

} // namespace

void ClipboardStore::pollClipboardIfChanged()
{
    if (!m_preferences.isEnabled)
        return;
    SystemClipboard &clipboard = *m_services.clipboard;
    const qint64 count = clipboard.changeCount();
    if (count == m_lastObservedChangeCount)
        return;
    m_lastObservedChangeCount = count;
    m_lastActivityTime = Scheduler::instance().now();
    if (m_lastOwnedChangeCount && *m_lastOwnedChangeCount != count)
        releaseOwnership();

    CapturedCopy copy;
    copy.changeCount = count;
    if (m_services.frontApplications) {
        // The password-manager rule asks what is in front; the record names
        // the application the copy came from, which is not the front one
        // when a script or a tool copied (then none, unless it shows a
        // window of its own).
        if (const std::optional<FrontApplication> front = m_services.frontApplications->frontApplication())
            copy.frontIdentifier = front->identifier;
        if (const std::optional<FrontApplication> owner =
                m_services.frontApplications->clipboardOwnerApplication()) {
            copy.sourceName = owner->name;
            copy.sourceIdentifier = owner->identifier;
        }
    }
    copy.createdAt = captureTime();
    m_busyOwnerRetryTask.cancel();
    readCopy(copy, 0);
}

void ClipboardStore::readCopy(const CapturedCopy &copy, int retries)
{
    SystemClipboard &clipboard = *m_services.clipboard;
    const ClipboardCapture::Rules rules{m_preferences.ignoreConcealedContent, copy.frontIdentifier,
                                        copy.sourceIdentifier};

    // The copy is read away from the main thread (the owner may take seconds
    // or send megabytes); only the newest copy's read counts. An older read
    // still under way is left to end on its own (its result is dropped): cut
    // off halfway through a transfer, it would leave an owner that serves
    // one client at a time (xclip) waiting for it, deaf to every other
    // request, while the change may not even have been a new owner's.
    auto found = std::make_shared<ClipboardCaptureRead>();
    auto ticket = std::make_shared<quint64>(0);
    *ticket = clipboard.read(
        [rules, found](SystemClipboardReader &reader) { *found = ClipboardCapture::read(reader, rules); }, this,
        [this, copy, found, ticket, retries] {
            m_captureReads.removeOne(*ticket);
            if (copy.changeCount != m_lastObservedChangeCount || !m_preferences.isEnabled)
                return;
            if (found->action == ClipboardCaptureRead::Action::nothing && found->ownerKeptBusy) {
                askBusyOwnerAgain(copy, retries);
                return;
            }
            recordCapture(copy, *found);
            m_settledChangeCount = copy.changeCount;
        });
    m_captureReads.append(*ticket);
}

bool ClipboardStore::hasSettledLatestChange() const
{
    return m_settledChangeCount == m_services.clipboard->changeCount();
}

void ClipboardStore::askBusyOwnerAgain(const CapturedCopy &copy, int retries)
{
    // The owner kept busy with another client (xclip serves one at a time)
    // and gave nothing: the same copy is read again later, while it is still
    // the one on the clipboard, a bounded number of times.
    if (retries >= busyOwnerRetries) {
        qWarning("Clipboard: the owner of a copy kept busy through %d reads; the copy is not recorded", retries + 1);
        m_settledChangeCount = copy.changeCount;
        return;
    }
    const double wait = std::min(busyOwnerFirstWait * double(1 << std::min(retries, 16)), busyOwnerLongestWait);
    m_busyOwnerRetryTask.set(Scheduler::instance().after(wait, this, [this, copy, retries] {
        if (copy.changeCount != m_lastObservedChangeCount || !m_preferences.isEnabled)
            return;
        readCopy(copy, retries + 1);
    }));
}

void ClipboardStore::cancelCaptureReads()
{
    for (const quint64 ticket : std::exchange(m_captureReads, {}))
        m_services.clipboard->cancelRead(ticket);
}

void ClipboardStore::recordCapture(const CapturedCopy &copy, const ClipboardCaptureRead &found)
{
    using Action = ClipboardCaptureRead::Action;
    switch (found.action) {
    case Action::nothing:
        return;
    case Action::files:
        recordFiles(found.paths, copy.sourceName, copy.sourceIdentifier, copy.createdAt, found.folders);
        return;
    case Action::text:
        recordText(found.text, found.rtf, found.html, copy.sourceName, copy.sourceIdentifier, copy.createdAt,
                   found.textIsCut, found.textCharacters);
        return;
    case Action::image:
        enqueueImageCapture(found.image, copy.sourceName, copy.sourceIdentifier, copy.createdAt, copy.changeCount);
        return;
    }
}

void ClipboardStore::recordText(const QString &text, const QByteArray &rtfData, const QByteArray &htmlData,
                                const std::optional<QString> &sourceAppName,
                                const std::optional<QString> &sourceIdentifier, const QDateTime &createdAt,
                                bool textIsCut, std::optional<qsizetype> characterCount)
{
    const QByteArray rtf = ClipboardText::boundedRepresentation(rtfData);
    const QByteArray html = ClipboardText::boundedRepresentation(htmlData);
    QString plain;
    const bool fromText = !ClipboardText::isBlank(text);
    if (fromText) {
        plain = text;
    } else {
        QString fromRtf;
        if (!rtf.isEmpty())
            fromRtf = ClipboardText::plainTextFromRtf(rtf);
        if (!fromRtf.isEmpty() && !ClipboardText::isBlank(fromRtf)) {
            plain = fromRtf;
        } else if (!html.isEmpty()) {
            plain = ClipboardText::plainTextFromHtml(html);
            if (plain.isEmpty())
                return;
        } else {
            return;
        }
    }
    bool cutHere = false;
    // A text counted as it was read is already cut to what a record keeps.
    const bool counted = fromText && characterCount && *characterCount <= ClipboardText::maxTextCharacters;
    if (!counted) {
        plain = ClipboardText::truncatedToCharacters(plain, ClipboardText::maxTextCharacters, &cutHere);
        characterCount = graphemeCount(plain);
    }
    // A text that was cut says so (the text read here, or the copy before it
    // reached the store); it is another content than its first part alone.
    const bool isCut = cutHere || (textIsCut && fromText);

    QByteArray hashed = QByteArrayLiteral("text:") + plain.toUtf8();
    if (isCut)
        hashed += QByteArrayLiteral("|cut");
    if (!rtf.isEmpty())
        hashed += QByteArrayLiteral("|rtf:") + rtf;
    if (!html.isEmpty())
        hashed += QByteArrayLiteral("|html:") + html;
    const QString hash = ClipboardText::sha256Hex(hashed, QStringLiteral("txt:"));

    if (refreshDuplicate(hash, createdAt, sourceAppName, sourceIdentifier, true))
        return;

    ClipboardItem item =
        newRecord(QUuid::createUuid(), ClipboardItemKind::text, createdAt, sourceAppName, sourceIdentifier);
    item.textContent = plain;
    item.textCharacterCount.value = characterCount;
    item.isTextCut = isCut;
    item.contentHash = hash;
    if ((!rtf.isEmpty() || !html.isEmpty()) && !m_storageDirectory.isEmpty()) {
        const QString folder = representationsDirectory();
        const QString base = ClipboardItem::idText(item.id);
        bool ok = ClipboardHistoryFiles::ensurePrivateDirectory(folder);
        if (ok && !rtf.isEmpty())
            ok = ClipboardHistoryFiles::writePrivateFile(folder + QLatin1Char('/') + base + QStringLiteral(".rtf"), rtf) == 0;
        if (ok && !html.isEmpty())
            ok = ClipboardHistoryFiles::writePrivateFile(folder + QLatin1Char('/') + base + QStringLiteral(".html"), html)
                == 0;
        if (ok) {
            if (!rtf.isEmpty())
                item.rtfFileName = base + QStringLiteral(".rtf");
            if (!html.isEmpty())
                item.htmlFileName = base + QStringLiteral(".html");
        }
    }
    upsertItem(std::move(item));
}

void ClipboardStore::recordFiles(const QStringList &paths, const std::optional<QString> &sourceAppName,
                                 const std::optional<QString> &sourceIdentifier, const QDateTime &createdAt,
                                 std::optional<qsizetype> folders)
{
    QStringList cleaned;
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QString standardized = QDir::cleanPath(path);
        if (!standardized.isEmpty() && !cleaned.contains(standardized))
            cleaned.append(standardized);
    }
    if (cleaned.isEmpty())
        return;
    ClipboardItem item =
        newRecord(QUuid::createUuid(), ClipboardItemKind::file, createdAt, sourceAppName, sourceIdentifier);
    item.filePaths = cleaned;
    // Paths dropped above were empty or repeated: the count still holds
    // when none was, else the folders are looked at again.
    if (cleaned.size() == paths.size())
        item.fileFolderCount.value = folders;
    item.contentHash = ClipboardText::sha256Hex(cleaned.join(QLatin1Char('\n')).toUtf8(), QStringLiteral("file:"));
    upsertItem(std::move(item));
    countFolders();
}

bool ClipboardStore::refreshDuplicate(const QString &contentHash, const QDateTime &createdAt,
                                      const std::optional<QString> &sourceAppName,
                                      const std::optional<QString> &sourceIdentifier, bool makeActive)
{
    const auto existing = std::find_if(m_items.begin(), m_items.end(), [&contentHash](const ClipboardItem &item) {
        return item.contentHash == contentHash;
    });
    if (existing == m_items.end())
        return false;
    existing->createdAt = createdAt;
    if (sourceAppName)
        existing->sourceAppName = sourceAppName;
    if (sourceIdentifier)
        existing->sourceBundleIdentifier = sourceIdentifier;
    if (makeActive)
        setActiveItem(existing->id);
    sortItems();
    trimToMaxCount();
    emit itemsChanged();
    schedulePersist();
    return true;
}

void ClipboardStore::upsertItem(ClipboardItem item)
{
    insertItem(std::move(item), true);
}

void ClipboardStore::insertItem(ClipboardItem item, bool makeActive)
{
    if (refreshDuplicate(item.contentHash, item.createdAt, item.sourceAppName, item.sourceBundleIdentifier,
                         makeActive))
        return;
    const QUuid id = item.id;
    m_items.prepend(std::move(item));
    if (makeActive)
        setActiveItem(id);
    sortItems();
    trimToMaxCount();
    emit itemsChanged();
    schedulePersist();
}

void ClipboardStore::enqueueImageCapture(const QByteArray &data, const std::optional<QString> &sourceAppName,
                                         const std::optional<QString> &sourceIdentifier, const QDateTime &createdAt,
                                         qint64 changeCount)
{
    ClipboardImagePipeline::Job job;
    job.rawImageData = data;
    job.imagesDirectory = imagesDirectory();
    job.maxPixelDimension = maxImagePixelDimension;
    job.sourceAppName = sourceAppName;
    job.sourceIdentifier = sourceIdentifier;
    job.createdAt = createdAt;
    QPointer<ClipboardStore> store(this);
    job.completion = [store, changeCount](std::optional<ClipboardPreparedImage> prepared) {
        if (!prepared)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, changeCount, prepared = std::move(*prepared)] {
                if (store) {
                    store->commitPreparedImage(prepared, changeCount);
                    return;
                }
                std::thread([path = prepared.filePath] { ClipboardHistoryFiles::deleteFiles({path}); }).detach();
            },
            Qt::QueuedConnection);
    };
    // A copied picture that cannot be stored is said once, in the
    // diagnostics (the copy itself stays on the clipboard).
    job.failed = [](const QString &reason) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reason] {
                AppDiagnosticStore::shared().record(QStringLiteral("剪贴板"), QStringLiteral("无法保存复制的图片"),
                                                    reason, Scheduler::instance().wallClock());
            },
            Qt::QueuedConnection);
    };
    m_imagePipeline->enqueue(std::move(job));
}

void ClipboardStore::commitPreparedImage(const ClipboardPreparedImage &prepared, qint64 changeCount)
{
    if (prepared.jobId != m_imagePipeline->latestJobId() || !m_preferences.isEnabled) {
        deleteOnPersistenceQueue({prepared.filePath});
        return;
    }
    // A picture prepared while something else was copied is kept, but what
    // the clipboard holds now stays the current record.
    const bool stillOnClipboard = changeCount == m_lastObservedChangeCount;
    if (refreshDuplicate(prepared.contentHash, prepared.createdAt, prepared.sourceAppName,
                         prepared.sourceIdentifier, stillOnClipboard)) {
        deleteOnPersistenceQueue({prepared.filePath});
        return;
    }
    ClipboardItem item = newRecord(prepared.itemId, ClipboardItemKind::image, prepared.createdAt,
                                   prepared.sourceAppName, prepared.sourceIdentifier);
    item.imageFileName = prepared.fileName;
    item.imagePixelWidth = prepared.pixelWidth;
    item.imagePixelHeight = prepared.pixelHeight;
    item.imageByteCount = prepared.byteCount;
    item.contentHash = prepared.contentHash;
    if (!prepared.unwrittenPng.isEmpty())
        m_unwrittenImages.insert(prepared.fileName, prepared.unwrittenPng);
    insertItem(std::move(item), stillOnClipboard);
}
