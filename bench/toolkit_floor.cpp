// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The toolkit's own floor for a window: a bare widget of the play field's size whose frame
// timer fires at the present's rate and does nothing, and which takes every key and drops it.
// Timed from outside beside the program (bench/window_bench.py cpu --toolkit), it shows what
// the toolkit itself costs for a window at rest and for the same keys, before anything is drawn.
//
//   toolkit_floor [--frame-ms N]   (default 16, the present's frame at 60 Hz)

#include "bench/support/BenchArgs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

class KeySink : public QWidget {
protected:
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const BenchArgs args(argc, argv, {"--frame-ms"});
    KeySink window;
    window.setWindowTitle(QStringLiteral("toolkit floor"));
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(800, 700);
    window.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, &window, [] {});
    frames.start(args.Count("--frame-ms", 16));
    return app.exec();
}
