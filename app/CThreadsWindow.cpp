// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "app/CThreadsWindow.h"

#include "platform/base/CResourceModule.h"
#include "platform/kernel/BusyLoad.h"
#include "platform/trace/TraceStats.h"
#include "res/Resource.h"
#include "view/ThreadStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

// "THREAD_PRIORITY_LOWEST" as "LOWEST": the table's and the chart's room is the screen's.
std::string ShortLevel(const std::string& level) {
    const std::string prefix = "THREAD_PRIORITY_";
    // Searching backwards from position 0 can only match at the very start, so a level without the
    // prefix comes back unchanged.
    return level.rfind(prefix, 0) == 0 ? level.substr(prefix.size()) : level;
}

// A figure with decimals decimals (0 to 2 written out digit by digit: the window writes a
// hundred of them twice a second), "-" for none.
CString Number(double value, int decimals) {
    // A negative value stands for no figure: Rank gives -1 for an empty list, and Chart stores -1
    // for a gap.
    if (value < 0)
        return "-";
    char text[32];
    const double shifted = value * (decimals == 0 ? 1 : decimals == 1 ? 10 : 100);
    // Halfway, or nearly: printf's rounding of the value as it is in binary decides.
    const bool halfway = std::fabs(shifted - std::floor(shifted) - 0.5) < 1e-6;
    // The negated comparison also sends NaN to snprintf, and the bound keeps value times 100 at or
    // below 1e17, which llround can return in a long long.
    if (decimals < 0 || decimals > 2 || !(value < 1e15) || halfway) {
        const int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
        // snprintf returns the length it wanted, which may exceed the buffer, or a negative number
        // on failure; the clamp keeps the view inside text.
        return std::string_view(text, std::size_t(std::clamp(n, 0, int(sizeof text) - 1)));
    }
    const long long scale = decimals == 0 ? 1 : decimals == 1 ? 10 : 100;
    // The number is rounded once, as an integer, and then split. With one decimal 3.94 becomes
    // 39.4, then 39, so whole is 3 and part is 9.
    const long long scaled = std::llround(shifted);
    long long whole = scaled / scale, part = scaled % scale;
    char* const end = text + sizeof text;
    char* at = end;
    // Digits are written from the end of the buffer backwards. The loop runs once per decimal even
    // when part is 0, which keeps inner zeros: 0.07 gives part 7, then '7', '0', '.', '0' from
    // right to left.
    for (int d = 0; d < decimals; ++d, part /= 10)
        *--at = char('0' + part % 10);
    if (decimals > 0)
        *--at = '.';
    // The body runs at least once, so a whole part of 0 still writes its digit.
    do
        *--at = char('0' + whole % 10);
    while ((whole /= 10) > 0);
    return std::string_view(at, std::size_t(end - at));
}

// Two significant digits, at most two decimals ("0.07", "3.9", "15", "7012"): enough to see a
// level act, and a figure that changes less often is a cell the window redraws less often.
CString Figure(double value) {
    return value < 0 ? CString("-") : Number(value, value < 1 ? 2 : value < 10 ? 1 : 0);
}

// The value of rank p of values (as trace::Percentile ranks them), -1 for none; values is
// reordered.
double Rank(std::vector<double>& values, double p) {
    if (values.empty())
        return -1;
    // Adding 0.5 before truncating picks the nearest rank. For five values, p 0.5 gives 2.5 and so
    // index 2, the middle one; p 0.99 gives 4.46 and so index 4, the largest.
    const auto rank = std::min(std::size_t(p * double(values.size() - 1) + 0.5), values.size() - 1);
    // Only the element at rank has to be in its sorted place, so a full sort is not needed.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(rank), values.end());
    return values[rank];
}

// The thread threadId's sample among samples (ascending by thread id), or null.
const ThreadSample* Find(const std::vector<ThreadSample>& samples, long threadId) {
    // The binary search relies on the ascending order that Refresh gives the ids before sampling.
    const auto at =
        std::lower_bound(samples.begin(), samples.end(), threadId,
                         [](const ThreadSample& s, long id) { return s.threadId < id; });
    return at != samples.end() && at->threadId == threadId ? &*at : nullptr;
}

