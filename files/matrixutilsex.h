#pragma once

#include <QRect>

// Fits a picture into the 80 × 80 thumbnail square.
class MatrixUtilsEx
{
public:
    static constexpr int kThumbSide = 80;

    // The picture's size scaled so that its longer side is 80 (up or down),
    // truncated to whole pixels and at least 1, centred in the square.
    // Invalid for a 0 × 0 picture.
    static QRect centerRect(int width, int height);
};
