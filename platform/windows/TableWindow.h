// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A top-level window of figures beside another window: a table that a screen reader reads cell
// by cell, a line of text under it, and a strip chart of some lines over the last moments. It
// shows what its caller hands it and refreshes on a timer of the main thread; it knows nothing
// of what the figures mean.

#include "platform/base/CString.h"

#include <functional>
#include <memory>
#include <vector>

class CWnd;

class TableWindow {
public:
    // One line of the chart: its name in the legend and its values, oldest first, one per
    // sample; a negative value is a sample with no value.
    struct Line {
        CString name;
        std::vector<double> values;
    };
    // The chart's frame: its title (also its accessible name), the unit of its values, their
    // range on a logarithmic axis, and how many samples of how many milliseconds it spans.
    struct Chart {
        CString title;
        CString unit;
        double low = 0.01;
        double high = 1000;
        int samples = 60;
        int sampleMs = 500;
    };

    // Main thread: the window, titled title, owned by owner's window (it stays above it, beside
    // it, and closes with it); not shown yet.
    TableWindow(CWnd* owner, const CString& title);
    // Main thread.
    ~TableWindow();
    TableWindow(const TableWindow&) = delete;
    TableWindow& operator=(const TableWindow&) = delete;

    // Main thread: the table's accessible name and its column headers.
    void SetColumns(const CString& name, const std::vector<CString>& headers);
    // Main thread: the table's rows, each a cell per column; a cell that stays the same is left
    // alone, so that a reader's place in the table stays where it was.
    void SetRows(const std::vector<std::vector<CString>>& rows);
    // Main thread: the line under the table.
    void SetNote(const CString& text);
    void SetChart(const Chart& chart);
    // Main thread: the chart's lines, and a text of their newest values for a screen reader
    // (told only while one listens).
    void SetLines(std::vector<Line> lines, const CString& description);
    // Main thread: calls tick every periodMs on the main thread for as long as the window exists.
    void SetRefresh(int periodMs, std::function<void()> tick);
    // Main thread: shows the window beside its owner's.
    void Show();
    // Main thread: whether the window is still there (its owner closes it).
    bool Exists() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
