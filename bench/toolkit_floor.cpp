// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The toolkit's own floor for a window: a bare widget of the play field's size whose frame
// timer fires at the present's rate, and which takes every key and drops it. Timed from outside
// beside the program (bench/window_bench.py cpu --toolkit), it shows what the toolkit itself
// costs for a window at rest and for the same keys, before anything is drawn; with --presents
// it also shows that many squares of a globe's size each frame, at places that move every frame,
// the way the program presents: written straight into the backing store and flushed, with no
// paint event. With --dot it is the toolkit's latency for a window that paints on a key instead:
// a 2x2 dot in the runner's colour, moved two pixels by each arrow key and painted through the
// toolkit's own update and paint event at once (bench/window_bench.py keys). With --main-window
// it is the least a main window with the program's menu bar costs to start: a QMainWindow with the
// bar's four items (three commands and a menu of one) around a widget of the field's size, timed
// from its start until it is mapped beside the program (window_map_bench --bare).
//
//   toolkit_floor [--frame-ms N] [--presents N] [--dot | --main-window]   (defaults 17, the
//                                                   present's frame at 60 Hz; 0)

#include "bench/support/BenchArgs.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

class KeySink : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

constexpr int kSquare = 50; // a globe's frame

// A 2x2 dot that each arrow key moves two pixels, shown by the toolkit's update at once.
class DotWindow : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QPoint step = event->key() == Qt::Key_Left    ? QPoint(-2, 0)
                            : event->key() == Qt::Key_Right ? QPoint(2, 0)
                            : event->key() == Qt::Key_Up    ? QPoint(0, -2)
                            : event->key() == Qt::Key_Down  ? QPoint(0, 2)
                                                            : QPoint();
        event->accept();
        if (step.isNull())
            return;
        update(QRect(m_dot, QSize(kDot, kDot)));
        m_dot += step;
        update(QRect(m_dot, QSize(kDot, kDot)));
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.fillRect(QRect(m_dot, QSize(kDot, kDot)), QColor(0, 0, 255));
    }

private:
    static constexpr int kDot = 2;
    QPoint m_dot{400, 350};
};

// Shows count squares on the window, each at a place of its own that moves every frame, as the
// program shows its globes' steps: the squares' pixels written into the backing store's image and
// the squares flushed to the screen. The paint begins on no region (the program's begin where the
// image lies in memory shared with the X server), and on the squares once a second.
class SquarePresenter {
public:
    SquarePresenter(QWidget& window, int count) : m_window(window), m_count(count) {}

    void Present() {
        QBackingStore* store = m_window.backingStore();
        QWindow* handle = m_window.windowHandle();
        if (m_count <= 0 || !store || !handle || !handle->isExposed())
            return;
        ++m_frame;
        QRegion squares;
        for (int i = 0; i < m_count; ++i)
            squares +=
                QRect((i * 251 + m_frame * 7) % (m_window.width() - kSquare),
                      (i * 199 + m_frame * 3) % (m_window.height() - kSquare), kSquare, kSquare);
        const bool full = !m_sinceFullBegin.isValid() || m_sinceFullBegin.elapsed() >= 1000;
        store->beginPaint(full ? squares : QRegion());
        if (store->paintDevice()->devType() == QInternal::Image) {
            auto* image = static_cast<QImage*>(store->paintDevice());
            const QRgb colour = m_frame % 2 ? 0xff2060c0u : 0xffc06020u;
            // At a whole scale each square is that many device pixels a side, as the program's.
            const int scale = std::max(1, int(handle->devicePixelRatio()));
            for (const QRect& square : squares) {
                const QRect r =
                    QRect(square.topLeft() * scale, square.size() * scale) & image->rect();
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    auto* row = reinterpret_cast<QRgb*>(image->scanLine(y)) + r.left();
                    std::fill_n(row, r.width(), colour);
                }
            }
        }
        store->endPaint();
        store->flush(squares, handle);
        if (full)
            m_sinceFullBegin.start();
    }

private:
    QWidget& m_window;
    const int m_count;
    int m_frame = 0;
    QElapsedTimer m_sinceFullBegin;
};

} // namespace

// The main window as the program's start shows it: a menu bar of Exit, Start, Option... and a Help
// menu with one entry, around a widget of the field's size, mapped.
int MainWindow(QApplication& app) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("toolkit floor"));
    QMenuBar* bar = window.menuBar();
    bar->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    bar->addAction(QStringLiteral("&Start"));
    bar->addAction(QStringLiteral("&Option..."));
    bar->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About\tF1"));
    auto field = std::make_unique<QWidget>();
    field->setFixedSize(800, 700);
    window.setCentralWidget(field.release()); // the window owns it from here
    window.show();
    return app.exec();
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const BenchArgs args(argc, argv, {"--frame-ms", "--presents"});
    const auto given = [&args](const char* option) {
        return std::find(args.Rest().begin(), args.Rest().end(), option) != args.Rest().end();
    };
    if (given("--main-window"))
        return MainWindow(app);
    const bool dot = given("--dot");
    std::unique_ptr<QWidget> owned = dot ? std::unique_ptr<QWidget>(std::make_unique<DotWindow>())
                                         : std::unique_ptr<QWidget>(std::make_unique<KeySink>());
    QWidget& window = *owned;
    window.setWindowTitle(QStringLiteral("toolkit floor"));
    window.setFocusPolicy(Qt::StrongFocus);
    window.setAttribute(Qt::WA_OpaquePaintEvent);
    window.resize(800, 700);
    window.show();
    SquarePresenter presenter(window, args.Count("--presents", 0));
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &window, [&presenter] { presenter.Present(); });
    frames.start(args.Count("--frame-ms", 17));
    return app.exec();
}