// The named test comes first because a thread without a name has no meaningful sort index to
// compare.
bool IsLoad(const trace::ThreadEvents& thread) {
    return thread.named && thread.sortIndex >= BusyLoad::kFirstSortIndex;
}

// The column headers, between '|'.
std::vector<CString> Headers(const CString& text) {
    std::vector<CString> lines;
    const std::string& s = text.str();
    // Leaves the loop only after a piece with no separator behind it, so n separators give n + 1
    // headers, and an empty text gives one empty header.
    for (std::size_t at = 0;;) {
        const std::size_t nl = s.find('|', at);
        lines.emplace_back(s.substr(at, nl == std::string::npos ? nl : nl - at));
        if (nl == std::string::npos)
            return lines;
        at = nl + 1;
    }
}

} // namespace

// Columns and chart are described before the first Refresh fills them, and the window is shown
// only once it has content. The refresh callback captures this, so the object must keep its
// address while the window can call it.
CThreadsWindow::CThreadsWindow(CWnd* owner)
    : m_window(owner, AfxLoadString(IDS_THREADS_TITLE)),
      m_refused(AfxLoadString(IDS_THREADS_REFUSED)),
      m_notCounted(AfxLoadString(IDS_THREADS_NOT_COUNTED)) {
    m_window.SetColumns(AfxLoadString(IDS_THREADS_TABLE),
                        Headers(AfxLoadString(IDS_THREADS_COLUMNS)));
    TableWindow::Chart chart;
    chart.title = AfxLoadString(IDS_THREADS_CHART);
    chart.unit = AfxLoadString(IDS_THREADS_CHART_UNIT);
    chart.low = 0.01;
    chart.high = 1000;
    chart.samples = kChartSamples;
    chart.sampleMs = kRefreshMs;
    m_window.SetChart(chart);
    Refresh();
    m_window.SetRefresh(kRefreshMs, [this] { Refresh(); });
    m_window.Show();
}

// Folds the events that came since the last call into m_traced, then drops what ended more than a
// second before now. Refresh calls it before it samples, so that a thread first seen here is
// sampled in the same round.
void CThreadsWindow::Take(std::int64_t now) {
    for (trace::ThreadEvents& thread : m_reader.TakeNew().threads) {
        Traced& t = m_traced[thread.threadId];
        // The system gives an ended thread's id to a new thread: a new name is a new thread.
        if (thread.named && (t.name != thread.name || t.sortIndex != thread.sortIndex)) {
            // Starting afresh also drops the earlier thread's level, refusal and times, so the new
            // one doesn't inherit them. An unnamed batch leaves the entry as it is.
            t = Traced{};
            t.name = thread.name;
            t.sortIndex = thread.sortIndex;
            t.named = true;
        }
        for (const trace::Event& e : thread.events) {
            switch (e.site->role) {
            case trace::Role::Priority:
                // Only the first priority event that yields a text sets the level; later ones
                // leave it alone. The text is the first argument if that is of kind Text,
                // otherwise the second.
                if (t.level.empty())
                    t.level = (e.site->kind0 == trace::ArgKind::Text ? e.arg0 : e.arg1).Text();
                break;
            case trace::Role::PriorityRefused:
                // Unlike the case above, this overwrites a level already noted, so the row shows
                // the level that was refused.
                t.level = e.arg0.Text();
                t.refused = true;
                break;
            case trace::Role::LockWait:
                // Stored under the time it ended, since the one-second cutoff goes by that time.
                // The duration is in nanoseconds: 2500 becomes 2.5 µs.
                t.waits.emplace_back(e.start + e.duration, double(e.duration) / 1000.0);
                break;
            case trace::Role::LockHold:
                t.holds.emplace_back(e.start + e.duration, double(e.duration) / 1000.0);
                break;
            case trace::Role::Sleep:
                t.lates.emplace_back(e.start + e.duration, e.arg1.Real() / 1000.0);
                break;
            case trace::Role::Plain:
                break;
            }
        }
    }
    // Runs over all threads, also those without new events: otherwise an ended thread would keep
    // its last figures and never become Quiet, and Refresh could not forget it.
    for (auto& [id, t] : m_traced)
        for (auto* recent : {&t.lates, &t.waits, &t.holds})
            while (!recent->empty() && recent->front().first < now - kSecondNs)
                recent->pop_front();
}

