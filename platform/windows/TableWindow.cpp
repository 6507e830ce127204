// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/TableWindow.h"

#include "platform/windows/CWnd.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

QString ToQt(const CString& s) {
    return QString::fromStdString(s.str());
}

// A figure, or "-" for none.
bool IsFigure(const CString& text) {
    if (text == "-")
        return true;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.IsEmpty() && end != text.c_str() && *end == '\0';
}

// Colours that stay apart on white, for up to a dozen lines; after that they come round again.
constexpr QRgb kColours[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b,
                             0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf, 0x000080, 0x808000};

// The strip chart: a logarithmic value axis, time running to the right up to now. Its plot is
// kept as an image from one refresh to the next: a refresh that brings each line one sample on
// moves the image by a sample's width and draws only the newest part and the left edge, where
// the oldest sample went.
class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(fontMetrics().height() * 12);
        setFocusPolicy(Qt::TabFocus);
        // Every pixel is its own: the window's background is not drawn under it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void SetChart(const TableWindow::Chart& chart) {
        m_chart = chart;
        m_geometry = {};
        update();
    }

    void SetLines(std::vector<TableWindow::Line> lines) {
        const bool sameNames = SameNames(lines, m_lines);
        m_lines = std::move(lines);
        // The same lines: only the plot changes; else the legend does too.
        if (sameNames && m_geometry.valid)
            update(m_geometry.plotInWidget);
        else
            update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const qreal dpr = devicePixelRatioF();
        if (!m_geometry.valid || m_geometry.size != size() || m_geometry.dpr != dpr ||
            !SameNames(m_lines, m_drawn))
            Lay(dpr);
        else
            Onward();
        m_drawn = m_lines;
        QPainter p(this);
        if (m_plot.isNull()) {
            p.drawPixmap(0, 0, m_background);
            return;
        }
        // The background where the plot does not cover it.
        const QRectF image(QPointF(m_geometry.origin) / dpr, QSizeF(m_plot.size()) / dpr);
        const QRect inside(
            QPoint(int(std::ceil(image.left())), int(std::ceil(image.top()))),
            QPoint(int(std::floor(image.right())) - 1, int(std::floor(image.bottom())) - 1));
        if (const QRegion rest = event->region().subtracted(inside); !rest.isEmpty()) {
            p.setClipRegion(rest);
            p.drawPixmap(0, 0, m_background);
            p.setClipping(false);
        }
        // The image's pixels are the device's: drawn one for one.
        p.save();
        p.scale(1 / dpr, 1 / dpr);
        p.drawImage(m_geometry.origin, m_plot);
        p.restore();
    }

