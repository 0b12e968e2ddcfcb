#pragma once

#include "platform/SendToDevice.h"

// Records what it was asked to send.
class RecordingSendToDevice final : public SendToDevice {
    Q_OBJECT
public:
    using SendToDevice::SendToDevice;

    void send(const QList<QUrl> &files) override { sent.append(files); }

    QList<QList<QUrl>> sent;
};
