/*
 * File dialogs of Qt Widgets; each call blocks until the user answers.
 */
#pragma once

#include "platform/filedialogs.h"

class QtFileDialogs : public FileDialogs
{
public:
    QStringList openFiles() override;
    QString saveFile(const QString& suggestedName) override;
    QString chooseFolder() override;
};