// Takes the difference of a thread's running totals between the newest sample and the oldest kept
// one that has the thread, divided by the time between them. On false the outputs are left
// untouched, so callers must check the result first.
bool CThreadsWindow::Rates(long threadId, double& cpuShare, double& waitedMsPerS,
                           bool& counted) const {
    if (m_samples.size() < 2)
        return false;
    // From the oldest sample of the thread, for one that started within the second.
    const auto& [now, current] = m_samples.back();
    const ThreadSample* b = Find(current, threadId);
    if (!b)
        return false;
    // Stops before the newest sample, which would otherwise be compared with itself.
    for (std::size_t i = 0; i + 1 < m_samples.size(); ++i) {
        const auto& [then, old] = m_samples[i];
        const ThreadSample* a = Find(old, threadId);
        if (!a)
            continue;
        // Without time passed there is nothing to divide by.
        if (now <= then)
            return false;
        const double seconds = double(now - then) / 1e9;
        // A share of one CPU: 250,000,000 ns run in 1 s gives 0.25, which Row shows as 25. Below,
        // 3,000,000 ns waited in that second gives 3 ms per second.
        cpuShare = double(b->ranNs - a->ranNs) / 1e9 / seconds;
        counted = b->waitCounted;
        waitedMsPerS = double(b->waitedNs - a->waitedNs) / 1e6 / seconds;
        return true;
    }
    return false;
}

// Builds the eleven cells of one thread: name, id, level asked for, level applied, CPU use, CPU
// wait, steps, median and worst lateness, lock wait and lock hold. LoadRow returns its cells in
// the same order, so a new column has to be added in both and in the header text.
std::vector<CString> CThreadsWindow::Row(const ThreadSample& sample, const Traced* traced,
                                         bool drawing, std::int64_t now) {
    std::vector<CString> row;
    row.reserve(11);
    row.emplace_back(sample.name);
    row.emplace_back(std::to_string(sample.threadId));
    row.emplace_back(traced && !traced->level.empty() ? ShortLevel(traced->level) : "-");
    row.push_back(traced && traced->refused
                      ? m_refused + " (" + ThreadSampler::Describe(sample) + ")"
                      : CString(ThreadSampler::Describe(sample)));
    double cpu = 0, waited = 0;
    bool counted = true;
    const bool rated = Rates(sample.threadId, cpu, waited, counted);
    row.push_back(rated ? Figure(cpu * 100) : CString("-"));
    row.push_back(!rated ? CString("-") : counted ? Figure(waited) : m_notCounted);
    std::vector<double>& lates = m_lates;
    std::vector<double>& waits = m_waits;
    std::vector<double>& holds = m_holds;
    // The lists are members, so clearing keeps their room between rows; left uncleared, they would
    // mix in the figures of the thread before.
    lates.clear();
    waits.clear();
    holds.clear();
    if (traced) {
        const auto take = [&](const auto& recent, std::vector<double>& values) {
            for (const auto& [end, value] : recent)
                if (end >= now - kSecondNs)
                    values.push_back(value);
        };
        take(traced->lates, lates);
        take(traced->waits, waits);
        take(traced->holds, holds);
    }
    // Each kept lock hold counts as one step. Threads that don't draw get a dash here and in both
    // lock columns.
    row.push_back(drawing ? Number(double(holds.size()), 0) : CString("-"));
    row.push_back(Figure(Rank(lates, 0.5)));
    // Rank 1.0 is the last index, hence the largest value: the worst wake-up of the second.
    row.push_back(Figure(Rank(lates, 1.0)));
    row.push_back(drawing ? Figure(Rank(waits, 0.99)) : CString("-"));
    row.push_back(drawing ? Figure(Rank(holds, 0.99)) : CString("-"));
    return row;
}

