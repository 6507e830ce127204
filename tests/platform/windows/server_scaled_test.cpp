// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What the X server shows of the view, read back from it, against the surface: at a whole
// scale every changed pixel arrives as a block of its own colour, nothing smoothed, the edges of
// each rectangle where they belong, and the same after the window was covered and uncovered.
// The build runs this program under an X server of its own (Xvfb) at QT_SCALE_FACTOR 1, 2 and 3:
// at 3 the server blows the pixels up, at 1 and 2 (on a server that draws on the CPU) the
// backing store presents them.

#include "platform/drawing/CClientDC.h"
#include "platform/drawing/CDC.h"
#include "platform/drawing/DeviceContext.h"
#include "tests/support/GameFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "view/CSkelvorView.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

class ServerScaledTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "run under an X server";
        m_widget = View()->Widget();
        m_widget->window()->show();
        ASSERT_TRUE(WaitUntil([&] {
            QWindow* handle = m_widget->window()->windowHandle();
            return handle && handle->isExposed();
        }));
        m_scale = int(std::lround(m_widget->devicePixelRatioF()));
        ASSERT_GE(m_scale, 1);
    }

    // The X server's pixels of the view inside area (the surface's pixels), one a device pixel.
    QImage Shown(const QRect& area) const {
        QWidget* top = m_widget->window();
        const QPoint at = m_widget->mapTo(top, area.topLeft());
        const QPixmap shot =
            top->screen()->grabWindow(top->winId(), at.x(), at.y(), area.width(), area.height());
        return shot.toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Where the server's pixels inside area differ from the surface's, each a block of m_scale;
    // empty where all agree.
    std::string Mismatch(const QRect& area) const {
        const QImage shot = Shown(area);
        if (shot.size() != area.size() * m_scale)
            return "a grab of " + std::to_string(shot.width()) + "x" +
                   std::to_string(shot.height());
        CDC* dc = Hook().ClientDC();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QPoint p = area.topLeft() + QPoint(x / m_scale, y / m_scale);
                const COLORREF want = dc->GetPixel(p.x(), p.y());
                const COLORREF got = DeviceContext::FromRgb(shot.pixel(x, y));
                if (got != want)
                    return "device pixel " + std::to_string(x) + "," + std::to_string(y) +
                           " of surface pixel " + std::to_string(p.x()) + "," +
                           std::to_string(p.y()) + ": " + std::to_string(got) + " for " +
                           std::to_string(want);
            }
        return {};
    }

    // Waits until the server shows the surface inside area; the mismatch left otherwise.
    std::string ShownInTime(const QRect& area) const {
        std::string left;
        WaitUntil([&] {
            left = Mismatch(area);
            return left.empty();
        });
        return left;
    }

    QWidget* m_widget = nullptr;
    int m_scale = 1;
};

TEST_F(ServerScaledTest, EveryChangedPixelIsShownAsABlockWithItsEdgesInPlace) {
    CDC* dc = Hook().ClientDC();
    // Every pixel a colour of its own, so that a pixel taken from its neighbour, a smoothed
    // edge or a rectangle a pixel off shows.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 37; ++x)
            dc->FillSolidRect(40 + x, 30 + y, 1, 1, RGB(BYTE(x * 7), BYTE(y * 10), BYTE(x ^ y)));
    dc->FillSolidRect(101, 7, 2, 2, RGB(0, 0, 255)); // the runner's dot, apart
    GdiFlush();
    EXPECT_EQ(ShownInTime(QRect(36, 26, 45, 32)), "");
    EXPECT_EQ(ShownInTime(QRect(99, 5, 6, 6)), "");

    // Changes inside what was shown: only they are presented, and they must all arrive.
    dc->FillSolidRect(43, 33, 3, 5, RGB(255, 0, 0));
    dc->FillSolidRect(76, 53, 1, 1, RGB(0, 255, 0)); // the picture's last pixel
    dc->FillSolidRect(101, 7, 2, 2, RGB(255, 255, 255));
    dc->FillSolidRect(102, 8, 2, 2, RGB(0, 0, 255)); // the dot a step on
    GdiFlush();
    EXPECT_EQ(ShownInTime(QRect(36, 26, 45, 32)), "");
    EXPECT_EQ(ShownInTime(QRect(99, 5, 7, 7)), "");
}

TEST_F(ServerScaledTest, AWindowCoveredAndUncoveredShowsTheSurfaceStill) {
    CDC* dc = Hook().ClientDC();
    dc->FillSolidRect(20, 20, 30, 20, RGB(200, 40, 40));
    GdiFlush();
    const QRect area(10, 10, 50, 40);
    ASSERT_EQ(ShownInTime(area), "");
    // A window over the view and gone again: the server asks the program for what it covered.
    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    cover.setGeometry(QRect(m_widget->mapToGlobal(QPoint(0, 0)), QSize(80, 70)));
    cover.show();
    ASSERT_TRUE(WaitUntil([&] {
        return cover.windowHandle() && cover.windowHandle()->isExposed() &&
               Shown(QRect(30, 30, 1, 1)).pixel(0, 0) != QColor(200, 40, 40).rgb();
    }));
    cover.hide();
    EXPECT_EQ(ShownInTime(area), "");
}

} // namespace
