// The settings reader READKVP: "ENGINE.KVP" line by line into RUNCTL, with the rules that
// follow some lines, the lambda scratch file "BOX-COX.TXT", "ALLIN.KVP" and the clock seed.
//
// Beyond reading what each line carries, the reader refuses what would break the engine
// later: a real value that is not finite (the reader of a fixed-column real accepts "NaN" and
// "Inf"), a constancy level beyond the integers, a forecast confidence outside 0 to 100 (100
// and above have no normal quantile; 0 means no limits), more than ten lambdas (the record
// holds ten), a lambda field without a number among those asked for or with a power outside
// those a model file holds (-2 to 2: a model estimated on it could not be read back), and a
// group count of the residual filter that leaves no observation in a group, and a number
// written wider than its field (columns 52-55, or a lambda's four columns), which a read of
// the field's columns alone would take cut ("-0.25" as -0.2). Each stops with the code of its
// line.
#include "input/settings_file.h"

#include <cmath>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/settings_fields.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/forecast_confidence.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kSettingsFile = "ENGINE.KVP";
constexpr std::string_view kStartModel = "STARTMOD.123";
constexpr std::string_view kLambdaFile = "BOX-COX.TXT";
constexpr std::string_view kAllinFile = "ALLIN.KVP";

constexpr std::string_view kInteger = "(51X,I4)";
constexpr std::string_view kReal = "(51X,10F4.0)";
constexpr std::string_view kLeads = "(51X,6I4)";

// The columns of a line's value (of the first value on the lines of several).
constexpr int32_t kValueFirst = 52;
constexpr int32_t kValueLast = 55;

// The fixed unit of the lambda scratch file.
constexpr int32_t kLambdaUnit = 1;
constexpr int32_t kMaxLambdas = 10;

// Codes of the lambda lines: a count above ten, a lambda field without a number, and the
// lambda line missing when no lambdas are asked for.
constexpr int32_t kCodeLambdaCount = 2050;
constexpr int32_t kCodeLambdaValues = 2052;
constexpr int32_t kCodeLambdaLine = 2051;
// Codes of the other lines, by what each line holds.
constexpr int32_t kCodeSimulation = 2066;  // line 2: simulation wanted
constexpr int32_t kCodeNoiseVariance = 2067;  // line 3: the noise series' variance
constexpr int32_t kCodeSeed = 2068;  // line 4: the seed (0 for the clock)
constexpr int32_t kCodeIntermittentDemand = 2002;  // line 6 of one series
constexpr int32_t kCodeMaxLead = 2015;  // the most lead of inputs
constexpr int32_t kCodeInputDifferencing = 2018;  // the differencing of the inputs from the noise model
constexpr int32_t kCodeCausal = 2029;  // causal coefficients constrained
constexpr int32_t kCodeEstimation = 2020;  // estimation, and its residual groups
constexpr int32_t kCodeSumSquaresChange = 2024;  // the % change of the sum of squares
constexpr int32_t kCodeParameterChange = 2025;  // the % change of the parameters
constexpr int32_t kCodeMaxIterations = 2026;  // the most iterations
constexpr int32_t kCodeNecessity = 2027;  // the necessity test
constexpr int32_t kCodeNecessityLevel = 2028;  // its confidence level
constexpr int32_t kCodeStochasticSufficiency = 2030;  // the sufficiency test of the stochastic structure
constexpr int32_t kCodeStochasticLevel = 2031;  // its confidence level
constexpr int32_t kCodeDeterministicSufficiency = 2035;  // the sufficiency test of the deterministic structure
constexpr int32_t kCodeDeterministicLevel = 2037;  // its confidence level
constexpr int32_t kCodeMaxOutliers = 2038;  // the most outliers
constexpr int32_t kCodePulses = 2039;  // pulses searched
constexpr int32_t kCodeSteps = 2041;  // steps searched
constexpr int32_t kCodeGroupSize = 2042;  // the fewest observations in a group
constexpr int32_t kCodeNoGroups = 2301;  // no groups while deterministic sufficiency is asked for
constexpr int32_t kCodeSeasonalPulses = 2043;  // seasonal pulses searched
constexpr int32_t kCodeLocalTrends = 2044;  // local trends searched
constexpr int32_t kCodeSeasonalFixup = 2047;  // the fix-up of seasonal dummies
constexpr int32_t kCodeVarianceChange = 2053;  // the test of a change of variance
constexpr int32_t kCodeVarianceLevel = 2054;  // its confidence level
constexpr int32_t kCodeMinPooled = 2055;  // the fewest residuals pooled
constexpr int32_t kCodeConstancy = 2056;  // the constancy test of the parameters
constexpr int32_t kCodeConstancyLevel = 2057;  // its confidence level, and a level beyond the integers
constexpr int32_t kCodeStoreModel = 2112;  // the model stored
constexpr int32_t kCodeExceptionReport = 2121;  // the exception report
constexpr int32_t kCodeForecasting = 2058;  // forecasting
constexpr int32_t kCodeForecastCount = 2060;  // the count of forecasts
constexpr int32_t kCodeForecastConfidence = 2061;  // the forecasts' confidence, and one outside 0 to below 100
constexpr int32_t kCodePositive = 2062;  // forecasts made positive
constexpr int32_t kCodeIntegers = 2063;  // forecasts made integers
constexpr int32_t kCodeLastPulseToStep = 2064;  // a pulse at the last observation made a step
constexpr int32_t kCodePulseToSeasonal = 2065;  // a pulse made a seasonal pulse