// Sums the busy threads into one row, so the CPU figure can pass 100. The list must not be empty,
// because the applied level is described from its first thread; Refresh checks this before
// calling.
std::vector<CString> CThreadsWindow::LoadRow(const std::vector<const ThreadSample*>& load) const {
    double cpu = 0, waited = 0;
    bool counted = true, rated = false;
    for (const ThreadSample* sample : load) {
        double c = 0, w = 0;
        bool k = true;
        if (Rates(sample->threadId, c, w, k)) {
            rated = true;
            cpu += c;
            waited += w;
            // One thread whose wait isn't counted makes the sum incomplete, so the whole cell then
            // says not counted.
            counted = counted && k;
        }
    }
    CString name, count;
    name.Format(AfxLoadString(IDS_THREADS_LOAD_NAME).c_str(), int(load.size()));
    count.Format(AfxLoadString(IDS_THREADS_LOAD_COUNT).c_str(), int(load.size()));
    return {name,
            count,
            "-",
            ThreadSampler::Describe(*load.front()),
            rated ? Figure(cpu * 100) : CString("-"),
            !rated    ? CString("-")
            : counted ? Figure(waited)
                      : m_notCounted,
            "-",
            "-",
            "-",
            "-",
            "-"};
}

// Adds one point per call to each chart line, with -1 where there is nothing to show, then hands
// all lines to the window. Since Refresh calls it once, a point stands for one refresh interval.
void CThreadsWindow::Chart(const std::vector<long>& drawing, std::int64_t now) {
    for (const long id : drawing) {
        const Traced& t = m_traced[id];
        ChartLine& line = m_chart[id];
        const std::string level = t.level.empty() ? "" : " " + ShortLevel(t.level);
        // Set anew each time, because the level may reach the trace after the line was begun.
        line.name = t.name + level;
        // Worst of the last half second: the wake-ups a priority holds back come late now and
        // then, and a median of them hides that.
        double worst = -1;
        // Walks from the newest sleep backwards and stops at the first that ended over half a
        // second ago. That span equals the refresh interval, so neighbouring points cover
        // neighbouring stretches.
        for (auto late = t.lates.rbegin();
             late != t.lates.rend() && late->first >= now - kSecondNs / 2; ++late)
            worst = std::max(worst, late->second);
        line.values.push_back(worst);
    }
    // Threads that no longer draw get a gap, so that their line keeps moving along with the
    // others. It is erased once all 60 points are gaps, which for a thread that ended means 60
    // refreshes later.
    for (auto it = m_chart.begin(); it != m_chart.end();) {
        ChartLine& line = it->second;
        if (std::find(drawing.begin(), drawing.end(), it->first) == drawing.end())
            line.values.push_back(-1);
        while (line.values.size() > std::size_t(kChartSamples))
            line.values.pop_front();
        const bool empty =
            std::all_of(line.values.begin(), line.values.end(), [](double v) { return v < 0; });
        it = empty && line.values.size() == std::size_t(kChartSamples) ? m_chart.erase(it)
                                                                       : std::next(it);
    }
    std::vector<TableWindow::Line> lines;
    CString description = AfxLoadString(IDS_THREADS_CHART_NOW);
    for (const long id : drawing) {
        const ChartLine& line = m_chart[id];
        lines.push_back({line.name, {line.values.begin(), line.values.end()}});
        description += " " + line.name + " " + Number(line.values.back(), 2).str() + ";";
    }
    // Lines of threads that have ended follow the drawing ones and stay out of the description,
    // which tells only current values.
    for (const auto& [id, line] : m_chart)
        if (std::find(drawing.begin(), drawing.end(), id) == drawing.end())
            lines.push_back({line.name, {line.values.begin(), line.values.end()}});
    m_window.SetLines(std::move(lines), description);
}

