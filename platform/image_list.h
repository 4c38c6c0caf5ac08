#pragma once
// Inside the platform: what an image list handle stands for, and how the
// tree-view reads its pictures.

#include <QImage>

#include <vector>

#include "platform/commctrl.h"

struct HIMAGELIST__ {
    int width = 0;
    int height = 0;
    std::vector<QImage> images;
};

namespace platform {

// The picture at the index, or a null image when the list or the index is
// not one the program made.
QImage imageListImage(HIMAGELIST list, int index);

}  // namespace platform
