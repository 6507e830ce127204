// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The view's shared drawing surface: pixels as last painted, the invalid colour outside,
// clipping, resizing, erasing, and flushes coalesced into one present request.

#include "platform/drawing/CClientDC.h"
#include "platform/drawing/CDC.h"
#include "platform/drawing/WindowSurface.h"
#include "platform/kernel/Kernel.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "view/CSkelvorView.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;

TEST(WindowSurfaceTest, PixelsReadBackAsPaintedAndInvalidOutside) {
    WindowSurface surface;
    surface.Resize(40, 30);
    EXPECT_EQ(surface.GetBkColor(), kWhite);
    EXPECT_EQ(surface.GetPixel(0, 0), kWhite);
    surface.FillSolidRect(CRect(38, 28, 42, 32), kBlue); // clipped at the corner
    EXPECT_EQ(surface.GetPixel(39, 29), kBlue);
    EXPECT_EQ(surface.GetPixel(37, 29), kWhite);
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {40, 0}, {0, 30}, {40, 30}})
        EXPECT_EQ(surface.GetPixel(x, y), CLR_INVALID) << x << "," << y;
    // Every colour reads back exactly, none of them the invalid one.
    surface.FillSolidRect(CRect(0, 0, 1, 1), 0x123456);
    EXPECT_EQ(surface.GetPixel(0, 0), 0x123456u);
}

// A size change leaves the background wherever no thread has drawn since: shrunk and grown
// again, nothing of a picture cut at the old edge stays. The same size keeps the picture.
TEST(WindowSurfaceTest, ASizeChangeErasesTheWholeFieldAndTheSameSizeNothing) {
    struct Row {
        int width, height;
        COLORREF inside; // at (9, 4) afterwards
    };
    const Row rows[] = {{10, 10, kBlue}, {20, 5, kWhite}, {5, 5, CLR_INVALID}, {20, 20, kWhite}};
    for (const Row& row : rows) {
        WindowSurface surface;
        surface.Resize(10, 10);
        surface.FillSolidRect(CRect(0, 0, 10, 10), kBlue);
        surface.Resize(row.width, row.height);
        EXPECT_EQ(surface.GetPixel(9, 4), row.inside) << row.width << "x" << row.height;
        EXPECT_EQ(surface.GetPixel(row.width, 0), CLR_INVALID);
    }
    WindowSurface surface;
    surface.Resize(10, 10);
    surface.FillSolidRect(CRect(0, 0, 10, 10), kBlue);
    surface.Resize(5, 10);
    surface.Resize(10, 10);
    EXPECT_EQ(surface.GetPixel(2, 2), kWhite);
    EXPECT_EQ(surface.GetPixel(7, 2), kWhite);
    surface.FillSolidRect(CRect(0, 0, 10, 10), kBlue);
    surface.Erase();
    EXPECT_EQ(surface.GetPixel(9, 4), kWhite);
}

// Paint hands the surface over in bands: a wide rectangle, then one reaching past the surface's
// edges, arrive whole on the painter and leave the rest of the target alone.
TEST(WindowSurfaceTest, PaintCopiesEveryRowOfTheRectangleAndNothingElse) {
    WindowSurface surface;
    surface.Resize(300, 120); // 13 rows a band at this width
    for (int y = 0; y < 120; ++y)
        surface.FillSolidRect(CRect(0, y, 300, y + 1), RGB(BYTE(y), BYTE(255 - y), 7));
    surface.FillSolidRect(CRect(10, 10, 290, 11), 0x123456);
    const struct {
        QRect painted;
        QRect expected; // what of it lies on the surface
    } cases[] = {
        {{0, 0, 300, 120}, {0, 0, 300, 120}},
        {{250, 100, 100, 60}, {250, 100, 50, 20}},
        {{-5, -5, 20, 20}, {0, 0, 15, 15}},
    };
    for (const auto& c : cases) {
        QImage target(320, 140, QImage::Format_RGB32);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            surface.Paint(painter, c.painted);
        }
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const COLORREF want = c.expected.contains(x, y) ? surface.GetPixel(x, y) : 0;
                ASSERT_EQ(DeviceContext::FromRgb(target.pixel(x, y)), want)
                    << x << "," << y << " painting " << c.painted.x() << "," << c.painted.y();
            }
    }
}

