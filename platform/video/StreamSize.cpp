/*
 * Computes the even, square-pixel size of the sent picture from the captured size and its pixel
 * aspect ratio.
 */
#include "video/StreamSize.h"

#include <QtGlobal>
#include <cmath>

namespace video {

namespace {
int evenAtLeastTwo(double value)
{
    const int rounded = int(std::lround(value / 2.0)) * 2;
    return qMax(2, rounded);
}
} // namespace

QSize evenStreamSize(int width, int height, int parN, int parD, int wantedWidth)
{
    if (width <= 0 || height <= 0)
        return QSize(2, 2);
    if (parN <= 0 || parD <= 0)
        parN = parD = 1;
    // The shown width of the captured picture in square pixels.
    const double shownWidth = double(width) * parN / parD;
    const double sentWidth = wantedWidth > 0 ? wantedWidth : shownWidth;
    // Example: 1280x720, square pixels, wanted 641: width 642; height 641*720/1280 = 360.56,
    // rounded to 360.
    return QSize(evenAtLeastTwo(sentWidth), evenAtLeastTwo(sentWidth * height / shownWidth));
}

} // namespace video
