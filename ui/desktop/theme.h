/*
 * Plain constants with no behaviour: inline colour objects, one per program however many sources
 * include them, and compile-time integer sizes.
 */
#pragma once

#include <QColor>

// The sizes and colours every desktop view shares, in logical pixels.
namespace Theme {
// fromRgba reads alpha first, as 0xAARRGGBB, so the leading FF makes these opaque.
inline const QColor kThemeBlue = QColor::fromRgba(0xFF556FFE);
inline const QColor kBackgroundGrey = QColor::fromRgba(0xFFEFEEEE);
inline const QColor kDivider = QColor::fromRgba(0xFFE4E4E4);
inline const QColor kTextPrimary = QColor::fromRgba(0xFF222222);
inline const QColor kTextSecondary = QColor::fromRgba(0xFF888888);
inline const QColor kLinkBlue = QColor::fromRgba(0xFF2F6BFF);
inline const QColor kHoverGrey = QColor::fromRgba(0xFFF6F6F8);
// Here alpha comes last: 40 of 255 is about 16 percent white, letting the colour beneath show
// through.
inline const QColor kCaptionHover = QColor(255, 255, 255, 40);
inline const QColor kCloseHover = QColor::fromRgba(0xFFE81123);
inline const QColor kDimLayer = QColor(0, 0, 0, 90);

constexpr int kWindowWidth = 850;
constexpr int kWindowHeight = 600;
// Keep the minimums at or below the default size, or they override it.
constexpr int kWindowMinWidth = 600;
constexpr int kWindowMinHeight = 400;

constexpr int kTitleBarHeight = 40;
constexpr int kNavWidth = 240;
constexpr int kNavRowHeight = 60;
constexpr int kNavDividerWidth = 2;
constexpr int kNodeIconSize = 45;
constexpr int kNodeIconRadius = 4;
constexpr int kCaptionIconSize = 18;
constexpr int kCaptionButtonWidth = 40;
constexpr int kNavTextSize = 14;
constexpr int kSmallTextSize = 11;
constexpr int kNavHeaderHeight = 40;
}
