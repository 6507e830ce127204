// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The drawing services the threads use: bitmaps from resources, memory contexts, selection and
// block copies onto the shared surface, and the flush that hands the changes to the GUI thread.

#include "tests/support/ThreadFixture.h"

#include "platform/drawing/CDC.h"
#include "platform/drawing/DeviceContext.h"

using namespace testing_support;

namespace {

class Drawing : public ViewFixture {};

TEST_F(Drawing, LoadBitmapFindsNumberedFramesAndReportsMissingOnes) {
    AfxSetResourceHandle(&GlobeModule({4}));
    CBitmap frame;
    EXPECT_TRUE(frame.LoadBitmap(IDB_GLOBE_FIRST + 3));
    EXPECT_EQ(frame.Width(), 50);
    EXPECT_EQ(frame.Height(), 50);
    EXPECT_FALSE(frame.LoadBitmap(IDB_GLOBE_FIRST + 2)); // the slot is taken
    EXPECT_EQ(AfxFindResourceHandle(IDB_GLOBE_FIRST + 4, ResourceType::Bitmap), nullptr);
    EXPECT_EQ(LoadBitmap(nullptr, IDB_GLOBE_FIRST + 4), nullptr);
    CBitmap missing;
    EXPECT_FALSE(missing.Attach(LoadBitmap(
        AfxFindResourceHandle(IDB_GLOBE_FIRST + 4, ResourceType::Bitmap), IDB_GLOBE_FIRST + 4)));
    EXPECT_EQ(missing.GetSafeHandle(), nullptr);
}

TEST_F(Drawing, BitBltCopiesEveryPixelUnchangedWhiteIncluded) {
    MakeView(120, 100);
    Surface()->FillSolidRect(CRect(0, 0, 120, 100), RGB(9, 9, 9));
    CBitmap frame;
    ASSERT_TRUE(frame.LoadBitmap(IDB_GLOBE_FIRST + 5));
    CDC screen;
    screen.Attach(Surface());
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    CBitmap* old = memory.SelectObject(&frame);
    ASSERT_NE(old, nullptr);
    // Partly outside the surface on the right: clipped, the rest copied.
    ASSERT_TRUE(screen.BitBlt(90, 10, 50, 50, &memory, 0, 0, SRCCOPY));
    const QImage expected = GlobeFrame(5).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Pixel(90 + x, 10 + y), DeviceContext::FromRgb(expected.pixel(x, y)))
                << x << "," << y;
    EXPECT_EQ(Pixel(89, 10), RGB(9, 9, 9));
    EXPECT_EQ(Pixel(90, 60), RGB(9, 9, 9));
    // Selecting the old object back returns the frame's own wrapper.
    EXPECT_EQ(memory.SelectObject(old), &frame);
    EXPECT_FALSE(screen.BitBlt(0, 0, 10, 10, &memory, 0, 0, 0x00EE0086));
    EXPECT_TRUE(memory.DeleteDC());
    EXPECT_FALSE(memory.DeleteDC());
    screen.Detach();
}

TEST_F(Drawing, SelectingAnEmptySlotOrIntoTheWindowSurfaceFails) {
    MakeView(60, 60);
    CBitmap empty;
    CBitmap frame;
    ASSERT_TRUE(frame.LoadBitmap(IDB_GLOBE_FIRST));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    EXPECT_EQ(memory.SelectObject(&empty), nullptr);
    CDC screen;
    screen.Attach(Surface());
    EXPECT_EQ(screen.SelectObject(&frame), nullptr);
    // A memory context with nothing selected copies nothing.
    EXPECT_TRUE(screen.BitBlt(0, 0, 50, 50, &memory, 0, 0, SRCCOPY));
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    CDC none;
    EXPECT_EQ(none.SelectObject(&frame), nullptr);
    screen.Detach();
}