private:
    // Where things go, in the widget's pixels and, for the plot, in the device's.
    struct Geometry {
        bool valid = false;
        QSize size;
        qreal dpr = 1;
        QRect plotInWidget; // what the plot's image covers, for an update
        QPoint origin;      // the plot's top left corner, in device pixels
        int span = 0;       // from the oldest sample to the newest, in device pixels
        int height = 0;     // from the top of the value axis to its bottom, in device pixels
        int step = 1;       // between two samples, in device pixels
        int dot = 2;        // half a lone value's square, in device pixels
        int thickness = 1;  // a line's, in device pixels
    };

    static bool SameNames(const std::vector<TableWindow::Line>& a,
                          const std::vector<TableWindow::Line>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x.name == y.name; });
    }

    // The whole chart anew: its places, its background of text, and its plot.
    void Lay(qreal dpr) {
        const QFontMetrics fm = fontMetrics();
        const int line = fm.height();
        // Room for the title above, the axis labels at the left and the legend at the right.
        int legendWidth = 0;
        for (const auto& l : m_lines)
            legendWidth = std::max(legendWidth, fm.horizontalAdvance(ToQt(l.name)));
        legendWidth += line * 2;
        const QString unit = ToQt(m_chart.unit);
        const int axisWidth =
            std::max(fm.horizontalAdvance("1000 "), fm.horizontalAdvance(unit)) + line / 2;
        QRect plot(axisWidth, line * 3, width() - axisWidth - legendWidth - line,
                   height() - line * 5);
        Geometry g;
        g.valid = true;
        g.size = size();
        g.dpr = dpr;
        // A whole number of device pixels from one sample to the next, so that the plot moves
        // by whole pixels; of logical pixels too where the scale is a whole number.
        const int gaps = std::max(1, m_chart.samples - 1);
        const int whole = std::max(1, int(std::lround(dpr)));
        g.step = std::max(1, int(plot.width() * dpr) / gaps);
        if (std::abs(dpr - whole) < 1e-9)
            g.step = std::max(whole, g.step - g.step % whole);
        g.span = g.step * gaps;
        g.origin = QPoint(int(std::lround(plot.left() * dpr)), int(std::lround(plot.top() * dpr)));
        g.height = std::max(1, int(std::lround(plot.height() * dpr)));
        plot.setWidth(int(std::ceil(g.span / dpr)));
        g.plotInWidget =
            QRectF(QPointF(g.origin) / dpr, QSizeF(g.span + 1, g.height + 1) / dpr).toAlignedRect();
        g.dot = std::max(1, int(std::lround(2 * dpr)));
        // Two logical pixels thick, at any scale.
        g.thickness = std::max(1, int(std::lround(2 * dpr)));
        m_geometry = g;

        m_background = QPixmap(size() * dpr);
        m_background.setDevicePixelRatio(dpr);
        QPainter b(&m_background);
        DrawBackground(b, plot, line, axisWidth, legendWidth, unit);
        if (plot.width() < 10 || plot.height() < 10) {
            m_plot = QImage();
            return;
        }
        m_plot = QImage(g.span + 1, g.height + 1, QImage::Format_RGB32);
        Redraw(0, g.span);
    }

    // The plot moved on by the samples that came since it was drawn, where each line's values
    // are those drawn and some more; else drawn anew.
    void Onward() {
        if (m_plot.isNull())
            return;
        const int samples = std::max(1, m_chart.samples);
        for (int came = 0; came <= samples; ++came) {
            if (!CameSince(came))
                continue;
            const Geometry& g = m_geometry;
            const int moved = came * g.step;
            if (came == 0)
                return;
            if (moved >= g.span) {
                Redraw(0, g.span);
                return;
            }
            const int bytes = int(sizeof(QRgb));
            for (int y = 0; y < m_plot.height(); ++y) {
                uchar* row = m_plot.scanLine(y);
                std::memmove(row, row + moved * bytes, std::size_t(m_plot.width() - moved) * bytes);
            }
            // The newest part, with the lone value's square that the last one may have been;
            // and the left edge, where a line now begins.
            Redraw(g.span - moved - g.dot - 1, g.span);
            Redraw(0, g.dot + 1);
            return;
        }
        Redraw(0, m_geometry.span);
    }

    // Whether every line is the one drawn moved on by came samples: its older values those
    // drawn, came values more, and as many as a line can hold.
    bool CameSince(int came) const {
        const auto samples = std::size_t(std::max(1, m_chart.samples));
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const std::vector<double>& now = m_lines[i].values;
            const std::vector<double>& then = m_drawn[i].values;
            if (now.size() != std::min(then.size() + std::size_t(came), samples) ||
                now.size() < std::size_t(came))
                return false;
            const std::size_t kept = now.size() - std::size_t(came);
            if (!std::equal(now.begin(), now.begin() + std::ptrdiff_t(kept),
                            then.end() - std::ptrdiff_t(kept)))
                return false;
        }
        return true;
    }

    // The plot's columns from..to (device pixels, both in) drawn anew.
    void Redraw(int from, int to) {
        const Geometry& g = m_geometry;
        from = std::max(0, from);
        to = std::min(g.span, to);
        if (from > to)
            return;
        QPainter p(&m_plot);
        const QRect columns(from, 0, to - from + 1, g.height + 1);
        p.setClipRect(columns);
        p.fillRect(columns, palette().base());
        const QColor grid = palette().mid().color();
        // A grid line per power of ten, and the frame.
        const double lo = std::log10(m_chart.low), hi = std::log10(m_chart.high);
        for (double decade = std::ceil(lo); decade <= hi + 1e-9; decade += 1)
            p.fillRect(
                QRect(from, int(std::lround(YOf(std::pow(10.0, decade)))), columns.width(), 1),
                grid);
        p.fillRect(QRect(from, 0, columns.width(), 1), grid);
        p.fillRect(QRect(from, g.height, columns.width(), 1), grid);
        if (from == 0)
            p.fillRect(QRect(0, 0, 1, g.height + 1), grid);
        if (to == g.span)
            p.fillRect(QRect(g.span, 0, 1, g.height + 1), grid);
        // No antialiasing, and lines one device pixel wide laid side by side: the raster engine
        // then draws them without its stroker.
        // Of a line's unbroken stretch of values, the points near enough to the columns to
        // reach them: a segment spans a step, a lone value's square a dot each side.
        const int nearFrom = from - g.step - g.dot - 1, nearTo = to + g.step + g.dot + 1;
        std::vector<QPointF>& run = m_run;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const QColor colour(kColours[i % std::size(kColours)]);
            QPen pen(colour, 0);
            pen.setCosmetic(true);
            p.setPen(pen);
            const auto& values = m_lines[i].values;
            const std::size_t n = values.size();
            std::size_t length = 0; // of the whole stretch
            const auto draw = [&] {
                if (length == 1 && run.size() == 1) { // a value with none beside it: a square
                    p.fillRect(QRectF(run[0].x() - g.dot, run[0].y() - g.dot, 2 * g.dot, 2 * g.dot),
                               colour);
                } else if (length > 1 && run.size() > 1) {
                    for (int w = 0; w < g.thickness; ++w) {
                        p.drawPolyline(run.data(), int(run.size()));
                        for (QPointF& point : run)
                            point.ry() += 1;
                    }
                }
                run.clear();
                length = 0;
            };
            for (std::size_t k = 0; k < n; ++k) {
                const int x = g.span - int(n - 1 - k) * g.step;
                if (x < 0 || values[k] < 0) {
                    draw();
                    continue;
                }
                ++length;
                if (x >= nearFrom && x <= nearTo)
                    run.emplace_back(x, YOf(values[k]));
            }
            draw();
        }
    }

    // A value's height in the plot, in device pixels from its top.
    double YOf(double v) const {
        const double lo = std::log10(m_chart.low), hi = std::log10(m_chart.high);
        const double t = (std::log10(std::clamp(v, m_chart.low, m_chart.high)) - lo) / (hi - lo);
        return (1 - t) * m_geometry.height;
    }

    void DrawBackground(QPainter& p, const QRect& plot, int line, int axisWidth, int legendWidth,
                        const QString& unit) const {
        p.fillRect(rect(), palette().base());
        p.setPen(palette().text().color());
        p.drawText(QRect(0, 0, width(), line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   ToQt(m_chart.title));
        if (plot.width() < 10 || plot.height() < 10)
            return;
        const double lo = std::log10(m_chart.low), hi = std::log10(m_chart.high);
        const qreal dpr = m_geometry.dpr;
        const auto yOf = [&](double v) { return (m_geometry.origin.y() + YOf(v)) / dpr; };
        // The labels of the grid's lines, one per power of ten.
        for (double decade = std::ceil(lo); decade <= hi + 1e-9; decade += 1) {
            const double y = yOf(std::pow(10.0, decade));
            const double v = std::pow(10.0, decade);
            p.drawText(QRectF(0, y - line / 2.0, axisWidth - line / 4.0, line),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'f', std::max(0, int(-decade))));
        }
        p.drawText(QRect(0, plot.top() - line * 2, axisWidth - line / 4, line),
                   Qt::AlignRight | Qt::AlignVCenter, unit);
        // Time marks every 10 s back from now.
        QPen grid(palette().mid().color(), 0);
        grid.setCosmetic(true);
        const double bottom = (m_geometry.origin.y() + m_geometry.height) / dpr;
        const double right = (m_geometry.origin.x() + m_geometry.span) / dpr;
        const double seconds = m_chart.samples * m_chart.sampleMs / 1000.0;
        const double spanWidth = m_geometry.span / dpr;
        for (int s = 0; s <= int(seconds); s += 10) {
            const double x = right - s / seconds * spanWidth;
            p.setPen(grid);
            p.drawLine(QPointF(x, bottom), QPointF(x, bottom + line / 4.0));
            p.setPen(palette().text().color());
            p.drawText(QRectF(x - line * 2, bottom + line / 4.0, line * 4, line), Qt::AlignHCenter,
                       s == 0 ? QString("0 s") : QString("-%1 s").arg(s));
        }
        // The legend: a line's colour and its name.
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const QColor colour(kColours[i % std::size(kColours)]);
            const int y = plot.top() + int(i) * line;
            p.fillRect(QRectF(plot.right() + line / 2.0, y + line / 2.0 - 1, line, 2), colour);
            p.setPen(palette().text().color());
            p.drawText(QRect(plot.right() + line * 2, y, legendWidth, line), Qt::AlignVCenter,
                       ToQt(m_lines[i].name));
        }
    }

    TableWindow::Chart m_chart;
    std::vector<TableWindow::Line> m_lines; // as set
    std::vector<TableWindow::Line> m_drawn; // as the plot shows them
    Geometry m_geometry;
    QPixmap m_background;
    QImage m_plot;
    std::vector<QPointF> m_run; // Redraw's, kept for its room
};

