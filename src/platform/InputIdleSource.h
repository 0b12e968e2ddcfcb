#pragma once

#include <memory>

// Seconds since the user last moved the pointer, clicked, scrolled or typed.
class InputIdleSource {
public:
    virtual ~InputIdleSource() = default;
    // 0 when the display server cannot tell.
    virtual double secondsSinceLastInput() const = 0;

    // The X screen saver extension's idle time; a source answering 0 elsewhere.
    static std::unique_ptr<InputIdleSource> create();
};
