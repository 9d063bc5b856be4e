#include "ui/desktop/kit/dtcommonviewhelper.h"

#include "core/logutils.h"
#include "platform/filedialogs.h"
#include "ui/desktop/kit/commonviewhelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
constexpr qint64 kChunk = 1 << 20;

// Through a temporary beside the target, so a failed copy leaves no partial
// file and an existing target stays intact until the copy is whole.
QString copySync(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return from + QStringLiteral(": ") + source.errorString();
    QSaveFile target(to);
    // Unbuffered, so that a write the disk refuses fails here and not
    // unnoticed while commit() closes the file.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return to + QStringLiteral(": ") + target.errorString();
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(kChunk);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError)
            return from + QStringLiteral(": ") + source.errorString();
        if (target.write(buffer) != buffer.size())
            return to + QStringLiteral(": ") + target.errorString();
    }
    if (!target.commit())
        return to + QStringLiteral(": ") + target.errorString();
    return {};
}

QCoro::Task<> copyLogged(QString from, QString to)
{
    // Lambdas and futures stay out of co_await expressions: gcc 12 destroys
    // their captures twice.
    auto job = [from, to] { return copySync(from, to); };
    QFuture<QString> copied = QtConcurrent::run(std::move(job));
    const QString error = co_await copied;
    if (!error.isEmpty())
        LogUtils::e(QStringLiteral("save failed: ") + error);
}
}

DTCommonViewHelper::DTCommonViewHelper(FileDialogs& dialogs)
    : m_dialogs(dialogs)
{
}

QCoro::Task<> DTCommonViewHelper::saveFile(QWidget* context, QString path)
{
    // The dialog runs its own event loop, during which context may go.
    QPointer<QWidget> guardedContext = context;
    const QString target = m_dialogs.saveFile(QFileInfo(path).fileName());
    if (target.isEmpty())
        co_return;
    std::function<QCoro::Task<>()> copy = [path, target] { return copyLogged(path, target); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(guardedContext, std::move(copy));
}

QCoro::Task<> DTCommonViewHelper::saveFiles(QWidget* context, QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    if (paths.size() == 1) {
        co_await saveFile(context, paths.first());
        co_return;
    }
    QPointer<QWidget> guardedContext = context;
    const QString folder = m_dialogs.chooseFolder();
    if (folder.isEmpty())
        co_return;
    auto copyAll = [](QStringList sources, QString into) -> QCoro::Task<> {
        for (const QString& source : sources) {
            const QString target = QDir(into).filePath(freeName(into, QFileInfo(source).fileName()));
            co_await copyLogged(source, target);
        }
    };
    std::function<QCoro::Task<>()> copy = [copyAll, paths, folder] { return copyAll(paths, folder); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(guardedContext, std::move(copy));
}

QString DTCommonViewHelper::freeName(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name)))
        return name;
    const QFileInfo info(name);
    // ".bashrc" has no stem to number: the number goes after the whole name.
    const bool hasStem = !info.completeBaseName().isEmpty() && !info.suffix().isEmpty();
    const QString stem = hasStem ? info.completeBaseName() : name;
    const QString suffix = hasStem ? QStringLiteral(".") + info.suffix() : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
        if (!QFileInfo::exists(dir.filePath(candidate)))
            return candidate;
    }
}