// The same picture loaded twice shares its pixels until one of them is drawn on, and a memory
// context made after another was deleted starts out empty, whatever that one held.
TEST_F(Drawing, PicturesLoadedTwiceAndRecycledContextsStayApart) {
    MakeView(60, 60);
    CBitmap first, second;
    ASSERT_TRUE(first.LoadBitmap(IDB_GLOBE_FIRST + 1));
    ASSERT_TRUE(second.LoadBitmap(IDB_GLOBE_FIRST + 1));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    ASSERT_NE(memory.SelectObject(&first), nullptr);
    memory.FillSolidRect(0, 0, 50, 50, RGB(1, 2, 3));
    EXPECT_EQ(memory.GetPixel(10, 10), RGB(1, 2, 3));
    ASSERT_TRUE(memory.DeleteDC()); // deleted with the picture still in it

    CDC again;
    ASSERT_TRUE(again.CreateCompatibleDC(nullptr));
    CDC screen;
    screen.Attach(Surface());
    EXPECT_TRUE(screen.BitBlt(0, 0, 50, 50, &again, 0, 0, SRCCOPY));
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFu) << "a new context holds no picture";
    ASSERT_NE(again.SelectObject(&second), nullptr);
    EXPECT_TRUE(screen.BitBlt(0, 0, 50, 50, &again, 0, 0, SRCCOPY));
    const QImage expected = GlobeFrame(1).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Pixel(10, 10), DeviceContext::FromRgb(expected.pixel(10, 10)));
    EXPECT_EQ(Pixel(25, 25), DeviceContext::FromRgb(expected.pixel(25, 25)));
    screen.Detach();
}

// A blank bitmap of the asked size, black, that a memory context draws on; an empty size, or a
// wrapper that already holds a bitmap, gets none.
TEST_F(Drawing, CreateCompatibleBitmapMakesABlackPictureToDrawOn) {
    MakeView(60, 60);
    CDC screen;
    screen.Attach(Surface());
    struct Size {
        int cx, cy;
        bool made;
    };
    for (const Size size : {Size{50, 50, true}, Size{1, 1, true}, Size{3, 70, true},
                            Size{0, 5, false}, Size{5, 0, false}, Size{-1, 3, false}}) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        CBitmap bitmap;
        ASSERT_EQ(bitmap.CreateCompatibleBitmap(&screen, size.cx, size.cy), size.made);
        EXPECT_EQ(bitmap.Width(), size.made ? size.cx : 0);
        EXPECT_EQ(bitmap.Height(), size.made ? size.cy : 0);
    }

    CBitmap picture;
    ASSERT_TRUE(picture.CreateCompatibleBitmap(nullptr, 50, 50));
    EXPECT_FALSE(picture.CreateCompatibleBitmap(nullptr, 10, 10)); // the wrapper holds one
    EXPECT_EQ(picture.Width(), 50);
    CDC onPicture;
    ASSERT_TRUE(onPicture.CreateCompatibleDC(&screen));
    ASSERT_NE(onPicture.SelectObject(&picture), nullptr);
    EXPECT_EQ(onPicture.GetPixel(49, 49), RGB(0, 0, 0));
    CBitmap frame;
    ASSERT_TRUE(frame.LoadBitmap(IDB_GLOBE_FIRST + 2));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(&screen));
    ASSERT_NE(memory.SelectObject(&frame), nullptr);
    ASSERT_TRUE(onPicture.BitBlt(10, 10, 50, 50, &memory, 0, 0, SRCCOPY));
    const QImage expected = GlobeFrame(2).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(onPicture.GetPixel(35, 20), DeviceContext::FromRgb(expected.pixel(25, 10)));
    EXPECT_EQ(onPicture.GetPixel(9, 9), RGB(0, 0, 0));
    // The frame itself is left as it was loaded, and the field untouched.
    EXPECT_EQ(memory.GetPixel(25, 10), DeviceContext::FromRgb(expected.pixel(25, 10)));
    EXPECT_EQ(Pixel(20, 20), 0xFFFFFFu);
    screen.Detach();
}

