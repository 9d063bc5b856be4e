#include "files/matrixutilsex.h"

QRect MatrixUtilsEx::centerRect(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // sx = 80 / width >= sy = 80 / height exactly when height >= width. Whole
    // numbers keep the truncation exact (30 × 60 gives 40, not 39.999…).
    const qint64 side = kThumbSide;
    int w = kThumbSide;
    int h = kThumbSide;
    if (height >= width)
        w = int(std::max<qint64>(1, side * width / height));
    else
        h = int(std::max<qint64>(1, side * height / width));
    return QRect((kThumbSide - w) / 2, (kThumbSide - h) / 2, w, h);
}
