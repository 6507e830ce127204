// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Shared pieces of the tests that run the drawing threads: a QApplication, globe pictures made
// here (50 × 50, 8 bits per pixel), a play field view on the off-screen platform, a recorder of
// message boxes and a wait for a condition with a generous deadline.

#include "platform/base/CResourceModule.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/windows/ViewWidget.h"
#include "res/Resource.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "threads/CGDIThread.h"
#include "view/CSkelvorView.h"
#include "tests/viewhook/ViewTestHook.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

inline QApplication& App() {
    return EnsureQtApp();
}

inline constexpr COLORREF kLand = RGB(30, 140, 60);

// Colour of the disc of frame i: every frame differs from the others.
inline COLORREF FrameColor(int i) {
    return RGB(BYTE(20 + i), 60, BYTE(200 - i));
}

// A frame: white outside a disc of radius 20 about (25, 25); the disc in FrameColor(i) with a
// white "cloud" pixel at (25, 25) and a land pixel at (15, 25).
inline QImage GlobeFrame(int i) {
    QImage image(50, 50, QImage::Format_Indexed8);
    image.setColorCount(256);
    for (int c = 0; c < 256; ++c)
        image.setColor(c, qRgb(c, c, c));
    const COLORREF disc = FrameColor(i);
    image.setColor(1, qRgb(GetRValue(disc), GetGValue(disc), GetBValue(disc)));
    image.setColor(2, qRgb(GetRValue(kLand), GetGValue(kLand), GetBValue(kLand)));
    image.fill(255);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            if ((x - 25) * (x - 25) + (y - 25) * (y - 25) < 400)
                image.setPixel(x, y, 1);
    image.setPixel(25, 25, 255);
    image.setPixel(15, 25, 2);
    return image;
}

// A resource module holding the 18 frames but those in missing.
inline const CResourceModule& GlobeModule(const std::set<int>& missing = {}) {
    static std::deque<QByteArray> bytes;
    static std::deque<CResourceModule> modules;
    CResourceModule& module = modules.emplace_back();
    for (int i = 0; i < kGlobeFrames; ++i) {
        if (missing.count(i))
            continue;
        QByteArray& bmp = bytes.emplace_back();
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        GlobeFrame(i).save(&buffer, "BMP");
        module.AddBitmap(
            IDB_GLOBE_FIRST + UINT(i),
            {reinterpret_cast<const unsigned char*>(bmp.constData()), std::size_t(bmp.size())});
    }
    return module;
}

// Records the message boxes shown (on the main thread) and answers them with OK.
class BoxRecorder {
public:
    BoxRecorder() {
        SetMessageBoxHook([this](const MessageBoxRequest& request) {
            std::lock_guard lock(m_mutex);
            m_texts.push_back(request.text.str());
            return IDOK;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& t : Texts())
            n += t == text;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// The play field view with the Start/Stop command and the timer counted instead of handled
// while counting is on.
class TestView : public CSkelvorView {
public:
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map{CSkelvorView::GetMessageMap(),
                                    {
                                        MapCommand(ID_STARTSTOP, &TestView::OnCountedStartStop),
                                        MapTimer(&TestView::OnCountedTimer),
                                    }};
        return &map;
    }
    void OnCountedStartStop() {
        if (m_counting)
            ++m_startStops;
        else
            OnStartStop();
    }
    void OnCountedTimer(UINT_PTR id) {
        if (m_counting)
            ++m_ticks;
        else
            OnTimer(id);
    }
    ViewTestHook Hook() { return ViewTestHook(*this); }
    // Main thread.
    bool m_counting = true;
    int m_startStops = 0;
    int m_ticks = 0;
};

// A view of width × height on the off-screen platform; destroyed (threads stopped) at the end.
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        AfxSetResourceHandle(&GlobeModule());
    }
    void TearDown() override {
        if (m_view)
            m_view->DestroyWindow();
        m_view = nullptr;
        AfxSetResourceHandle(nullptr);
    }
    TestView& MakeView(int width, int height) {
        m_view = new TestView;
        m_view->Create(nullptr, nullptr);
        m_view->Widget()->resize(width, height);
        Widget().Surface().Resize(width, height);
        return *m_view;
    }
    ViewWidget& Widget() { return *static_cast<ViewWidget*>(m_view->Widget()); }
    HDC Surface() { return m_view->Surface(); }
    COLORREF Pixel(int x, int y) { return Surface()->GetPixel(x, y); }

    TestView* m_view = nullptr;
};

} // namespace testing_support
