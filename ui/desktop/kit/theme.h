/*
 * Gathers the constants that the views draw and lay themselves out with, so that a change here
 * reaches each user at once. Several serve more than one widget: check the uses before tuning a
 * value for one of them. The colours are inline variables, so including files share one object for
 * each.
 */
#pragma once

#include <QColor>

// The sizes and colours every desktop view shares, in logical pixels.
namespace Theme {
// fromRgba() reads 0xAARRGGBB, so the leading FF is full opacity; this one is red 85, green 111,
// blue 254.
inline const QColor kThemeBlue = QColor::fromRgba(0xFF556FFE);
inline const QColor kBackgroundGrey = QColor::fromRgba(0xFFEFEEEE);
// Both the progress strip's track and the resting border of text fields.
inline const QColor kDivider = QColor::fromRgba(0xFFE4E4E4);
inline const QColor kTextPrimary = QColor::fromRgba(0xFF222222);
inline const QColor kTextSecondary = QColor::fromRgba(0xFF888888);
inline const QColor kLinkBlue = QColor::fromRgba(0xFF2F6BFF);
inline const QColor kWindowBorder = QColor::fromRgba(0xFFB8BCC8);
inline const QColor kHoverGrey = QColor::fromRgba(0xFFF6F6F8);
// The fourth argument is alpha out of 255: 40 is about 16% white.
inline const QColor kCaptionHover = QColor(255, 255, 255, 40);
inline const QColor kCloseHover = QColor::fromRgba(0xFFE81123);
inline const QColor kErrorRed = QColor::fromRgba(0xFFE0383E);
inline const QColor kDimLayer = QColor(0, 0, 0, 90);

constexpr int kWindowWidth = 850;
constexpr int kWindowHeight = 600;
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
constexpr int kPageToolbarHeight = 44;
constexpr int kDropDownEntryHeight = 48;

// Dialogs, toasts, the loading overlay and the floating menu.
inline const QColor kCardShadow = QColor(0, 0, 0, 60);
inline const QColor kToastBackground = QColor(0, 0, 0, 190);
inline const QColor kLoadingBox = QColor(0, 0, 0, 200);
inline const QColor kHoverTint = QColor(0, 0, 0, 18);
constexpr int kDialogMargin = 20;
constexpr int kDialogRadius = 8;
constexpr int kDialogTitleFontPx = 16;
// TextInputDialog's field grows to this many lines and scrolls beyond them.
constexpr int kDialogMaxLines = 6;
// Every question and one-field dialog: one width, narrower where the
// window is.
constexpr int kDialogWidth = 420;
constexpr int kButtonRadius = 4;
constexpr int kLoadingSpinnerSize = 45;
constexpr int kLoadingBoxRadius = 10;
constexpr int kToastRadius = 8;
// A minimum: ToastView makes the bar taller when its text wraps.
constexpr int kSnackBarHeight = 44;
constexpr int kSnackBarRadius = 6;
// Toast durations in milliseconds; ToastUtils uses the short one for the snack bar too.
constexpr int kShortToastMs = 1000;
constexpr int kLongToastMs = 3000;
constexpr int kMenuWidth = 120;
constexpr int kMenuRadius = 6;
constexpr int kMenuVerticalPadding = 10;
constexpr int kMenuEntryEstimate = 24;
constexpr int kMenuMoveMs = 75;
constexpr int kTopIconTextPadding = 8;
}