// On a device of two or three device pixels to a pixel, each pixel arrives as a block of its own
// colour, at the rectangle's place and nowhere else.
TEST(WindowSurfaceTest, PaintAtAWholeScaleGivesEachPixelABlock) {
    WindowSurface surface;
    surface.Resize(300, 60); // bands of 13 rows, the last one short
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; x += 3)
            surface.FillSolidRect(CRect(x, y, x + 3, y + 1),
                                  RGB(BYTE(x), BYTE(y * 4), BYTE(x + y)));
    const QRect painted(7, 3, 290, 50);
    for (const int scale : {2, 3}) {
        QImage target(310 * scale, 60 * scale, QImage::Format_RGB32);
        target.setDevicePixelRatio(scale);
        target.fill(Qt::black);
        {
            QPainter painter(&target);
            surface.Paint(painter, painted);
        }
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint at(x / scale, y / scale);
                const COLORREF want = painted.contains(at) ? surface.GetPixel(at.x(), at.y()) : 0;
                ASSERT_EQ(DeviceContext::FromRgb(target.pixel(x, y)), want)
                    << x << "," << y << " at scale " << scale;
            }
    }
}

// A present's write into the backing store's pixels: each pixel a block at every whole scale, the
// blocks at the origin given, rows of every width (whole runs of four pixels, and the ones left),
// and no pixel of the target outside them touched.
TEST(WindowSurfaceTest, PaintOntoGivesEachPixelABlockAtItsPlaceAndTouchesNothingElse) {
    WindowSurface surface;
    surface.Resize(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            surface.FillSolidRect(CRect(x, y, x + 1, y + 1),
                                  RGB(BYTE(x * 6), BYTE(y * 8), BYTE(x + y)));
    struct Case {
        int scale;
        QRect painted;
    };
    const Case cases[] = {
        {1, QRect(3, 2, 17, 5)},  {2, QRect(0, 0, 40, 30)}, {2, QRect(5, 7, 1, 3)},
        {3, QRect(1, 1, 8, 4)},   {3, QRect(2, 9, 7, 6)},   {3, QRect(33, 20, 10, 12)},
        {4, QRect(6, 3, 13, 11)}, {5, QRect(4, 4, 6, 2)},
    };
    const QPoint origin(7, 5);
    for (const Case& c : cases) {
        QImage target(41 * c.scale + 9, 31 * c.scale + 7, QImage::Format_RGB32);
        target.fill(Qt::black);
        ASSERT_TRUE(surface.PaintOnto(target, c.painted, origin, c.scale));
        const QRect shown = c.painted & QRect(0, 0, 40, 30);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QPoint in(x - origin.x(), y - origin.y());
                const QPoint at(in.x() >= 0 ? in.x() / c.scale : -1,
                                in.y() >= 0 ? in.y() / c.scale : -1);
                const COLORREF want = shown.contains(at) ? surface.GetPixel(at.x(), at.y()) : 0;
                ASSERT_EQ(DeviceContext::FromRgb(target.pixel(x, y)), want)
                    << x << "," << y << " at scale " << c.scale << " painting " << c.painted.x()
                    << "," << c.painted.y() << " " << c.painted.width() << "x"
                    << c.painted.height();
            }
    }
    // Blocks that would not all fit write nothing.
    QImage small(40 * 3 - 1, 30 * 3, QImage::Format_RGB32);
    small.fill(Qt::black);
    EXPECT_FALSE(surface.PaintOnto(small, QRect(0, 0, 40, 30), QPoint(0, 0), 3));
    EXPECT_EQ(small.pixel(0, 0), QColor(Qt::black).rgb());
}