// The open settings file, read one line after the other. A read that fails stores the
// line's code in IER and closes the file (kept); the caller then returns.
class SettingsLines {
public:
    explicit SettingsLines(int32_t iu) : iu_(iu) {}

    // A value in columns 52-55; one written wider than its field is refused, never read cut.
    bool read(int32_t& v, int32_t code, std::string_view fmt = kInteger) {
        int32_t got = 0;
        if (!next_record() || read_internal(record_, fmt, {got}) != IO_OK || !value_fits()) return fail(code);
        v = got;
        return true;
    }

    bool read(double& v, int32_t code) {
        double got = 0.0;
        if (!next_record() || read_internal(record_, kReal, {got}) != IO_OK || !std::isfinite(got) || !value_fits())
            return fail(code);
        v = got;
        return true;
    }

    // Line 31 when lambdas are asked for: the 40 columns from column 52, four for each of
    // the first FIELDS lambdas. A lambda written wider than its field is refused; a lambda
    // followed by one that fills its own field ("   1.333": 1 and .333) is two lambdas.
    bool read_text(FChar<40>& text, int32_t fields, int32_t code) {
        if (!next_record() || read_internal(record_, "(51X,A40)", {text}) != IO_OK) return fail(code);
        for (int32_t i = 1; i <= fields; ++i) {
            const int32_t first = kValueFirst + 4 * (i - 1), last = kValueLast + 4 * (i - 1);
            if (!number_runs_past_field(record_, first, last)) continue;
            if (i < fields && field_holds_one_number(record_, last + 1, last + 4)) continue;
            return fail(code);
        }
        return true;
    }

    // Passes over a line that carries nothing here. At the end of the file nothing happens:
    // the next line that is read fails with its own code.
    void pass_over() {
        FChar<1> c;
        uread(iu_, "(1A1)", {c});
    }

    // Passes over a line whose absence has a code of its own.
    bool pass_over(int32_t code) {
        FChar<1> c;
        if (uread(iu_, "(1A1)", {c}) == IO_END) return fail(code);
        return true;
    }

    bool fail(int32_t code) {
        IER = code;
        close();
        return false;
    }

    void close() { FILECLOSE(iu_, 0); }

private:
    bool value_fits() const { return !number_runs_past_field(record_, kValueFirst, kValueLast); }

    bool next_record() {
        record_.clear();
        return io_read_record(iu_, record_) == IO_OK;
    }

    int32_t iu_;
    std::string record_;  // the line last read
};

