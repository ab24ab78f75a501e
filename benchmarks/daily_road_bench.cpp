// What a whole call on daily data costs: two years of daily values (730, from 4 January 2012,
// the start date carried in the name "__010412SALES"), 60 forecasts, the calendar switches at
// their defaults, quorbex-run started (fork and exec) on the data written as a CSV, one process
// per repetition. The series: level 100, a day-of-week pattern, +5 in December and -2 in July,
// +8 on the 15th of every month, and a small irregular part from a fixed sequence.
//   - FreshProcess/0: the defaults.
//   - FreshProcess/1: the same with a country calendar "ROS01.HLD" of three holidays in the working
//     directory, so that the holiday inputs are generated and their leads searched; the series
//     rises by 10 on the day before each date of the first holiday.
// The share of the fixed-day search (every trial is a whole estimation) is not timed here: no
// switch leaves it out alone ("NOFIXED.KVP" sends the series down the ARIMA road). It is read
// from instruction counts instead, inclusive of callees:
//   valgrind --tool=callgrind --callgrind-out-file=cg.out build/release/quorbex-run --forecasts 60 DIR DATA.csv
//   callgrind_annotate --inclusive=yes cg.out | grep -E 'GENDAY|FINDLEAD'
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNob = 730;

// Month and day of the month of row I + 1 (row 1 is 4 January 2012).
void date_of(int i, int& month, int& day) {
    static const int length[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 2012, m = 0;
    day = 4 + i;
    for (;;) {
        const int len = (m == 1 && year % 4 != 0) ? 28 : length[m];
        if (day <= len) break;
        day -= len;
        if (++m == 12) {
            m = 0;
            ++year;
        }
    }
    month = m + 1;
}

constexpr int kStartDay = 40912;  // day number of 4 January 2012

// The holidays of the calendar: name, first day number, spacing in days, count.
struct Holiday {
    const char* name;
    int first, step, count;
};
constexpr Holiday kHolidays[] = {{"HOL_A", 40950, 61, 13}, {"HOL_B", 40975, 97, 8}, {"HOL_C", 41001, 113, 7}};

bool before_first_holiday(int day) {
    const Holiday& h = kHolidays[0];
    for (int j = 0; j < h.count; ++j)
        if (day + 1 == h.first + j * h.step) return true;
    return false;
}

// The calendar file: a header, each holiday's name record and date records (54 columns), then
// the index, one 18-column record per holiday with the line of its name record.
void write_calendar(const std::string& dir) {
    auto rec = [](std::initializer_list<std::pair<int, std::string>> fields, std::size_t width) {
        std::string r(width, ' ');
        for (const auto& [col, text] : fields) r.replace(static_cast<std::size_t>(col - 1), text.size(), text);
        return r + "\n";
    };
    auto right = [](int v, int width) {
        std::string t = std::to_string(v);
        return std::string(static_cast<std::size_t>(width) - t.size(), ' ') + t;
    };
    const int n = static_cast<int>(std::size(kHolidays));
    std::string text = rec({{1, "HOLIDAYS OF COUNTRY"}, {28, right(n, 2)}}, 54), index;
    int line = 1;
    for (int j = 0; j < n; ++j) {
        const Holiday& h = kHolidays[j];
        index += rec({{7, j == 0 ? "IAAA" : "IBBB"}, {16, right(line + 1, 3)}}, 18);
        text += rec({{28, h.name}, {53, right(h.count, 2)}}, 54);
        for (int i = 0; i < h.count; ++i) text += rec({{28, right(h.first + i * h.step, 5)}}, 54);
        line += 1 + h.count;
    }
    std::ofstream(fs::path(dir) / "ROS01.HLD") << text << index;
}

std::string write_csv(bool holidays) {
    const std::string csv = (fs::temp_directory_path() / ("qbx-daily-" + std::to_string(::getpid()) + ".csv")).string();
    std::ofstream out(csv);
    out << "year,period,__010412SALES\n";
    qbx_bench::Shocks shock(20120104u);
    for (int i = 0; i < kNob; ++i) {
        const int t = i + 1;
        int month = 0, day = 0;
        date_of(i, month, day);
        const double y = 100.0 + (t % 7 == 0 ? 6.0 : 0.0) - (t % 7 == 3 ? 3.0 : 0.0) + (month == 12 ? 5.0 : 0.0) -
                         (month == 7 ? 2.0 : 0.0) + (day == 15 ? 8.0 : 0.0) + shock() +
                         (holidays && before_first_holiday(kStartDay + i) ? 10.0 : 0.0);
        out << 1 + i / 7 << ',' << i % 7 + 1 << ',' << y << '\n';
    }
    return csv;
}

void FreshProcess(benchmark::State& state) {
    const bool holidays = state.range(0) == 1;
    const std::string csv = write_csv(holidays);
    qbx_bench::time_fresh_processes(
        state, QBX_RUN_PROGRAM, "qbx-daily",
        [&](const std::string& dir) {
            if (holidays) write_calendar(dir);
        },
        [&](const std::string& dir) { return std::vector<std::string>{"--forecasts", "60", dir, csv}; });
    std::error_code ec;
    fs::remove(csv, ec);
}
BENCHMARK(FreshProcess)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

}  // namespace