TEST(WindowSurfaceTest, ManyFlushesFromManyThreadsMakeOnePresentRequest) {
    WindowSurface surface;
    surface.Resize(100, 100);
    surface.TakeChanged();
    std::atomic<int> requests{0};
    surface.SetPresentRequest([&] { requests.fetch_add(1); });
    std::vector<std::thread> painters;
    for (int t = 0; t < 4; ++t)
        painters.emplace_back([&surface, t] {
            for (int i = 0; i < 200; ++i) {
                surface.FillSolidRect(CRect(t * 10, i % 50, t * 10 + 2, i % 50 + 2), kBlue);
                surface.Flush();
            }
        });
    for (auto& p : painters)
        p.join();
    EXPECT_EQ(requests.load(), 1);
    const QRegion changed = surface.TakeChanged();
    EXPECT_TRUE(changed.contains(QPoint(31, 49)));
    EXPECT_FALSE(changed.contains(QPoint(99, 99)));
    // While the present goes on, flushes ask for nothing; once a present found nothing changed
    // and ended, the next flush with something drawn asks again, and one with nothing does not.
    surface.FillSolidRect(CRect(0, 0, 1, 1), kWhite);
    surface.Flush();
    EXPECT_EQ(requests.load(), 1);
    EXPECT_FALSE(surface.EndPresenting()) << "a change came in: the present goes on";
    EXPECT_EQ(surface.TakeChanged(), QRegion(0, 0, 1, 1));
    EXPECT_TRUE(surface.EndPresenting());
    surface.Flush();
    EXPECT_EQ(requests.load(), 1);
    surface.FillSolidRect(CRect(0, 0, 1, 1), kBlue);
    surface.Flush();
    EXPECT_EQ(requests.load(), 2);
}

// A flush inside a critical section asks for its present only once the section is left, so that
// the wake-up of the main thread never keeps the section held.
TEST(WindowSurfaceTest, PresentRequestWaitsUntilTheFlushingThreadLeavesItsSection) {
    WindowSurface surface;
    surface.Resize(10, 10);
    surface.TakeChanged();
    int requests = 0;
    surface.SetPresentRequest([&] { ++requests; });
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    surface.FillSolidRect(CRect(0, 0, 2, 2), kBlue);
    surface.Flush();
    EXPECT_EQ(requests, 0);
    LeaveCriticalSection(&section);
    EXPECT_EQ(requests, 1);
}

// Many more changed rectangles than the surface keeps apart: what is taken still covers them all.
TEST(WindowSurfaceTest, ChangesPastTheKeptRectanglesAreStillCovered) {
    WindowSurface surface;
    surface.Resize(200, 10);
    surface.TakeChanged();
    for (int x = 0; x < 200; x += 4)
        surface.FillSolidRect(CRect(x, x % 10, x + 1, x % 10 + 1), kBlue);
    surface.Flush();
    const QRegion changed = surface.TakeChanged();
    for (int x = 0; x < 200; x += 4)
        EXPECT_TRUE(changed.contains(QPoint(x, x % 10))) << x;
    EXPECT_FALSE(changed.contains(QPoint(199, 9)));
}

