/*
 * Holds each access request until a test calls `answer`, which replies to all open ones together,
 * while `status` returns whatever the public field holds.
 */
#pragma once

#include <functional>
#include <vector>

#include "camera/CameraAccess.h"

// Camera access that tests set and answer by hand.
class FakeCameraAccess final : public CameraAccess {
public:
    CameraAuthorization status() const override { return authorization; }
    void requestAccess(std::function<void(bool granted)> answer) override { requests.push_back(std::move(answer)); }

    // Answers every open request.
    void answer(bool granted)
    {
        if (granted)
            authorization = CameraAuthorization::authorized;
        // Taken out first: a callback that asks again joins the emptied list and waits for the
        // next answer.
        std::vector<std::function<void(bool)>> open;
        open.swap(requests);
        for (auto &request : open)
            request(granted);
    }

    CameraAuthorization authorization = CameraAuthorization::authorized;
    std::vector<std::function<void(bool)>> requests;
};
