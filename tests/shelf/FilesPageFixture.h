#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>

#include "ShelfModelFixture.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/RecordingFileOpener.h"
#include "platform/testing/RecordingSendToDevice.h"
#include "shelf/FreedesktopThumbnails.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridDrag.h"
#include "shelf/page/FilesGridView.h"

// Runs no real drag: records what it was handed and keeps the drag running
// until the test finishes it, as the system's drag runs on after the
// gesture that started it.
struct RecordingFileDragStarter final : FileDragStarter {
    void start(QMimeData *data, const QPixmap &picture, const QPoint &hotSpot,
               std::function<void(Qt::DropAction)> finished) override
    {
        urls.append(data->urls());
        internalIDs.append(QString::fromUtf8(data->data(ExternalFileDragController::internalFileDragType)));
        texts.append(data->text());
        pictureSize = picture.deviceIndependentSize();
        this->hotSpot = hotSpot;
        delete data;
        running.append(std::move(finished));
    }
    // Ends the oldest running drag with the receiver's `action`.
    void finish(Qt::DropAction action = Qt::CopyAction)
    {
        ASSERT_FALSE(running.isEmpty());
        const std::function<void(Qt::DropAction)> done = running.takeFirst();
        done(action);
    }

    QList<QList<QUrl>> urls;
    QStringList internalIDs;
    QStringList texts;
    QSizeF pictureSize;
    QPoint hotSpot;
    QList<std::function<void(Qt::DropAction)>> running;
};

// A files page over the fixture's shelf, 800 × 520, with recording
// doubles for sending, opening, alerts and drags out.
struct FilesPageFixture : ShelfModelFixture {
    RecordingSendToDevice sender;
    RecordingFileOpener opener;
    RecordingAlertPresenter alerts;
    RecordingFileDragStarter starter;
    QList<bool> keyboardRequests;
    QList<bool> authorizationRequests;
    std::unique_ptr<FilesGridView> page;

    void TearDown() override
    {
        page.reset();
        ShelfModelFixture::TearDown();
    }

    FilesGridView &makePage(bool acceptsKeyboard = true, bool show = true)
    {
        FilesGridView::Hooks hooks;
        hooks.sendToDevice = &sender;
        hooks.alerts = &alerts;
        hooks.fileOpener = &opener;
        hooks.fileDrags = &starter;
        hooks.onKeyboardCapture = [this](bool on) { keyboardRequests << on; };
        hooks.onRequestAuthorization = [this](bool useDefault) { authorizationRequests << useDefault; };
        page = std::make_unique<FilesGridView>(*provider, location, acceptsKeyboard, hooks);
        page->resize(800, 520);
        if (show) {
            page->show();
            settle(*provider);
            scheduler.runPending();
        }
        return *page;
    }

    std::optional<StagingFileItem> visible(const QString &name) const
    {
        for (const StagingFileItem &item : provider->filteredFiles())
            if (item.name == name)
                return item;
        return std::nullopt;
    }
    // The cell frame of a listed entry in grid-area coordinates.
    QRectF frameOf(const QString &name) const
    {
        const auto item = visible(name);
        EXPECT_TRUE(item) << name.toStdString();
        return item ? page->fileFrame(*item).value_or(QRectF()) : QRectF();
    }
    bool key(int key, bool autoRepeat = false) { return page->handlePreviewKey(key, autoRepeat); }
};