// What a present takes is the changed rectangles as a region of the toolkit's own making (the
// same bands and order as one built up by unions, so that any operation on it holds), and those
// that lie close together as the one rectangle that holds them.
TEST(WindowSurfaceTest, TheChangesTakenAreTheRegionOfTheChangedRectangles) {
    const struct {
        const char* name;
        std::vector<QRect> written;
        QRegion changed; // empty: the union of written
    } cases[] = {
        {"one", {{5, 5, 50, 50}}, {}},
        {"side by side, apart", {{0, 0, 50, 50}, {80, 20, 50, 50}}, {}},
        {"one above the other, apart", {{0, 0, 50, 50}, {10, 80, 50, 50}}, {}},
        {"bands of three", {{0, 0, 50, 50}, {100, 20, 50, 50}, {0, 60, 50, 30}}, {}},
        {"touching in a band", {{0, 0, 50, 50}, {50, 20, 50, 50}, {150, 10, 30, 30}}, {}},
        {"overlapping, then one apart",
         {{0, 0, 50, 50}, {40, 40, 50, 50}, {150, 150, 20, 20}},
         QRegion(0, 0, 90, 90) + QRegion(150, 150, 20, 20)},
        {"a runner's dots a step apart",
         {{10, 10, 2, 2}, {12, 12, 2, 2}, {14, 14, 2, 2}, {100, 100, 50, 50}},
         QRegion(10, 10, 6, 6) + QRegion(100, 100, 50, 50)},
    };
    for (const auto& c : cases) {
        WindowSurface surface;
        surface.Resize(200, 200);
        surface.TakeChanged();
        QImage blue(200, 200, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QRegion unions;
        for (const QRect& r : c.written) {
            surface.Write(r.x(), r.y(), blue, QRect(QPoint(0, 0), r.size()));
            unions += r;
        }
        const QRegion want = c.changed.isEmpty() ? unions : c.changed;
        const QRegion changed = surface.TakeChanged();
        EXPECT_EQ(changed, want) << c.name;
        const std::vector<QRect> rects(changed.begin(), changed.end());
        EXPECT_EQ(rects, std::vector<QRect>(want.begin(), want.end())) << c.name;
        EXPECT_EQ(changed - want, QRegion()) << c.name;
        EXPECT_EQ(changed & QRect(0, 0, 200, 25), want & QRect(0, 0, 200, 25)) << c.name;
    }
}

// A flush asks for a present only when its fills left a pixel other than it was at the last
// flush: a dot erased and painted again in its place changes nothing on the screen.
TEST(WindowSurfaceTest, AFlushThatChangedNoPixelAsksForNoPresent) {
    struct Fill {
        CRect rect;
        COLORREF color;
    };
    const struct {
        const char* name;
        std::vector<Fill> fills;
        QRegion changed; // what the present must repaint at least; empty for no present
    } cases[] = {
        {"erased and painted again in place", {{{4, 4, 6, 6}, kWhite}, {{4, 4, 6, 6}, kBlue}}, {}},
        {"painted in its own colour", {{{4, 4, 6, 6}, kBlue}}, {}},
        {"moved by a step",
         {{{4, 4, 6, 6}, kWhite}, {{6, 6, 8, 8}, kBlue}},
         QRegion(4, 4, 2, 2) + QRegion(6, 6, 2, 2)},
        {"erased, then a larger fill over it", // the dot's place is as before, around it not
         {{{4, 4, 6, 6}, kWhite}, {{4, 4, 8, 8}, kBlue}},
         QRegion(4, 4, 4, 4)},
        {"too large to keep, in its own colour", {{{0, 0, 20, 20}, kWhite}}, QRegion(0, 0, 20, 20)},
        {"past the kept fills",
         {{{0, 0, 1, 1}, kWhite},
          {{1, 0, 2, 1}, kWhite},
          {{2, 0, 3, 1}, kWhite},
          {{3, 0, 4, 1}, kWhite},
          {{9, 9, 10, 10}, kBlue}},
         QRegion(9, 9, 1, 1)},
    };
    for (const auto& c : cases) {
        WindowSurface surface;
        surface.Resize(20, 20);
        surface.FillSolidRect(CRect(4, 4, 6, 6), kBlue);
        surface.Flush();
        surface.TakeChanged();
        surface.EndPresenting();
        int requests = 0;
        surface.SetPresentRequest([&] { ++requests; });
        for (const Fill& fill : c.fills)
            surface.FillSolidRect(fill.rect, fill.color);
        surface.Flush();
        const QRegion changed = surface.TakeChanged();
        EXPECT_EQ(requests, c.changed.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(changed & c.changed, c.changed) << c.name;
        if (c.changed.isEmpty()) {
            EXPECT_TRUE(changed.isEmpty()) << c.name;
        }
    }
}

// A thread's private surface draws as a window's does, but GdiFlush, which every drawing step
// calls, leaves it alone: only its wrapper's own Flush hands its changes on.
TEST(WindowSurfaceTest, APrivateSurfaceIsFlushedOnlyThroughItsWrapper) {
    CDC dc;
    ASSERT_TRUE(dc.CreatePrivateSurface(4, 4));
    EXPECT_FALSE(dc.CreatePrivateSurface(4, 4)) << "the wrapper holds a context already";
    auto* surface = static_cast<WindowSurface*>(dc.GetSafeHdc());
    surface->TakeChanged();
    int requests = 0;
    surface->SetPresentRequest([&] { ++requests; });
    dc.FillSolidRect(1, 1, 2, 2, kBlue);
    EXPECT_EQ(dc.GetPixel(2, 2), kBlue);
    EXPECT_EQ(dc.GetPixel(4, 0), CLR_INVALID);
    GdiFlush();
    EXPECT_EQ(requests, 0);
    dc.Flush();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(surface->TakeChanged(), QRegion(1, 1, 2, 2));
    EXPECT_TRUE(dc.DeleteDC());
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
}

class ViewSurfaceTest : public GameFixture {};

// Counts the paint events that reach a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// The colour of the window's backing store where pixel at of the widget lies, in its top left
// device pixel; null where the backing store has no image there.
QColor BackingStoreColor(QWidget* widget, QPoint at, int scale) {
    QPaintDevice* device = widget->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return {};
    const auto* image = static_cast<const QImage*>(device);
    const QPoint p = (widget->mapTo(widget->window(), QPoint(0, 0)) + at) * scale;
    return image->rect().contains(p) ? image->pixelColor(p) : QColor();
}

TEST_F(ViewSurfaceTest, ClientDCDrawsOnTheViewAndStartErasesTheField) {
    CClientDC* dc = Hook().ClientDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(Hook().BackgroundColor(), kWhite);
    CRect client;
    View()->GetClientRect(&client);
    ASSERT_GT(client.Width(), 100);
    EXPECT_EQ(GetPixel(dc->GetSafeHdc(), client.right, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc->GetSafeHdc(), client.right - 1, client.bottom - 1), kWhite);

    dc->FillSolidRect(10, 10, 2, 2, kBlue);
    EXPECT_TRUE(GdiFlush());
    EXPECT_EQ(dc->GetPixel(11, 11), kBlue);
    Command(ID_STARTSTOP); // the field starts clean
    EXPECT_EQ(dc->GetPixel(11, 11), kWhite);
    Command(ID_STARTSTOP);
}

TEST_F(ViewSurfaceTest, FlushedDrawingIsPresentedOnTheWidget) {
    CClientDC* dc = Hook().ClientDC();
    dc->FillSolidRect(20, 20, 2, 2, kBlue);
    GdiFlush();
    QWidget* widget = View()->Widget();
    ASSERT_TRUE(WaitUntil([&] {
        const QImage shot = widget->grab().toImage();
        return shot.pixelColor(21, 21) == QColor(0, 0, 255);
    }));
}

// A present puts the changed pixels into the window's backing store, and only them, with no paint
// event: the view's OnDraw is for the toolkit's paints.
TEST_F(ViewSurfaceTest, APresentWritesTheBackingStoreWithoutAPaintEvent) {
    QWidget* widget = View()->Widget();
    widget->repaint();
    QCoreApplication::processEvents();
    ASSERT_EQ(BackingStoreColor(widget, {21, 21}, 1), QColor(Qt::white));
    PaintCounter counter;
    widget->installEventFilter(&counter);
    Hook().ClientDC()->FillSolidRect(20, 20, 2, 2, kBlue);
    GdiFlush();
    ASSERT_TRUE(WaitUntil([&] { return BackingStoreColor(widget, {21, 21}, 1) == Qt::blue; }));
    EXPECT_EQ(BackingStoreColor(widget, {20, 20}, 1), QColor(Qt::blue));
    EXPECT_EQ(BackingStoreColor(widget, {19, 21}, 1), QColor(Qt::white));
    EXPECT_EQ(BackingStoreColor(widget, {22, 22}, 1), QColor(Qt::white));
    EXPECT_EQ(counter.paints, 0);
    widget->removeEventFilter(&counter);
}

} // namespace
