#include "earlier/pmml_export.h"

#include <string>
#include <string_view>

#include "foundation/files.h"
#include "records/datset.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kQ = "\"";
constexpr std::string_view kNamespace = "http://www.dmg.org/PMML-4_1";
constexpr std::string_view kSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view kSchemaDocument = "http://www.dmg.org/v4-1/pmml-4-1.xsd";

// A count, block index or lag: two digits with a leading zero as "(I2.2)" writes them, and
// as many digits as a larger number needs, where the two-column field would hold asterisks
// and names would collide.
std::string number_text(int32_t v) {
    FChar<12> field;
    if (v >= 0 && v <= 99) {
        write_internal(field.sub(1, 2), "(I2.2)", {v});
        return std::string(field.sub(1, 2).str());
    }
    write_internal(field, "(I12)", {v});
    const std::string_view digits = field.trim();
    return std::string(digits.substr(digits.find_first_not_of(' ')));
}

// A coefficient in 25 columns with ten decimals; a magnitude that does not fit them is
// written in exponent form with 16 significant digits (the exponent letter kept also for a
// three-digit exponent, so that the value stays a number a reader can take).
std::string coefficient_text(double c) {
    FChar<25> field;
    write_internal(field, "(F25.10)", {c});
    if (field.str().find('*') == std::string_view::npos) return std::string(field.str());
    write_internal(field, "(E25.16)", {c});
    std::string text(field.str());
    const std::size_t point = text.find('.');
    const std::size_t sign = text.find_first_of("+-", point == std::string::npos ? 0 : point);
    if (sign != std::string::npos && text.find('E') == std::string::npos) text.insert(sign, "E").erase(0, 1);
    return text;
}

// The data field of block BLOCK (of N) at lag LAG.
std::string field_name(int32_t block, int32_t n, int32_t lag) {
    if (block == n) return "yt-" + number_text(lag);
    return "x" + number_text(block) + "t-" + number_text(lag);
}

void record(int32_t iu, std::string_view text) { uwrite(iu, "(200A)", {text}); }

void data_field(int32_t iu, std::string_view name) {
    std::string r = "<DataField name=";
    r.append(kQ).append(name).append(kQ).append(" optype=").append(kQ).append("continuous").append(kQ);
    r.append(" dataType=").append(kQ).append("double").append(kQ).append("/>");
    record(iu, r);
}

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {text});
}

}  // namespace

void PMMLMOD(int32_t N, int32_t F) {
    // The blocks and their coefficients must lie within the work storage they are read from.
    bool fits = N >= 0 && N <= MAXIWS;
    int64_t terms = 0;
    for (int32_t i = 1; fits && i <= N; ++i) {
        fits = IWORK(i) >= 0;
        terms += IWORK(i);
    }
    if (!fits || 1 + terms > MAXROW) {
        log_line(" PMMLMOD.TXT NOT WRITTEN: THE MODEL'S TERMS DO NOT FIT THE EXPORT");
        FILEDEL("PMMLMOD.TXT");
        return;
    }
    const FArray<double, MAXROW>& C = DATVAL.YWORK;

    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "PMMLMOD.TXT")) return;
    std::string r;
    r = "<PMML version=";
    r.append(kQ).append("4.1").append(kQ).append(" xmlns=").append(kQ).append(kNamespace).append(kQ);
    r.append(" xmlns:xsi=").append(kQ).append(kSchemaInstance).append(kQ);
    r.append(" xsi:schemaLocation=").append(kQ).append(kNamespace).append(" ").append(kSchemaDocument);
    r.append(kQ).append(">");
    record(iu, r);
    record(iu, "<Header copyright=\"QUORBEX\">");
    record(iu, "<Application name=\"QUORBEX\" version=\"1.0\"/>");
    record(iu, "</Header>");
    r = "<DataDictionary numberOfFields=";
    r.append(kQ).append(number_text(F)).append(kQ).append(" >");
    record(iu, r);
    data_field(iu, "constant");
    for (int32_t i = 1; i <= N; ++i)
        for (int32_t j = 0; j < IWORK(i); ++j) data_field(iu, field_name(i, N, j));
    record(iu, "</DataDictionary>");
    record(iu, "<RegressionModel functionName=\"regression\">");
    record(iu, "<MiningSchema>");
    for (int32_t i = 1; i <= N; ++i)
        for (int32_t j = 0; j < IWORK(i); ++j) {
            r = "<MiningField name=";
            r.append(kQ).append(field_name(i, N, j)).append(kQ);
            // The output at lag 0 is the field the model predicts.
            if (i == N && j == 0) r.append(" usageType=").append(kQ).append("predicted").append(kQ);
            r.append("/>");
            record(iu, r);
        }
    record(iu, "</MiningSchema>");
    record(iu, "<Output>");
    record(iu, "<OutputField name=\"prediction\" feature=\"predictedValue\"/>");
    record(iu, "<OutputField name=\"error\" feature=\"residual\"/>");
    record(iu, "</Output>");
    r = "<RegressionTable intercept=";
    r.append(kQ).append(coefficient_text(C(1))).append(kQ).append(">");
    record(iu, r);
    int32_t pos = 1;
    for (int32_t i = 1; i <= N; ++i)
        for (int32_t j = 0; j < IWORK(i); ++j) {
            r = "<NumericPredictor name=";
            r.append(kQ).append(field_name(i, N, j)).append(kQ).append(" coefficient=").append(kQ);
            r.append(coefficient_text(C(++pos))).append(kQ).append("/>");
            record(iu, r);
        }
    record(iu, "</RegressionTable>");
    record(iu, "</RegressionModel>");
    record(iu, "</PMML>");
    FILECLOSE(iu, 0);
}

}  // namespace qbx