// The copy behind every BitBlt, against the plain rule: source pixel s lands on at + (s - from's
// corner) when s lies in both from and the source, and that place lies in the target.
TEST(CopyPixels, ClipsOnEverySideOfSourceAndTarget) {
    QImage source(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            source.setPixel(x, y, qRgb(10 * x, 10 * y, 7));
    struct Case {
        QRect from;
        QPoint at;
    };
    const Case cases[] = {
        {{0, 0, 5, 4}, {1, 1}},   // inside
        {{0, 0, 5, 4}, {-2, -1}}, // off the target's left and top
        {{0, 0, 5, 4}, {6, 4}},   // off its right and bottom
        {{-2, -1, 5, 4}, {0, 0}}, // from starts left of and above the source
        {{3, 2, 9, 9}, {1, 0}},   // from reaches past the source's right and bottom
        {{1, 1, 2, 2}, {3, 3}},   // a part from the middle
        {{0, 0, 5, 4}, {8, 0}},   // wholly off the target
        {{5, 0, 2, 2}, {0, 0}},   // wholly off the source
    };
    for (const Case& c : cases) {
        QImage target(8, 6, QImage::Format_RGB32);
        target.fill(qRgb(255, 255, 255));
        QImage expected = target;
        QRect written;
        for (int y = c.from.top(); y <= c.from.bottom(); ++y)
            for (int x = c.from.left(); x <= c.from.right(); ++x) {
                const QPoint to = c.at + QPoint(x, y) - c.from.topLeft();
                if (source.valid(x, y) && expected.valid(to)) {
                    expected.setPixel(to, source.pixel(x, y));
                    written |= QRect(to, QSize(1, 1));
                }
            }
        EXPECT_EQ(DeviceContext::CopyPixels(source, c.from, target, c.at), written)
            << "from " << c.from.x() << "," << c.from.y() << " at " << c.at.x() << "," << c.at.y();
        EXPECT_EQ(target, expected)
            << "from " << c.from.x() << "," << c.from.y() << " at " << c.at.x() << "," << c.at.y();
    }
}

// A picture copied onto itself, overlapping, and a picture in another format arrive as they
// were before the copy.
TEST(CopyPixels, OverlappingAndOtherFormatSources) {
    QImage image(6, 1, QImage::Format_RGB32);
    for (int x = 0; x < 6; ++x)
        image.setPixel(x, 0, qRgb(x, 0, 0));
    DeviceContext::CopyPixels(image, QRect(0, 0, 4, 1), image, QPoint(2, 0));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(qRed(image.pixel(x, 0)), x < 2 ? x : x - 2) << x;

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    QImage target(2, 1, QImage::Format_RGB32);
    EXPECT_EQ(DeviceContext::CopyPixels(indexed, indexed.rect(), target, QPoint(0, 0)),
              target.rect());
    EXPECT_EQ(target.pixel(0, 0), qRgb(4, 5, 6));
    EXPECT_EQ(target.pixel(1, 0), qRgb(1, 2, 3));
}

TEST_F(Drawing, GdiFlushAsksTheGuiThreadToPresentOnceForABatch) {
    MakeView(80, 80);
    Widget().show();
    ASSERT_TRUE(WaitUntil([&] { return Widget().isVisible(); }));
    QCoreApplication::processEvents();
    const auto before = ViewWidget::PresentCount();
    CDC dc;
    dc.Attach(Surface());
    for (int i = 0; i < 20; ++i) {
        dc.FillSolidRect(i, i, 2, 2, 0xFF0000);
        GdiFlush();
    }
    dc.Detach();
    ASSERT_TRUE(WaitUntil([&] { return ViewWidget::PresentCount() > before; }));
    QCoreApplication::processEvents();
    EXPECT_LE(ViewWidget::PresentCount() - before, 3u);
}

} // namespace
