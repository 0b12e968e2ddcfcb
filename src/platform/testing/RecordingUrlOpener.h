#pragma once

#include "platform/UrlOpener.h"

#include <QList>

// Records every URL instead of opening it and answers with `result`.
class RecordingUrlOpener final : public UrlOpener {
public:
    Result open(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }

    Result result = Result::started;
    QList<QUrl> opened;
};
