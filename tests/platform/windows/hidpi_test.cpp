// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// On a screen with two device pixels per pixel, the surface is shown scaled without smoothing,
// so a 2x2 dot stays a crisp 4x4 block of its own colour, painted or presented. The build runs
// this test with QT_SCALE_FACTOR=2.

#include "platform/drawing/CClientDC.h"
#include "tests/support/GameFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "view/CSkelvorView.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QWidget>

namespace {

class HiDpiTest : public GameFixture {};

TEST_F(HiDpiTest, ADotStaysCrispAtTwiceTheScale) {
    QWidget* widget = View()->Widget();
    ASSERT_DOUBLE_EQ(widget->devicePixelRatioF(), 2.0) << "run with QT_SCALE_FACTOR=2";
    Hook().ClientDC()->FillSolidRect(10, 10, 2, 2, 0xFF0000);
    GdiFlush();
    QImage shot;
    ASSERT_TRUE(WaitUntil([&] {
        shot = widget->grab().toImage();
        return shot.pixelColor(21, 21) == QColor(0, 0, 255);
    }));
    for (int y = 18; y < 26; ++y)
        for (int x = 18; x < 26; ++x) {
            const bool inside = x >= 20 && x < 24 && y >= 20 && y < 24;
            EXPECT_EQ(shot.pixelColor(x, y), inside ? QColor(0, 0, 255) : QColor(255, 255, 255))
                << x << "," << y;
        }
}

// A present writes the dot into the backing store's device pixels itself: the same 4x4 block at
// twice the widget's place in the window.
TEST_F(HiDpiTest, APresentedDotIsACrispBlockInTheBackingStore) {
    QWidget* widget = View()->Widget();
    widget->repaint();
    QCoreApplication::processEvents();
    const QPoint origin = widget->mapTo(widget->window(), QPoint(0, 0)) * 2;
    const auto colorAt = [&](int x, int y) {
        QPaintDevice* device = widget->backingStore()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return QColor();
        return static_cast<const QImage*>(device)->pixelColor(origin + QPoint(x, y));
    };
    Hook().ClientDC()->FillSolidRect(30, 30, 2, 2, 0xFF0000);
    GdiFlush();
    ASSERT_TRUE(WaitUntil([&] { return colorAt(61, 61) == QColor(0, 0, 255); }));
    for (int y = 58; y < 66; ++y)
        for (int x = 58; x < 66; ++x) {
            const bool inside = x >= 60 && x < 64 && y >= 60 && y < 64;
            EXPECT_EQ(colorAt(x, y), inside ? QColor(0, 0, 255) : QColor(255, 255, 255))
                << x << "," << y;
        }
}

} // namespace
