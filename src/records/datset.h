// The data set of one modelling problem: counts, calendar, types and names (DATSET) and the
// values (DATVAL). The output series is always the last one, series NSERIE.
// Owned by src/input/ (the data-file readers and the data preparation).
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t MAXSER = 150;     // series, output series included
constexpr int32_t MAXNOB = 10000;   // observations per series
constexpr int32_t MAXNF = 600;      // forecasts
constexpr int32_t MAXROW = 10600;   // rows per series in X: history plus the longest horizon
constexpr int32_t MAXISNU = 52;     // retained (hold-out) values per series

struct DatsetRecord {
    int32_t NSERIE;                     // number of series, 1..150; the output series is the last
    int32_t NOB;                        // observations of every series, 1..10000
    int32_t NOBIMP;                     // NOB as imported, before any observations are dropped
    FArray<int32_t, MAXSER + 1, 0> ITYPE;   // (0) = NSERIE - 1; (k) type of series k, 0..3
    int32_t IPERD;                      // periodicity, 1..200
    FArray<int32_t, MAXSER + 1, 0> ISERNO;  // (0) = NSERIE; (k) = k after a full read
    int32_t IYEAR0;                     // year of the first observation
    int32_t IPER0;                      // period of the first observation, 0..IPERD
    int32_t NZDROP;                     // leading zeros removed by the latest drop
    int32_t LCURNM;                     // characters of the output name used for file names
    FChar<22> CURNAM;                   // stem of every per-series file name
    FArray<FChar<22>, MAXSER> SERNAM;   // series names; SERNAM(NSERIE) is the output series
    int32_t NF;                         // number of forecasts, at most 600
    int32_t IWNU;                       // future values supplied per input series
    int32_t ISNU;                       // retained values per series, at most 52
    // The export file of the data set that the latest export wrote ("CURRENT.ASC" or
    // "SIM.ASC"), which the export after the final model writes again; blank before the first.
    FChar<12> export_file;

    DatsetRecord() = default;
    DatsetRecord(const DatsetRecord&) = delete;
    DatsetRecord& operator=(const DatsetRecord&) = delete;
    void reset();
};

struct DatvalRecord {
    FArray2<double, MAXROW, MAXSER> X;  // column k is series k: history, then future values and forecasts
    FArray<double, MAXSER * MAXNOB> XRAW;  // the history in file order, series after series
    FArray<double, MAXROW> YWORK;          // copy of the output series' history

    DatvalRecord() = default;
    DatvalRecord(const DatvalRecord&) = delete;
    DatvalRecord& operator=(const DatvalRecord&) = delete;
    void reset();
};

extern DatsetRecord DATSET;
extern DatvalRecord DATVAL;

}  // namespace qbx
