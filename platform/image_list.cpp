// Image lists: pictures of one size, added one by one and named by index.
//
// The program never destroys an image list, so every list lives in one
// registry until the process ends; a handle is only used once it is found
// there.

#include "platform/image_list.h"

#include <algorithm>
#include <memory>

#include "platform/gdi_objects.h"

namespace {

std::vector<std::unique_ptr<HIMAGELIST__>>& imageLists()
{
    static std::vector<std::unique_ptr<HIMAGELIST__>> lists;
    return lists;
}

bool isImageList(HIMAGELIST list)
{
    const auto& lists = imageLists();
    return list != nullptr &&
           std::any_of(lists.begin(), lists.end(), [list](const auto& known) { return known.get() == list; });
}

}  // namespace

namespace platform {

QImage imageListImage(HIMAGELIST list, int index)
{
    if (!isImageList(list) || index < 0 || index >= static_cast<int>(list->images.size()))
        return {};
    return list->images[static_cast<std::size_t>(index)];
}

}  // namespace platform

HIMAGELIST ImageList_Create(int width, int height, UINT, int initial, int)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto list = std::make_unique<HIMAGELIST__>();
    list->width = width;
    list->height = height;
    list->images.reserve(static_cast<std::size_t>(std::max(initial, 0)));
    imageLists().push_back(std::move(list));
    return imageLists().back().get();
}

// The mask is not used: the pictures the program adds have no transparent parts.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP)
{
    const auto* bitmap = dynamic_cast<const PlatformBitmap*>(image);
    if (!isImageList(list) || bitmap == nullptr || bitmap->image.isNull())
        return -1;
    const QSize size(list->width, list->height);
    list->images.push_back(bitmap->image.size() == size ? bitmap->image.copy()
                                                        : bitmap->image.scaled(size, Qt::IgnoreAspectRatio,
                                                                               Qt::SmoothTransformation));
    return static_cast<int>(list->images.size()) - 1;
}

int ImageList_GetImageCount(HIMAGELIST list)
{
    return isImageList(list) ? static_cast<int>(list->images.size()) : 0;
}
