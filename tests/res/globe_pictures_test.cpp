// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The globe frames and icons as the program finds them in its resources: the runner
// treats exactly white pixels as free space and everything else as an obstacle, so the
// frames must keep white outside the disc and clear colours inside it.

#include "res/Resource.h"
#include "res/SkelvorResources.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <span>

namespace {

// Turns embedded resource bytes into images with Qt and checks them pixel by pixel. Each globe
// frame is split by a fixed circle into an outside that must be white and a disc that may hold
// only a little white, and neighbouring frames are compared as a cycle. Icons are looked up by
// resource id and size, then judged by the alpha of a few sample pixels.
constexpr int kFrameSize = 50;
constexpr double kDiscRadius = 24.0;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The byte array only borrows the resource's memory, so bytes must stay valid until the decode
// returns. Data that doesn't decode gives a null image.
QImage Decode(std::span<const unsigned char> bytes, const char* format) {
    return QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size())),
                            format);
}

QImage Frame(int index) {
    return Decode(SkelvorResources().FindBitmap(IDB_GLOBE_FIRST + UINT(index)), "BMP");
}

// Measures from the pixel's centre to the frame's centre at (25, 25). In row 25, x = 0 lies about
// 24.5 away and is outside, while x = 1 lies about 23.5 away and is inside.
bool OutsideDisc(int x, int y) {
    return std::hypot(x + 0.5 - kFrameSize / 2.0, y + 0.5 - kFrameSize / 2.0) > kDiscRadius;
}

class GlobeFrameTest : public testing::TestWithParam<int> {};

TEST_P(GlobeFrameTest, IsAn8BitPictureWhiteOutsideTheDiscAndClearlyColouredInside) {
    const QImage frame = Frame(GetParam());
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), QSize(kFrameSize, kFrameSize));
    EXPECT_EQ(frame.format(), QImage::Format_Indexed8);
    EXPECT_EQ(frame.colorCount(), 256);

    int discPixels = 0;
    // White inside the disc is counted instead of failing at once, because the limit is a share of
    // the disc: under a twentieth of its roughly 1,800 pixels.
    int whiteInDisc = 0;
    for (int y = 0; y < kFrameSize; ++y) {
        for (int x = 0; x < kFrameSize; ++x) {
            const QRgb pixel = frame.pixel(x, y);
            if (OutsideDisc(x, y)) {
                EXPECT_EQ(pixel, kWhite) << "outside the disc at " << x << "," << y;
                continue;
            }
            ++discPixels;
            if (pixel == kWhite) {
                ++whiteInDisc;
            } else {
                // The limit is on the sum, 705, so one channel may be 255 if the others make up
                // for it.
                EXPECT_LE(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 3 * 235)
                    << "near-white at " << x << "," << y;
            }
        }
    }
    // A few clouds, not holes that a runner could cross the globe through.
    EXPECT_LT(whiteInDisc, discPixels / 20);
}

INSTANTIATE_TEST_SUITE_P(AllFrames, GlobeFrameTest, testing::Range(0, kGlobeFrames));

TEST(GlobeFramesTest, EveryFrameDiffersFromTheOneBefore) {
    for (int i = 0; i < kGlobeFrames; ++i) {
        // The modulo compares the last frame with frame 0, so the animation's wrap-around must
        // show a change too.
        EXPECT_NE(Frame(i), Frame((i + 1) % kGlobeFrames)) << "frames " << i << " and " << i + 1;
    }
}

TEST(IconTest, BothIconsCarryEverySizeAndTheAppIconIsRoundOnTransparency) {
    for (const UINT id : {IDR_MAINFRAME, IDR_SKELVTYPE}) {
        const auto* sizes = SkelvorResources().FindIcon(id);
        ASSERT_NE(sizes, nullptr) << "icon " << id;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            ASSERT_TRUE(sizes->contains(size)) << "icon " << id << " size " << size;
            const QImage icon = Decode(sizes->at(size), "PNG");
            // Also stops the test on a failed decode, whose size is not the one wanted, before any
            // pixel is read.
            ASSERT_EQ(icon.size(), QSize(size, size)) << "icon " << id << " size " << size;
            EXPECT_TRUE(icon.hasAlphaChannel());
            EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "icon " << id << " size " << size;
            EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255)
                << "icon " << id << " size " << size;
            if (id == IDR_MAINFRAME) {
                EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0) << "size " << size;
            }
        }
    }
}

} // namespace