// The series count of the start model: columns 38 to 41 of its first record, the data set's
// own count when a later record has "~" as its second character (the model carries
// intervention inputs of the data set). A first record that holds no number there counts
// as the data set's count too. IER set when the file cannot be opened.
int32_t start_model_series_count() {
    int32_t k = DATSET.NSERIE;
    int32_t iu = 0;
    if (!open_pooled(iu, kStartModel)) return k;
    FChar<4> field;
    int32_t n = 0;
    if (uread(iu, "(37X,A4)", {field}) == IO_OK && !field.trim().empty() &&
        read_internal(field.str(), "(BN,I4)", {n}) == IO_OK)
        k = n;
    FChar<2> rec;
    while (uread(iu, "(200A)", {rec}) == IO_OK) {
        if (intervention_mark(rec)) {
            k = DATSET.NSERIE;
            break;
        }
    }
    FILECLOSE(iu, 0);
    return k;
}

// The mean of the output series over its observations; not a number when there is no data
// set to take it from.
double output_mean() {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    if (ns < 1 || ns > MAXSER || nob < 1 || nob > MAXNOB) return std::nan("");
    double xm = 0.0;
    XMEAN(FVec<const double>(&DATVAL.X(1, ns), nob), nob, xm);
    return xm;
}

// Writes "BOX-COX.TXT" from the lambda line and takes the lambdas from its first NLAMB
// fields, each read as one free-form number. False with IER set when the file cannot be
// opened or one of those fields holds no number (a blank field included: its value would be
// missing) or a power outside those a model file holds.
bool take_lambdas(const FChar<40>& text, double mean) {
    const int32_t nlamb = RUNCTL.NLAMB;
    const int32_t iu = kLambdaUnit;
    SESAME(iu, kLambdaFile);
    if (IER != 0) return false;
    if (mean > 10.0) {
        uwrite(iu, "(200A)", {" QUORBEX SUGGESTS CODING YOUR DATA. DUE TO POSSIBLE NUMERICAL ISSUES"});
        uwrite(iu, "(200A)", {" QUORBEX SUGGESTS A 0 TO 1 RANGE."});
    }
    uwrite_list(iu, {nlamb});
    for (int32_t i = 1; i <= nlamb; ++i) uwrite(iu, "(200A)", {text.sub(4 * i - 3, 4 * i)});
    FILECLOSE(iu, 0);

    double value[kMaxLambdas] = {};
    for (int32_t i = 1; i <= nlamb; ++i) {
        double v = std::nan("");
        if (read_list_internal(text.sub(4 * i - 3, 4 * i), {v}) != IO_OK || !std::isfinite(v) ||
            !power_in_range(v)) {
            IER = kCodeLambdaValues;
            return false;
        }
        value[i - 1] = v;
    }
    for (int32_t i = 1; i <= nlamb; ++i) RUNCTL.ALAMB(i) = value[i - 1];
    return true;
}

// "ALLIN.KVP": one free-form record holding 1.
bool write_allin() {
    int32_t iu = 0;
    if (!open_pooled(iu, kAllinFile)) return false;
    uwrite_list(iu, {int32_t{1}});
    FILECLOSE(iu, 0);
    return true;
}

}  // namespace

int32_t clock_seed() {
    int32_t h = 0, m = 0, s = 0;
    HMSNOW(h, m, s);
    if (h == 0) h = 24;
    return (s * 20 * m) / h;
}

