#pragma once
#include "platform/framework/icon.h"

#include <QIcon>

struct platform::Icon::Impl {
    QIcon icon;
    int imageCount = 0;
};
