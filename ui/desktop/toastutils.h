/*
 * Declares calls that show a passing text over a widget's window, and one that reads it back.
 */
#pragma once

#include <QString>

class QWidget;

namespace ToastUtils {
void showShortToast(QWidget* context, const QString& text);
void showToast(QWidget* context, const QString& text);
void showSnackBar(QWidget* context, const QString& text);
void showShortToastEx(QWidget* context, const QString& text);
QString currentToastText(QWidget* context);
}
