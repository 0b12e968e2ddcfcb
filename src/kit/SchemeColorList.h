#pragma once

#include <QVariantList>

#include <initializer_list>

#include "kit/AppColor.h"

// The light and dark values of `colors`, as a widget lists the pen colours
// of the texts it draws quiet or inactive on purpose (its dynamic
// properties "quietText" and "inactiveText", which the tests' layout check
// reads).
inline QVariantList bothSchemes(std::initializer_list<DynamicColor> colors)
{
    QVariantList list;
    for (const DynamicColor &color : colors)
        list << color.light() << color.dark();
    return list;
}
