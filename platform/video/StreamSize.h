#pragma once
// The size of the sent picture. The H.264 encoder takes 4:2:0 pictures only, whose width
// and height must be even, so the sent size is the wanted width (or the captured one) with
// the height that keeps the captured shape, each rounded to an even number.
#include <QSize>

namespace video {

// width x height: the captured size; parN/parD: its pixel aspect ratio (1/1 when unknown);
// wantedWidth: the sent width asked for, 0 or less keeps the captured width. The result
// has square pixels and is at least 2x2.
QSize evenStreamSize(int width, int height, int parN, int parD, int wantedWidth);

} // namespace video