void READKVP() {
    Trace t("READKVP");
    RunctlRecord& r = RUNCTL;
    r.settings_report = 1;
    int32_t iu = 0;
    if (!open_pooled(iu, kSettingsFile)) return;
    SettingsLines in(iu);
    in.pass_over();  // line 1

    // The series count that chooses between the one-series and the several-series lines.
    int32_t k = DATSET.NSERIE;
    int32_t iex = 0;
    FILEXIST(kStartModel, iex);
    const bool start_model = iex == 1;
    if (start_model) {
        k = start_model_series_count();
        if (IER != 0) {
            in.close();
            return;
        }
        r.ITFID = 0;
    } else {
        r.ITFID = 1;
        ITRIGGER(SW_STARTMOD) = 0;
    }

    // Lines 2 to 4: simulation, noise variance and seed, only with a start model.
    if (start_model) {
        if (!in.read(r.ISIM, kCodeSimulation)) return;
        if (ITRIGGER(SW_ROLLING) == 1) r.ISIM = 0;
        if (!in.read(r.VARNOI, kCodeNoiseVariance)) return;
        int32_t v = 0;
        if (!in.read(v, kCodeSeed)) return;
        // 0 asks for a seed from the clock, but not over one the host gave: the seed the
        // first pass read from "SEED.KVP" stays, so that the host's calls repeat.
        if (v == 0 && ITRIGGER(SW_SEED) == 1) v = static_cast<int32_t>(r.ISEED);
        if (v == 0) v = clock_seed();
        r.ISEED = v;
    } else {
        for (int line = 2; line <= 4; ++line) in.pass_over();
    }

    in.pass_over();  // line 5
    if (k == 1) {
        if (!in.read(r.INTERM, kCodeIntermittentDemand)) return;
        for (int line = 7; line <= 10; ++line) in.pass_over();
    } else {
        in.pass_over();  // line 6
        in.pass_over();  // line 7
        if (!in.read(r.MAXLED, kCodeMaxLead, kLeads)) return;
        if (!in.read(r.IDIFTF, kCodeInputDifferencing, kLeads)) return;
        if (!in.read(r.ICAUS, kCodeCausal)) return;
        if (r.ICAUS == 1) {
            if (!write_allin()) {
                in.close();
                return;
            }
            ITRIGGER(SW_ALLIN) = 1;
        }
    }

    if (!in.read(r.IEST, kCodeEstimation)) return;
    if (!in.read(r.IEST2, kCodeEstimation)) return;
    if (r.IEST2 == 0) r.IEST2 = 1;
    // The residuals are filtered in IEST2 groups of NOB div IEST2 observations: a negative
    // count, or more groups than observations, would filter nothing and fit every model
    // with a sum of squares of 0.
    if (r.IEST2 < 0 || r.IEST2 > DATSET.NOB) {
        in.fail(kCodeEstimation);
        return;
    }
    in.pass_over();  // line 13
    // Percentages become fractions; the factor is the single-precision 0.01.
    if (!in.read(r.PCTSS, kCodeSumSquaresChange)) return;
    r.PCTSS *= single(0.01f);
    if (!in.read(r.PCTPAR, kCodeParameterChange)) return;
    r.PCTPAR *= single(0.01f);
    if (!in.read(r.MAXIT, kCodeMaxIterations)) return;
    if (!in.read(r.INEC, kCodeNecessity)) return;
    if (!in.read(r.CLNEC, kCodeNecessityLevel)) return;
    if (!in.read(r.ISSUF, kCodeStochasticSufficiency)) return;
    if (!in.read(r.CLSS, kCodeStochasticLevel)) return;
    if (std::fabs(r.CLSS) <= 50.0) r.CLSS = 95.0;
    if (!in.read(r.IDSUF, kCodeDeterministicSufficiency)) return;
    if (!in.read(r.CLDS, kCodeDeterministicLevel)) return;
    if (!in.read(r.MAXOUT, kCodeMaxOutliers)) return;
    if (!in.read(r.IPULSE, kCodePulses)) return;
    if (!in.read(r.ISTEP, kCodeSteps)) return;

    if (!in.read(r.NST, kCodeGroupSize)) return;
    const bool no_groups = r.NST < 1;
    if (no_groups) {
        if (r.IDSUF == 1) {
            r.IDSUF = 0;
            in.fail(kCodeNoGroups);
            return;
        }
        r.NSTAUX = 3 * r.NST;
        r.ISTEP = 0;
        r.ITREND = 0;
    } else {
        r.NSTAUX = 3 * r.NST;
    }

    if (!in.read(r.ISPULS, kCodeSeasonalPulses)) return;
    if (!in.read(r.ITREND, kCodeLocalTrends)) return;
    if (no_groups) r.ITREND = 0;
    if (r.ITREND == 1 && r.MAXOUT < 2) {
        r.ITREND = 0;
        ITRIGGER(SW_NOTREND) = 1;
    }
    if (r.ITREND == 0) ITRIGGER(SW_NOTREND) = 1;
    if (r.ISTEP == 0) ITRIGGER(SW_NOLEVEL) = 1;
    if (r.MAXOUT == 0) r.IDSUF = 0;

    if (!in.read(r.IFIXUP, kCodeSeasonalFixup)) return;
    if (!in.read(r.NLAMB, kCodeLambdaCount)) return;
    if (r.NLAMB > kMaxLambdas) {
        in.fail(kCodeLambdaCount);
        return;
    }
    const double mean = output_mean();

    if (r.NLAMB > 0) {
        FChar<40> text;
        if (!in.read_text(text, r.NLAMB, kCodeLambdaValues)) return;
        if (!take_lambdas(text, mean)) {
            in.close();
            return;
        }
    } else {
        r.NLAMB = 0;
        r.ALAMB(1) = 1.0;
        if (!in.pass_over(kCodeLambdaLine)) return;
    }

    if (!in.read(r.IVARCH, kCodeVarianceChange)) return;
    if (r.IVARCH == 0) {
        r.NLAMB = 0;
        r.ALAMB(1) = 1.0;
    }
    if (!in.read(r.CLVAR, kCodeVarianceLevel)) return;
    if (!in.read(r.MINPOL, kCodeMinPooled)) return;
    if (!in.read(r.IPCON, kCodeConstancy)) return;
    if (r.IPCON == 0) r.IPCONS = 0;
    if (r.IPCON == 1) r.IPCONS = 1;
    double level = 0.0;
    if (!in.read(level, kCodeConstancyLevel)) return;
    // Rounded by the integer part of level + 0.5; a level beyond the integers is refused.
    if (std::fabs(level + 0.5) >= 2147483647.0) {
        in.fail(kCodeConstancyLevel);
        return;
    }
    r.ICLCON = INT(level + 0.5);
    if (!in.read(r.ISTORE, kCodeStoreModel)) return;
    if (!in.read(r.IEXCEP, kCodeExceptionReport)) return;
    if (!in.read(r.IFORE, kCodeForecasting)) return;
    int32_t forecasts = 0;  // line 40: read and not used
    if (!in.read(forecasts, kCodeForecastCount)) return;
    if (r.IFORE == 0) {
        DATSET.NF = 0;
    } else if (DATSET.NF == 0) {
        r.IFORE = 0;
    }

    if (!in.read(r.CLFORE, kCodeForecastConfidence)) return;
    if (r.CLFORE < 0.0 || r.CLFORE >= 100.0) {
        in.fail(kCodeForecastConfidence);
        return;
    }
    set_forecast_confidence(ConfidenceSource::settings, r.CLFORE);
    if (!in.read(r.IPOS, kCodePositive)) return;
    if (!in.read(r.IINTEG, kCodeIntegers)) return;
    if (!in.read(r.IPLSTP, kCodeLastPulseToStep)) return;
    if (!in.read(r.IPLSPL, kCodePulseToSeasonal)) return;
    in.close();

    // End rules: no estimation means no tests, no detection and no exception report;
    // without detection no intervention kind is searched.
    if (r.IEST == 0) {
        r.INEC = 0;
        r.ISSUF = 0;
        r.IDSUF = 0;
        r.IFIXUP = 0;
        r.IAID = 0;
        r.IVARCH = 0;
        r.IVARCH2 = 0;
        r.IPCON = 0;
        r.IPCONS = 0;
        r.IEXCEP = 0;
        r.IPULSE = 0;
        r.ISTEP = 0;
        r.ISPULS = 0;
        r.ITREND = 0;
    } else if (r.IDSUF == 0) {
        r.IPULSE = 0;
        r.ISTEP = 0;
        r.ISPULS = 0;
        r.ITREND = 0;
    }
}

}  // namespace qbx
