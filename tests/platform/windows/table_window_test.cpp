// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The table window as its caller feeds it: a table cell is told to the view only when its text
// changes, and a chart moved on refresh by refresh shows the same pixels as one drawn at once
// from the same lines. The build runs this test at scale 1 and 2 (QT_SCALE_FACTOR).

#include "platform/windows/TableWindow.h"
#include "tests/support/QtApp.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 60;

QWidget* WindowTitled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title)
            return w;
    return nullptr;
}

TableWindow::Chart Frame() {
    TableWindow::Chart chart;
    chart.title = "late";
    chart.unit = "ms";
    chart.samples = kSamples;
    return chart;
}

// A window of that title, shown at a fixed size.
std::unique_ptr<TableWindow> Shown(const char* title) {
    EnsureQtApp();
    auto window = std::make_unique<TableWindow>(nullptr, title);
    window->SetColumns("figures", {"Thread", "CPU %"});
    window->SetChart(Frame());
    window->Show();
    WindowTitled(title)->resize(900, 560);
    return window;
}

QImage Chart(const char* title) {
    QWidget* window = WindowTitled(title);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->accessibleName() == "late")
            return w->grab().toImage();
    return {};
}

struct ChartCase {
    const char* name;
    int lines;
    std::function<double(int line, int sample)> value; // negative: no value
    int from = 0;                                      // the sample where line 1 begins
    int every = 1;                                     // refreshes between two draws
    int samples = 90;                                  // refreshes in all
};

const ChartCase kChartCases[] = {
    {"Steady", 3, [](int l, int s) { return 0.05 * (l + 1) * (1.5 + std::sin(s * 0.4 + l)); }},
    // Values alone (a square) that the next one joins, and gaps.
    {"Gaps", 2,
     [](int l, int s) {
         return (s % 7 == 3 || s % 11 < 2 + l) ? -1.0 : std::pow(10.0, (s * (l + 3)) % 5 - 2);
     }},
    // Beyond either end of the axis: at its edges.
    {"Clamped", 2, [](int l, int s) { return (s + l) % 3 == 0 ? 1e-5 : (s % 4 ? 3e4 : 0.3); }},
    {"ALineComesLater", 2, [](int l, int s) { return 0.1 * (1 + (s * (l + 2)) % 9); }, 30},
    {"TwoRefreshesBetweenDraws", 2, [](int l, int s) { return 1.0 + (s * 7 + l * 3) % 13; }, 0, 2},
};

class MovedOnChart : public ::testing::TestWithParam<ChartCase> {};

TEST_P(MovedOnChart, ShowsWhatAChartDrawnAtOnceShows) {
    const ChartCase& c = GetParam();
    auto moved = Shown("moved on");
    std::vector<TableWindow::Line> lines;
    for (int s = 0; s < c.samples; ++s) {
        lines.clear();
        for (int l = 0; l < c.lines; ++l) {
            const int first = l == 1 ? c.from : 0;
            if (s < first)
                continue;
            TableWindow::Line line;
            line.name = "line " + std::to_string(l);
            for (int k = std::max(first, s - kSamples + 1); k <= s; ++k)
                line.values.push_back(c.value(l, k));
            lines.push_back(line);
        }
        moved->SetLines(lines, "");
        if (s % c.every == 0 || s + 1 == c.samples) {
            ASSERT_FALSE(Chart("moved on").isNull());
        }
    }
    auto once = Shown("at once");
    once->SetLines(lines, "");
    const QImage a = Chart("moved on"), b = Chart("at once");
    ASSERT_EQ(a.size(), b.size());
    int differ = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differ++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differ, 0) << "first at " << first.x() << "," << first.y();
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedOnChart, ::testing::ValuesIn(kChartCases),
                         [](const auto& shown) { return std::string(shown.param.name); });

// The view hears of a cell only when its text changed, and a cell that turns from a figure to a
// word moves to the left edge.
TEST(TableWindow, TellsTheViewOnlyTheCellsThatChanged) {
    auto window = Shown("cells");
    auto* table = WindowTitled("cells")->findChild<QTableView*>();
    ASSERT_TRUE(table);
    QAbstractItemModel* model = table->model();
    const auto text = [&](int r, int c) { return model->index(r, c).data().toString(); };
    const auto alignment = [&](int r, int c) {
        return Qt::Alignment(model->index(r, c).data(Qt::TextAlignmentRole).toInt());
    };
    window->SetRows({{"runner", "0.50"}, {"globe 1", "0.07"}});
    EXPECT_EQ(text(1, 0), "globe 1");
    EXPECT_TRUE(alignment(1, 0) & Qt::AlignLeft);
    std::vector<QModelIndex> told;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex&) { told.push_back(a); });
    window->SetRows({{"runner", "0.50"}, {"globe 1", "0.07"}});
    EXPECT_TRUE(told.empty());
    window->SetRows({{"runner", "0.50"}, {"globe 1", "0.08"}});
    ASSERT_FALSE(told.empty());
    for (const QModelIndex& i : told)
        EXPECT_TRUE(i.row() == 1 && i.column() == 1) << i.row() << "," << i.column();
    EXPECT_EQ(text(1, 1), "0.08");
    EXPECT_TRUE(alignment(1, 1) & Qt::AlignRight);
    window->SetRows({{"runner", "0.50"}, {"globe 1", "not counted"}});
    EXPECT_TRUE(alignment(1, 1) & Qt::AlignLeft);
    window->SetRows({{"runner", "0.50"}});
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "CPU %");
}

} // namespace