// One round on the main thread: take the trace, sample the threads, forget the ended ones, sort
// the rest into groups, then set rows, note and chart. All of it uses the same now, so the figures
// cover the same second.
void CThreadsWindow::Refresh() {
    if (!m_window.Exists())
        return;
    const std::int64_t now = trace::Now();
    Take(now);
    // Rates over the last second: the sample a second back is the oldest kept. The room of the
    // samples let go is taken again.
    std::vector<ThreadSample> samples;
    // Looks at the second sample, so that the one kept in front is still a full second old. With
    // samples at 0, 500 and 1000 ms and now at 1500, the first goes and the one at 500 stays.
    while (m_samples.size() > 1 && m_samples[1].first <= now - kSecondNs) {
        samples = std::move(m_samples.front().second);
        m_samples.pop_front();
    }
    // The threads the trace knows, and the main thread before the trace named it: no other
    // thread gets a row.
    m_ids.clear();
    // The map yields its ids in ascending order, and the main thread's id is inserted at its
    // sorted place below, which keeps the list fit for binary search.
    for (const auto& [id, traced] : m_traced)
        m_ids.push_back(id);
    const long mainId = ThreadSampler::MainThreadId();
    if (const auto at = std::lower_bound(m_ids.begin(), m_ids.end(), mainId);
        at == m_ids.end() || *at != mainId)
        m_ids.insert(at, mainId);
    m_sampler.Sample(m_ids, samples);
    m_samples.emplace_back(now, std::move(samples));
    // The pointers in load and the results of Find point into this vector, so m_samples must not
    // change for the rest of the method.
    const std::vector<ThreadSample>& current = m_samples.back().second;
    // An ended thread is forgotten, so that the window's work stays that of the threads alive
    // however many games were played.
    for (auto it = m_traced.begin(); it != m_traced.end();) {
        // Gone from the sample alone is not enough: its last figures first have to age out in
        // Take. The reader forgets the id together with the map.
        if (!Find(current, it->first) && it->second.Quiet()) {
            m_reader.Forget(it->first);
            it = m_traced.erase(it);
        } else {
            ++it;
        }
    }

    // The lesson's threads by their place in the trace: the drawing threads in the order they
    // came, the music thread, the main thread, then the busy ones.
    std::vector<std::pair<int, long>> drawing, others;
    std::vector<const ThreadSample*> load;
    for (const ThreadSample& sample : current) {
        const long id = sample.threadId;
        const auto traced = m_traced.find(id);
        if (traced == m_traced.end() || !traced->second.named) {
            if (id == ThreadSampler::MainThreadId()) // before the trace named it
                others.emplace_back(0, id);
            continue;
        }
        // The ThreadStats tests take a ThreadEvents, so a small one is filled with just the name
        // flag and the sort index.
        trace::ThreadEvents asTraced;
        asTraced.named = true;
        asTraced.sortIndex = traced->second.sortIndex;
        if (ThreadStats::IsDrawing(asTraced))
            drawing.emplace_back(asTraced.sortIndex, id);
        else if (ThreadStats::IsMusic(asTraced))
            others.emplace_back(-1, id);
        else if (ThreadStats::IsMain(asTraced) && id == ThreadSampler::MainThreadId())
            others.emplace_back(0, id);
        else if (IsLoad(asTraced))
            load.push_back(&sample);
    }
    // Pairs compare by sort index first and by thread id on a tie. Among the others, -1 puts the
    // music thread before the main thread's 0.
    std::sort(drawing.begin(), drawing.end());
    std::sort(others.begin(), others.end());
    std::vector<std::vector<CString>> rows;
    std::vector<long> drawingIds;
    for (const auto& [sort, id] : drawing) {
        // Find can't give null here, since the ids were collected from current.
        rows.push_back(Row(*Find(current, id), &m_traced[id], true, now));
        drawingIds.push_back(id);
    }
    for (const auto& [sort, id] : others) {
        const auto traced = m_traced.find(id);
        // The main thread may have a sample before it has a trace entry; Row then gets null and
        // fills the traced cells with dashes.
        rows.push_back(Row(*Find(current, id), traced == m_traced.end() ? nullptr : &traced->second,
                           false, now));
    }
    if (!load.empty())
        rows.push_back(LoadRow(load));
    m_window.SetRows(rows);

    const int cpus = ThreadSampler::ProcessCpus();
    // The note depends only on these two counts, so it is rebuilt only when one changes. Both
    // start at -1, which makes the first refresh write it.
    if (cpus != m_noteCpus || int(load.size()) != m_noteBusy) {
        m_noteCpus = cpus;
        m_noteBusy = int(load.size());
        CString note;
        if (cpus == 1)
            note = AfxLoadString(IDS_THREADS_ONE_CPU);
        else
            note.Format(AfxLoadString(IDS_THREADS_CPUS).c_str(), cpus);
        if (!load.empty()) {
            CString busy;
            busy.Format(AfxLoadString(IDS_THREADS_BUSY).c_str(), int(load.size()));
            note += busy.str();
        }
        // Two busy threads on four CPUs add this sentence; four on four do not.
        if (int(load.size()) < cpus)
            note += AfxLoadString(IDS_THREADS_NOT_ALL_BUSY).str();
        m_window.SetNote(note);
    }
    Chart(drawingIds, now);
}
