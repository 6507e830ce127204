// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/TableWindow.h"

#include "platform/windows/CWnd.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The strip chart: a logarithmic value axis, time running to the right up to now.
class ChartWidget : public QWidget {
public:
    explicit ChartWidget(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(fontMetrics().height() * 12);
        setFocusPolicy(Qt::TabFocus);
    }

    TableWindow::Chart m_chart;
    std::vector<TableWindow::Line> m_lines;

protected:
    void paintEvent(QPaintEvent*) override {
        const QFontMetrics fm = fontMetrics();
        const int line = fm.height();
        // Room for the title above, the axis labels at the left and the legend at the right.
        int legendWidth = 0;
        QString legend;
        for (const auto& l : m_lines) {
            legendWidth = std::max(legendWidth, fm.horizontalAdvance(ToQt(l.name)));
            legend += ToQt(l.name) + '\n';
        }
        legendWidth += line * 2;
        const QString unit = ToQt(m_chart.unit);
        const int axisWidth =
            std::max(fm.horizontalAdvance("1000 "), fm.horizontalAdvance(unit)) + line / 2;
        const QRect plot(axisWidth, line * 3, width() - axisWidth - legendWidth - line,
                         height() - line * 5);
        const double lo = std::log10(m_chart.low), hi = std::log10(m_chart.high);
        const auto yOf = [&](double v) {
            const double t =
                (std::log10(std::clamp(v, m_chart.low, m_chart.high)) - lo) / (hi - lo);
            return plot.bottom() - t * plot.height();
        };
        // What changes only with the size, the scale or the threads is drawn once into a
        // picture: the text above all, which costs more to lay out than the lines to draw.
        const QString key = QString("%1x%2@%3\n%4\n")
                                .arg(width())
                                .arg(height())
                                .arg(devicePixelRatioF())
                                .arg(ToQt(m_chart.title)) +
                            legend;
        if (key != m_backgroundKey) {
            m_background = QPixmap(size() * devicePixelRatioF());
            m_background.setDevicePixelRatio(devicePixelRatioF());
            QPainter b(&m_background);
            DrawBackground(b, plot, line, axisWidth, legendWidth, unit, yOf, lo, hi);
            m_backgroundKey = key;
        }
        // No antialiasing, and lines one device pixel wide laid side by side: the raster engine
        // then draws them without its stroker, the costliest part of the window otherwise.
        QPainter p(this);
        p.drawPixmap(0, 0, m_background);
        if (plot.width() < 10 || plot.height() < 10)
            return;
        const double step = double(plot.width()) / std::max(1, m_chart.samples - 1);
        // Two logical pixels thick, at any scale.
        const int thickness = std::max(1, int(std::lround(2 * devicePixelRatioF())));
        const double pixel = 1.0 / devicePixelRatioF();
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const QColor colour(kColours[i % std::size(kColours)]);
            const auto& values = m_lines[i].values;
            std::vector<std::vector<QPointF>> runs; // the values' unbroken stretches
            bool drawing = false;
            const std::size_t n = values.size();
            for (std::size_t k = 0; k < n; ++k) {
                const double x = plot.right() - double(n - 1 - k) * step;
                if (x < plot.left() || values[k] < 0) {
                    drawing = false;
                    continue;
                }
                if (!drawing)
                    runs.emplace_back();
                runs.back().emplace_back(x, yOf(values[k]));
                drawing = true;
            }
            QPen pen(colour, 0);
            pen.setCosmetic(true);
            p.setPen(pen);
            for (const auto& run : runs) {
                if (run.size() == 1) { // a value with none beside it: a dot
                    p.fillRect(QRectF(run[0].x() - 2, run[0].y() - 2, 4, 4), colour);
                    continue;
                }
                for (int w = 0; w < thickness; ++w) {
                    p.save();
                    p.translate(0, w * pixel);
                    p.drawPolyline(run.data(), int(run.size()));
                    p.restore();
                }
            }
        }
    }

private:
    template <typename YOf>
    void DrawBackground(QPainter& p, const QRect& plot, int line, int axisWidth, int legendWidth,
                        const QString& unit, const YOf& yOf, double lo, double hi) const {
        p.fillRect(rect(), palette().base());
        p.setPen(palette().text().color());
        p.drawText(QRect(0, 0, width(), line * 3 / 2), Qt::AlignLeft | Qt::AlignVCenter,
                   ToQt(m_chart.title));
        if (plot.width() < 10 || plot.height() < 10)
            return;
        // A grid line per power of ten, labelled.
        QPen grid(palette().mid().color(), 0);
        grid.setCosmetic(true);
        p.setPen(grid);
        for (double decade = std::ceil(lo); decade <= hi + 1e-9; decade += 1) {
            const double y = yOf(std::pow(10.0, decade));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            const double v = std::pow(10.0, decade);
            p.drawText(QRectF(0, y - line / 2.0, axisWidth - line / 4.0, line),
                       Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(v, 'f', std::max(0, int(-decade))));
        }
        p.drawText(QRect(0, plot.top() - line * 2, axisWidth - line / 4, line),
                   Qt::AlignRight | Qt::AlignVCenter, unit);
        p.drawRect(plot);
        // Time marks every 10 s back from now.
        const double seconds = m_chart.samples * m_chart.sampleMs / 1000.0;
        for (int s = 0; s <= int(seconds); s += 10) {
            const double x = plot.right() - s / seconds * plot.width();
            p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + line / 4.0));
            p.drawText(QRectF(x - line * 2, plot.bottom() + line / 4.0, line * 4, line),
                       Qt::AlignHCenter, s == 0 ? QString("0 s") : QString("-%1 s").arg(s));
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

    QPixmap m_background;
    QString m_backgroundKey;
};

