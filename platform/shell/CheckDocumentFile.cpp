// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CheckDocumentFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* Reason(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "ファイルが見つかりません。";
    case EACCES:
    case EPERM:
        return "ファイルを読み取る権限がありません。";
    case EISDIR:
        return "フォルダーはドキュメントとして開けません。";
    case ENAMETOOLONG:
        return "ファイル名が長すぎます。";
    case ELOOP:
        return "シンボリック リンクが循環しています。";
    default:
        return nullptr;
    }
}

} // namespace

bool CheckDocumentFile(const CString& path, CString& errorText) {
    int error = 0;
    if (path.IsEmpty()) {
        error = ENOENT;
    } else {
        // Open and look at the opened file, so that nothing can swap it in between; O_NONBLOCK
        // keeps a named pipe from stalling the start.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            struct stat info {};
            if (::fstat(fd, &info) != 0)
                error = errno;
            else if (S_ISDIR(info.st_mode))
                error = EISDIR;
            else if (!S_ISREG(info.st_mode))
                error = -1;
            ::close(fd);
        }
    }
    if (error == 0)
        return true;

    CString reason;
    if (error == -1)
        reason = "通常のファイルではありません。";
    else if (const char* known = Reason(error))
        reason = known;
    else
        reason.Format("ファイルを読み取れません (%s)。", std::strerror(error));
    errorText.Format("ファイル \"%s\" を開けません。\n%s", path.c_str(), reason.c_str());
    return false;
}
