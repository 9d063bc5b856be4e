#include "files/transferfailure.h"

#include "files/fileerrors.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

TransferFailure transferFailureOf(const HttpResult<QString>& result)
{
    if (result.isSuccessful())
        return TransferFailure::None;
    if (result.transportFailure) {
        switch (*result.transportFailure) {
        case HttpErrorKind::ConnectTimeout:
        case HttpErrorKind::ConnectFailed:
        case HttpErrorKind::Other:
            return TransferFailure::PeerOffline;
        case HttpErrorKind::SendTimeout:
        case HttpErrorKind::ReceiveTimeout:
            return TransferFailure::NoResponse;
        case HttpErrorKind::Cancel:
            return TransferFailure::Cancelled;
        case HttpErrorKind::TooLarge:
            // More bytes than the listing said: the file grew on the peer.
            return TransferFailure::Changed;
        case HttpErrorKind::Local:
            return TransferFailure::LocalFile;
        case HttpErrorKind::BadResponse:
            return TransferFailure::Refused;
        }
    }
    if (result.message == FileErrors::kVerifyFailed)
        return TransferFailure::Changed;
    // An answer of the peer's own (an envelope or a status) carries a code
    // text or a status code; the rest failed on this side.
    return result.code > 0 || !result.codeText.isEmpty() ? TransferFailure::Refused : TransferFailure::Other;
}

bool onFullDisk(const QString& path, qint64 bytesNeeded)
{
    // The file may not exist (yet): its folder tells the volume.
    const QFileInfo info(path);
    const QStorageInfo volume(info.exists() ? info.absoluteFilePath() : info.absolutePath());
    if (!volume.isValid())
        return false;
    const qint64 block = std::max<qint64>(volume.blockSize(), 4096);
    return volume.bytesAvailable() < std::max(bytesNeeded, block);
}
