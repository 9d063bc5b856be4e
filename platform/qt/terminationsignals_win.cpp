#include "platform/qt/terminationsignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {
BOOL WINAPI onConsoleEvent(DWORD)
{
    // exit(), not quit(), which a window that hides on close would cancel.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return TRUE;
}
}

void quitOnTerminationSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