// The table's cells as the window's caller set them. A cell is told to the view only when its
// text changed: the view then redraws it and nothing else, and a reader's place stays put.
class FiguresModel : public QAbstractTableModel {
public:
    struct Cell {
        CString source;
        QString text;
        bool figure = false; // lined up on its right edge, where words line up on their left
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetHeaders(const QStringList& headers) {
        beginResetModel();
        m_headers = headers;
        for (auto& row : m_cells)
            row.resize(std::size_t(headers.size()));
        endResetModel();
    }

    void SetRows(const std::vector<std::vector<CString>>& rows) {
        const int had = int(m_cells.size()), want = int(rows.size());
        const auto columns = std::size_t(m_headers.size());
        if (want > had) {
            beginInsertRows({}, had, want - 1);
            m_cells.resize(std::size_t(want), std::vector<Cell>(columns));
            endInsertRows();
        } else if (want < had) {
            beginRemoveRows({}, want, had - 1);
            m_cells.resize(std::size_t(want));
            endRemoveRows();
        }
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < std::min(columns, rows[r].size()); ++c) {
                Cell& cell = m_cells[r][c];
                const CString& text = rows[r][c];
                if (cell.source == text && int(r) < had)
                    continue;
                cell.source = text;
                cell.text = ToQt(text);
                cell.figure = IsFigure(text);
                if (int(r) < had) { // a new row is drawn whole anyway
                    const QModelIndex at = index(int(r), int(c));
                    emit dataChanged(at, at, {Qt::DisplayRole, Qt::TextAlignmentRole});
                }
            }
    }

