// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The registered document type as the desktop sees it. Its own program, because the MIME
// database reads its folders once per process, on first use.

#include "platform/shell/ShellFileTypes.h"

#include "tests/support/QtApp.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

TEST(RegisteredMimeTypeTest, SkvFilesMapToTheDocumentType) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "shared-mime-info not installed";
    EnsureQtApp();
    TempHome home;
    const ShellFileTypes types(
        ShellFileTypes::DocString::Parse(
            "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document"),
        "/usr/games/skelvor");
    ASSERT_TRUE(types.Register({}, {}));

    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile("x.skv", QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name().toStdString(), "application/x-skelvor");
    EXPECT_EQ(type.comment().toStdString(), "Skelv Document");
    EXPECT_EQ(type.iconName().toStdString(), "application-x-skelvor");
}

} // namespace
