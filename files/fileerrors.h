#pragma once

#include "core/commonerror.h"

// Failures of the file operations, as peers and the explorer see them.
namespace FileErrors {
// What arrived is not the file the sender holds: it changed meanwhile or
// was damaged on the way.
inline const QString kVerifyFailed = QStringLiteral("文件校验失败");

inline CommonError make(const char* strCode, const char* message)
{
    return CommonError { QString::fromUtf8(message), CommonErrors::kGeneric, QString::fromLatin1(strCode) };
}
inline CommonError invalidUri()
{
    return make("invaliduri", "无效路径");
}
inline CommonError notExist()
{
    return make("notexist", "当前目录不存在");
}
inline CommonError invalidFolder()
{
    return make("invaliduri", "无效目录");
}
inline CommonError notDir()
{
    return make("notdir", "非目录");
}
inline CommonError notFile()
{
    return make("notfile", "非文件");
}
inline CommonError newFolderFailed()
{
    return make("-1", "创建文件夹失败");
}
inline CommonError renameFailed()
{
    return make("-1", "重命名失败");
}
inline CommonError deleteFailed()
{
    return make("-1", "删除失败");
}
// An upload's target folder does not resolve or does not exist.
inline CommonError folderMissing()
{
    return make("-1", "目录不存在");
}
inline CommonError internalError()
{
    return make("-1", "内部错误");
}
// A continued upload whose offset is not what the receiver holds, or whose
// body ended before the file did: the sender asks for the offset again.
inline CommonError uploadOffsetMismatch()
{
    return make("offset", "续传位置不符");
}
}