    const Cell& At(const QModelIndex& at) const {
        return m_cells[std::size_t(at.row())][std::size_t(at.column())];
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_cells.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_headers.size());
    }
    QVariant data(const QModelIndex& at, int role) const override {
        if (!at.isValid() || at.row() >= rowCount() || at.column() >= columnCount())
            return {};
        const Cell& cell = At(at);
        if (role == Qt::DisplayRole)
            return cell.text;
        if (role == Qt::TextAlignmentRole)
            return int(Alignment(cell));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < m_headers.size())
            return m_headers[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    Qt::ItemFlags flags(const QModelIndex& at) const override {
        return at.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    static Qt::Alignment Alignment(const Cell& cell) {
        return (cell.figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }

private:
    QStringList m_headers;
    std::vector<std::vector<Cell>> m_cells;
};

// A cell's text and nothing more: a table of figures has no icons, checks or decorations, and
// the style's whole item (its panel, its layout of the text) costs as much again as the rest of
// the window. The text of a figure comes again and again: it is drawn once into a picture of
// its own, which each cell that shows it again copies.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
            : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                    : QPalette::Inactive;
        if (selected)
            p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        const auto* model = static_cast<const FiguresModel*>(index.model());
        const FiguresModel::Cell& cell = model->At(index);
        // The style's margin beside a cell's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
        const QColor ink =
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        const Picture& picture =
            Drawn(cell.text, option.font, ink, p->device()->devicePixelRatioF());
        if (picture.width > room.width()) { // wider than its column: cut short, as the style does
            p->setPen(ink);
            p->setFont(option.font);
            p->drawText(room, int(FiguresModel::Alignment(cell)),
                        option.fontMetrics.elidedText(cell.text, Qt::ElideRight, room.width()));
        } else {
            const int x = cell.figure ? room.right() + 1 - picture.width : room.left();
            const int y = room.top() + (room.height() - picture.height) / 2;
            p->drawImage(QPoint(x - kPad, y), picture.image);
        }
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.state |= QStyle::State_KeyboardFocusChange;
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, widget);
        }
    }

