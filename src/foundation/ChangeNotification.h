#pragma once

#include <utility>

// The setter of a published value: stores `value` in `field` and emits
// `changed` on `object` when they differ. Whether the value changed.
template <typename Object, typename T, typename U>
bool assignAndNotify(Object *object, T &field, U &&value, void (Object::*changed)())
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    (object->*changed)();
    return true;
}
