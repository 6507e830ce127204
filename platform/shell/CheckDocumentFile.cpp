// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CheckDocumentFile.h"

#include "platform/shell/AtomicFile.h"

#include <cerrno>
#include <cstring>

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
    // Opened too, to know that it may be read; a pipe or device is not opened at all.
    int fd = -1;
    const int error = path.IsEmpty() ? ENOENT : OpenRegularFile(path.str(), fd);
    if (fd >= 0)
        ::close(fd);
    if (error == 0)
        return true;

    CString reason;
    if (error == kNotRegularFile)
        reason = "通常のファイルではありません。";
    else if (const char* known = Reason(error))
        reason = known;
    else
        reason.Format("ファイルを読み取れません (%s)。", std::strerror(error));
    errorText.Format("ファイル \"%s\" を開けません。\n%s", path.c_str(), reason.c_str());
    return false;
}