private:
    // Room each side of a text's advance for the edges of its glyphs, in logical pixels.
    static constexpr int kPad = 2;
    struct Picture {
        QImage image; // the text on nothing, kPad in from its left edge
        int width = 0;
        int height = 0;
    };

    const Picture& Drawn(const QString& text, const QFont& font, const QColor& ink,
                         qreal dpr) const {
        static constexpr qsizetype kKept = 1024;
        if (font != m_font || dpr != m_dpr || m_drawn.size() > kKept) {
            m_drawn.clear();
            m_font = font;
            m_dpr = dpr;
        }
        const std::pair<QString, QRgb> key(text, ink.rgba());
        auto at = m_drawn.find(key);
        if (at == m_drawn.end()) {
            const QFontMetrics fm(font);
            Picture picture;
            picture.width = fm.horizontalAdvance(text);
            picture.height = fm.height();
            picture.image = QImage(QSize(picture.width + 2 * kPad, picture.height) * dpr,
                                   QImage::Format_ARGB32_Premultiplied);
            picture.image.setDevicePixelRatio(dpr);
            picture.image.fill(Qt::transparent);
            QPainter p(&picture.image);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QPointF(kPad, fm.ascent()), text);
            at = m_drawn.insert(key, picture);
        }
        return *at;
    }

    mutable QFont m_font;
    mutable qreal m_dpr = 0;
    mutable QHash<std::pair<QString, QRgb>, Picture> m_drawn;
};

// The table, as tall and wide as its rows from one fit to the next: a view that fits its
// contents asks its window's layout anew at every changed cell.
class FiguresTable : public QTableView {
public:
    explicit FiguresTable(QWidget* parent) : QTableView(parent) { setModel(&m_model); }

    FiguresModel& Model() { return m_model; }

    // The size of all of the rows as they are now, until the next fit.
    void Fit() {
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        m_hint = QTableView::sizeHint();
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
        updateGeometry();
    }

    QSize sizeHint() const override { return m_hint.isValid() ? m_hint : QTableView::sizeHint(); }

private:
    FiguresModel m_model;
    QSize m_hint;
};

} // namespace

class TableWindow::Impl {
public:
    QPointer<QWidget> window;
    FiguresTable* table = nullptr;
    QLabel* note = nullptr;
    ChartWidget* chart = nullptr;
    QPointer<QWidget> owner;

    // Wide and tall enough for the whole table, where the screen has room: a window of its own
    // gets no more than part of the screen from its layout.
    void Fit() {
        table->resizeColumnsToContents();
        table->Fit();
        const QMargins margins = window->layout()->contentsMargins();
        const int frame = table->frameWidth() * 2;
        const QSize wanted(table->horizontalHeader()->length() + frame + margins.left() +
                               margins.right(),
                           window->sizeHint().height());
        QSize size = window->size().expandedTo(wanted);
        if (const QScreen* screen = window->screen())
            size = size.boundedTo(screen->availableGeometry().size());
        if (size != window->size())
            window->resize(size);
        // Still all on the screen.
        if (const QScreen* screen = window->screen()) {
            const QRect free = screen->availableGeometry();
            QRect at = window->frameGeometry();
            if (at.right() > free.right())
                at.moveRight(free.right());
            at.moveLeft(std::max(at.left(), free.left()));
            if (at.topLeft() != window->frameGeometry().topLeft())
                window->move(at.topLeft());
        }
    }
};