// A cell's text and nothing more: a table of figures has no icons, checks or decorations, and
// the style's whole item (its panel, its layout of the text) costs as much again as the rest of
// the window. The text of a figure comes again and again: its layout is kept.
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
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        // The style's margin beside a cell's text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
        p->setPen(
            option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        if (p->font() != option.font)
            p->setFont(option.font);
        const QStaticText& laid = Laid(text, option.font);
        const QSizeF size = laid.size();
        if (size.width() > room.width()) { // wider than its column: cut short, as the style does
            p->drawText(room, int(align),
                        option.fontMetrics.elidedText(text, Qt::ElideRight, room.width()));
        } else {
            const qreal x = align & Qt::AlignRight ? room.right() + 1 - size.width() : room.left();
            p->drawStaticText(QPointF(x, room.top() + (room.height() - size.height()) / 2), laid);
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
    const QStaticText& Laid(const QString& text, const QFont& font) const {
        static constexpr qsizetype kKept = 2048;
        if (font != m_font || m_laid.size() > kKept) {
            m_laid.clear();
            m_font = font;
        }
        auto at = m_laid.find(text);
        if (at == m_laid.end()) {
            QStaticText laid(text);
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            at = m_laid.insert(text, laid);
        }
        return *at;
    }

    mutable QFont m_font;
    mutable QHash<QString, QStaticText> m_laid;
};

// The table, as tall and wide as its rows from one fit to the next: a view that fits its
// contents asks its window's layout anew at every changed cell.
class FiguresTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

    // The size of all of the rows as they are now, until the next fit.
    void Fit() {
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        m_hint = QTableWidget::sizeHint();
        setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
        updateGeometry();
    }

    QSize sizeHint() const override { return m_hint.isValid() ? m_hint : QTableWidget::sizeHint(); }

private:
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
    std::vector<std::vector<CString>> shown; // the table's cells as they were last set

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
    m_impl->table->setColumnCount(int(labels.size()));
    m_impl->table->setHorizontalHeaderLabels(labels);
    m_impl->table->setAccessibleName(ToQt(name));
}

void TableWindow::SetRows(const std::vector<std::vector<CString>>& rows) {
    if (!Exists())
        return;
    QTableWidget* table = m_impl->table;
    std::vector<std::vector<CString>>& shown = m_impl->shown;
    const bool resized = table->rowCount() != int(rows.size());
    if (resized)
        table->setRowCount(int(rows.size()));
    shown.resize(rows.size());
    for (int r = 0; r < int(rows.size()); ++r) {
        const std::vector<CString>& row = rows[std::size_t(r)];
        std::vector<CString>& was = shown[std::size_t(r)];
        const int columns = std::min(table->columnCount(), int(row.size()));
        was.resize(std::size_t(columns));
        for (int c = 0; c < columns; ++c) {
            QTableWidgetItem* item = table->item(r, c);
            CString& cell = was[std::size_t(c)];
            const CString& text = row[std::size_t(c)];
            // Only the cells whose text changed: the view then redraws them and nothing else.
            if (item && cell == text)
                continue;
            // Figures line up on their right edge, words on their left.
            const bool right = IsFigure(text);
            if (!item || right != IsFigure(cell)) {
                if (!item) {
                    item = new QTableWidgetItem;
                    table->setItem(r, c, item);
                }
                item->setTextAlignment(right ? Qt::AlignRight | Qt::AlignVCenter
                                             : Qt::AlignLeft | Qt::AlignVCenter);
            }
            cell = text;
            item->setText(ToQt(text));
        }
    }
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
    m_impl->chart->m_chart = chart;
    m_impl->chart->setAccessibleName(ToQt(chart.title));
    m_impl->chart->update();
}

void TableWindow::SetLines(const std::vector<Line>& lines, const CString& description) {
    if (!Exists())
        return;
    m_impl->chart->m_lines = lines;
    m_impl->chart->setAccessibleDescription(ToQt(description));
    m_impl->chart->update();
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