TableWindow::TableWindow(CWnd* owner, const CString& title) : m_impl(std::make_unique<Impl>()) {
    QWidget* ownerWidget = owner ? owner->Widget() : nullptr;
    m_impl->owner = ownerWidget;
    // A window of its own that the owner's window holds: it closes with it, and the window
    // system knows it as the owner's (only a dialog's kind of window tells it, on X11), though
    // it is modal to nothing and can be made as large as the screen.
    auto* window = new QWidget(ownerWidget, Qt::Dialog | Qt::WindowMinMaxButtonsHint |
                                                Qt::WindowCloseButtonHint);
    window->setWindowTitle(ToQt(title));
    window->setAccessibleName(ToQt(title));
    auto* layout = new QVBoxLayout(window);
    m_impl->table = new FiguresTable(window);
    m_impl->table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_impl->table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_impl->table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_impl->table->verticalHeader()->hide();
    m_impl->table->setItemDelegate(new CellDelegate(m_impl->table));
    m_impl->table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_impl->table);
    m_impl->note = new QLabel(window);
    m_impl->note->setWordWrap(true);
    layout->addWidget(m_impl->note);
    m_impl->chart = new ChartWidget(window);
    layout->addWidget(m_impl->chart, 1);
    m_impl->window = window;
}

TableWindow::~TableWindow() {
    delete m_impl->window.data();
}

bool TableWindow::Exists() const {
    return !m_impl->window.isNull();
}

void TableWindow::SetColumns(const CString& name, const std::vector<CString>& headers) {
    if (!Exists())
        return;
    QStringList labels;
    for (const CString& h : headers)
        labels << ToQt(h);
    m_impl->table->Model().SetHeaders(labels);
    m_impl->table->setAccessibleName(ToQt(name));
}

void TableWindow::SetRows(const std::vector<std::vector<CString>>& rows) {
    if (!Exists())
        return;
    FiguresModel& model = m_impl->table->Model();
    const bool resized = model.rowCount() != int(rows.size());
    model.SetRows(rows);
    // Columns fit their widest figure once rows come or go, not at every figure: a column
    // that jumped about twice a second would be hard to read.
    if (resized && m_impl->window->isVisible())
        m_impl->Fit();
}

void TableWindow::SetNote(const CString& text) {
    if (Exists() && m_impl->note->text() != ToQt(text))
        m_impl->note->setText(ToQt(text));
}

void TableWindow::SetChart(const Chart& chart) {
    if (!Exists())
        return;
    m_impl->chart->SetChart(chart);
    m_impl->chart->setAccessibleName(ToQt(chart.title));
}

void TableWindow::SetLines(std::vector<Line> lines, const CString& description) {
    if (!Exists())
        return;
    m_impl->chart->SetLines(std::move(lines));
    // A reader that comes later hears it at the next refresh.
    if (QAccessible::isActive())
        m_impl->chart->setAccessibleDescription(ToQt(description));
}

void TableWindow::SetRefresh(int periodMs, std::function<void()> tick) {
    if (!Exists())
        return;
    auto* timer = new QTimer(m_impl->window);
    QObject::connect(timer, &QTimer::timeout, std::move(tick));
    timer->start(periodMs);
}

void TableWindow::Show() {
    if (!Exists())
        return;
    QWidget* window = m_impl->window;
    m_impl->table->resizeColumnsToContents();
    m_impl->table->Fit();
    window->adjustSize();
    m_impl->Fit();
    // Beside the owner's window, where the screen has room; else where the system puts it.
    if (QWidget* owner = m_impl->owner) {
        const QRect frame = owner->window()->frameGeometry();
        const QRect screen = owner->screen() ? owner->screen()->availableGeometry() : QRect();
        QPoint at(frame.right() + 8, frame.top());
        if (!screen.isNull() && at.x() + window->width() > screen.right())
            at.setX(std::max(screen.left(), screen.right() - window->width()));
        window->move(at);
    }
    window->show();
}
