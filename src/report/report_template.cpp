/*
 * Fills the report template table RPTTPL from a fixed list of rows, reads a block's start row from
 * the directory in rows 1-19, and walks a block's rows one at a time through RPTPAGE.LINE.
 * MAKEBJ1A writes the table that template_block_start and TBLINES read; a table left blank reads
 * as start 0 and as empty field rows. A caller takes a block's start row from template_block_start
 * and passes it to TBLINES as ICUR. TBLINES then moves ICUR forward through the block. Along the
 * way it turns field rows into RPTFLD descriptors (first column, last column, format), passes over
 * spacer rows, prints heading rows, and leaves the next row in RPTPAGE.LINE for the caller to
 * fill.
 */
#include "report/report_template.h"

#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/trace.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// One row of the template table that is not blank. MAKEBJ1A stores its text in RPTTPL(row), and
// every row left out of the list stays blank. Field rows read as "first,last,(format)"; for
// example, "52,65,(G13.7)" places a value in columns 52-65 with format G13.7.
struct TemplateRow {
    // The 1-based table row that receives the text; rows 1-19 are the directory, where each entry
    // holds its block's start row (row 1 holds 20).
    int32_t row;
    std::string_view text;  // from column 1, without trailing blanks
};

// Every row of the table that is not blank: the directory (rows 1-19), then the blocks in the
// order of their rows. A row is padded with blanks to 81 columns when it is stored.
constexpr TemplateRow TEMPLATE_ROWS[] = {
    {1, "  20"},
    {2, "  46"},
    {3, "  89"},
    {4, " 108"},
    {5, " 150"},
    {6, " 122"},
    {8, " 194"},
    {10, " 226"},
    {11, " 255"},
    {12, " 290"},
    {13, " 318"},
    {14, " 346"},
    {15, " 367"},
    {16, " 395"},
    {17, " 407"},
    {18, " 413"},
    {19, " 434"},
    {20, "47,48,(A)"},
    {21, "52,80,(A)"},
    {23, "          Analysis for Variable                  ="},
    {24, "                                              X1 ="},
    {26, "52,04,(I5)"},
    {27, "52,56,(F5.2)"},
    {28, "52,56,(I5)"},
    {29, "52,65,(G13.7)"},
    {30, "52,65,(G13.7)"},
    {31, "52,65,(G13.7)"},
    {32, "52,65,(G13.7)"},
    {33, "52,65,(G13.7)"},
    {35, "     SERIES STATISTICS ARE IN TERMS OF THE DIFFERENCED AND TRANSFORMED DATA"},
    {37, "     Differencing Orders Applied to Y               NONE"},
    {38, "     Power Transformation (Lambda) on Y"},
    {39, "     Number of Effective Observations        n"},
    {40, "     Mean of the Series Y"},
    {41, "     Variance of the Series Y"},
    {42, "     Standard Deviation of the Series Y"},
    {43, "     Standard Error of the Mean       Standard Deviation/n"},
    {44, "     Mean divided by its Standard Error Mean/SEM"},
    {46, "10,11,(A)"},
    {47, "24,36,(G13.5)"},
    {48, "48,49,(A)"},
    {49, "61,73,(G13.5)"},
    {50, "14,15,(A)"},
    {51, "24,36,(G13.5)"},
    {52, "52,53,(A)"},
    {53, "61,73,(G13.5)"},
    {54, "19,20,(A)"},
    {55, "24,36,(G13.5)"},
    {56, "57,58,(A)"},
    {57, "61,73,(G13.5)"},
    {59, "  CROSS CORRELATIONS BETWEEN:  FILTERED INPUT AND FILTERED OUTPUT SERIES"},
    {60, "   THE CROSS CORRELATIONS BETWEEN THE FILTERED INPUT AND THE RESIDUALS (R)"},
    {62, " Mean pw    x                          Mean pwy"},
    {63, " Variance pw    x      NA              Variance pwy"},
    {64, " St. Deviation pw    x NA              St. Deviation pwy"},
    {65, "02,06,(I5)"},
    {66, "10,15,(F6.3)"},
    {67, "22,27,(F6.3)"},
    {68, "32,37,(F6.2)"},
    {69, "40,44,(I5)"},
    {70, "48,53,(F6.3)"},
    {71, "60,65,(F6.3)"},
    {72, "70,75,(F6.2)"},
    {74, "  LAG    CROSS-     STANDARD  T-RATIO   LAG    CROSS-     STANDARD  T-RATIO"},
    {75, "       CORRELATION   ERROR                   CORRELATION   ERROR"},
    {77, "                                               123456      123456"},
    {79, "19,23,(I5)"},
    {80, "25,39,(G15.5)"},
    {81, "41,50,(G10.4)"},
    {82, "52,60,(G9.3)"},
    {84, "                   LAG      IMPULSE      STANDARD   T-RATIO"},
    {85, "                        RESPONSE WEIGHT   ERROR"},
    {89, "07,09,(I3)"},
    {90, "11,17,(F7.3)"},
    {91, "11,17,(F7.3)"},
    {92, "19,25,(F7.3)"},
    {93, "27,33,(F7.2)"},
    {94, "34,42,(F9.1)"},
    {95, "43,49,(F7.4)"},
    {96, "51,57,(F7.3)"},
    {97, "59,65,(F7.3)"},
    {98, "67,73,(F7.2)"},
    {100, "              ACF & PACF OF TENTATIVELY IDENTIFIED NOISE PROCESS"},
    {101, "               ACF & PACF OF RESIDUALS FROM THE ESTIMATED MODEL"},
    {103, "      LAG   ACF    STND.     T-    CHI-SQUARE &    PACF    STND.     T-"},
    {104, "           VALUE   ERROR   RATIO   PROBABILITY     VALUE   ERROR   RATIO"},
    {108, "02,04,(I3)"},
    {109, "06,11,(F6.3)"},
    {110, "13,18,(F6.2)"},
    {111, "30,39,(A)"},
    {112, "41,48,(F8.3)"},
    {113, "50,55,(F6.2)"},
    {114, "67,76,(A)"},
    {116, " LAG  ACF     T                            PACF    T"},
    {117, " LAG  CCF     T                           FB CCF   T"},
    {118, "     VALUE  RATIO  -1        0        +1  VALUE  RATIO  -1        0        +1"},
    {120, "                             *                                    *"},
    {122, "45,46,(A)"},
    {123, "50,78,(A)"},
    {125, "Estimation/Diagnostic Checking for Variable   ="},
    {126, "                                            X1 ="},
    {128, "57,61,(I5)"},
    {129, "57,61,(I5)"},
    {130, "57,70,(G13.6)"},
    {132, "               MODEL STATISTICS IN TERMS OF THE ORIGINAL DATA"},
    {133, "              MODEL STATISTICS IN TERMS OF THE TRANSFORMED DATA"},
    {135, " Number of Residuals (R)        =n"},
    {136, " Number of Degrees of Freedom   =n-m"},
    {137, " Residual Mean                  =Sum R / n"},
    {138, " Error/Residual Sum of Squares  =Sum R**2"},
    {139, " Variance                       =SOS/(n)"},
    {140, " Adjusted Variance              =SOS/(n-m)"},
    {141, " Standard Deviation RMSE        =SQRT(Adj Var)"},
    {142, " Standard Error of the Mean     =Standard Dev/ (n-m)"},
    {143, " Mean / its Standard Error      =Mean/SEM"},
    {144, " Mean Absolute Deviation        =Sum(ABS(R))/n"},
    {145, " AIC Value ( Uses var )"},
    {148, " R Square                       ="},
    {150, "03,05,(I3)"},
    {151, "29,31,(I3)"},
    {152, "32,36,(I5)"},
    {153, "38,47,(G10.3)"},
    {154, "49,58,(G10.3)"},
    {155, "60,66,(F7.4)"},
    {157, "                         THE ESTIMATED MODEL PARAMETERS"},
    {158, "                    THE FILTER APPLIED TO THE INPUT SERIES"},
    {159, "                    THE FILTER APPLIED TO THE OUTPUT SERIES"},
    {160, "                     THE STARTING MODEL FOR THIS VARIABLE"},
    {161, "                  THE FORECAST MODEL USED FOR THIS VARIABLE"},
    {164, "          MODEL COMPONENT       LAG    COEFF     STANDARD      P       T"},
    {165, "  #                            (BOP)              ERROR      VALUE   VALUE"},
    {167, "     Lambda Value"},
    {168, "     Differencing"},
    {169, "     CONSTANT"},
    {170, "     Autoregressive-Factor #"},
    {171, "     Moving Average-Factor #"},
    {172, "17,18, (A)"},
    {174, "  INPUT SERIES X"},
    {176, "     Lambda Value"},
    {177, "     Differencing"},
    {178, "     Delta (output)-Factor #"},
    {179, "     Omega (input) -Factor #"},
    {182, "The Early Warning System Report will inform you which series have an unusual"},
    {183, "value in the most recent period.  If there is data in the probability column"},
    {184, "then Quorbex is alerting you to the fact that the series has either a high or"},
    {185, "low value in the most recent data point.  You can sort this file to identify"},
    {186, "those SKUs  that are the most unusual."},
    {194, "02,07,(I5)"},
    {195, "09,16,(I4,1A1,I3)"},
    {196, "18,24,(F7.2)"},
    {197, "26,39,(F14.3)"},
    {198, "41,54,(F14.3)"},
    {199, "56,69,(F14.3)"},
    {200, "70,77,(F8.2)"},
    {202, "                         VALUES ARE IN THE ORIGINAL METRIC"},
    {203, "                        VALUES ARE IN THE TRANSFORMED METRIC"},
    {205, "  TIME    DATE  H-WEIGHTS TO      ACTUAL                   RESIDUAL      %"},
    {206, "  (T)            STABILIZE     OBSERVATION  FORECAST(FIT)              ERROR"},
    {211, "                                        1:  THE NECESSITY TEST"},
    {212, "                                         for this test :  1234567"},
    {218, "                                              TEST RESULT"},
    {223, "                                        or the Necessity Test is enabled, the"},
    {224, "                                        th the lowest non-significant T-ratio"},
    {225, "                                        der to complete this iterative step."},
    {226, "58,64,(F7.2)"},
    {228, "                   DIAGNOSTIC CHECK #2:  THE SUFFICIENCY TEST"},
    {229, "                The Critical Value used for this test :  1234567"},
    {230, "37,79,(I3)"},
    {232, " For the NOISE model :"},
    {233, "   ACF lags that are significant    NONE"},
    {234, "   Recommended Adjustment           The model is sufficient"},
    {235, "   Recommended Adjustment           Add parameters to the model"},
    {236, "37,79,(I3)"},
    {237, "19,21,(A)"},
    {239, " For INPUT series    :"},
    {240, "   CCF lags that are significant    NONE"},
    {241, "   Recommended Adjustment           The model is sufficient"},
    {242, "   Recommended Adjustment           Add parameter(s) to the numerator factor"},
    {245, "Since the automatic model fixup option for the Sufficiency Test is enabled,"},
    {246, "the program will now add the new parameter(s) to the model and return to the"},
    {247, "estimation stage in order to complete this iterative step."},
    {250, "Since the automatic model fixup option for the Sufficiency Test is disabled,"},
    {251, "the program will now leave the diagnostic checking phase.  Note that the"},
    {252, "program itself may have turned the fixup for sufficiency off in order to avoid"},
    {253, "repeating a step that was already taken in this phase."},
    {255, "60,66,(F7.2)"},
    {258, "                   The Critical value used for this test : 1234567"},
    {259, "60,66,(I7)"},
    {260, "                   The minimum group or interval size was: 1234567"},
    {261, "31,35,(I5)"},
    {262, "38,45,(I4,1A1,I3)"},
    {263, "48,60,(G13.6)"},
    {264, "63,69,(F7.4)"},
    {266, "                  DIRECTION    TIME    DATE       F VALUE     P VALUE"},
    {267, "                               (T)"},
    {269, "                 INCREASING"},
    {270, "                 DECREASING"},
    {271, "                  There are 0 variance changes at this alpha level"},
    {274, "Since the automatic model fixup option for the variance stability test is"},
    {275, "enabled, the program will now estimate the parameters of the model with a set"},
    {276, "of weights that adjusts the residuals to account for the variance change(s)."},
    {278, "30,34,(I5)"},
    {279, "37,44,(I4,1A1,I3)"},
    {280, "47,58,(G12.6)"},
    {282, "                                    THE WEIGHTS USED TO"},
    {283, "                                   STABILIZE THE VARIANCE"},
    {285, "                              TIME    DATE       VALUE"},
    {286, "                              (T)"},
    {288, "                              1234"},
    {290, "50,56,(F7.2)"},
    {293, "        The Critical Value used for this test :  12345"},
    {294, "28,33,(I5)"},
    {295, "35,40,(I5)"},
    {296, "42,49,(I4,1A1,I3)"},
    {297, "51,62,(G12.6)"},
    {298, "64,70,(F7.4)"},
    {300, "     TYPE OF      PATTERN   CYCLE  TIME    DATE    REGRESSION  P VALUE"},
    {301, "   INTERVENTION                    (T)               WEIGHT"},
    {302, "    (OUTLIER)"},
    {304, "   Additive       Pulse      NA"},
    {305, "   Additive       Level      NA"},
    {306, "   Additive      SeasPulse"},
    {307, "   Additive       Trend      NA"},
    {308, "       There are 0 outliers (interventions) at this critical level."},
    {311, "Since the automatic model fixup option for the Outlier Test is enabled, the"},
    {312, "program will add variables to the model for the identified outliers, subject"},
    {313, "to the USER_S maximum. The program will  then start the iterative process"},
    {314, "of transfer function model identification, estimation and diagnostic checking."},
    {315, "The forecasts will include the  known  future values of the intervention"},
    {316, "variables in the computation of the output series forecast values."},
    {318, "47,48,(A)"},
    {319, "52,80,(A)"},
    {321, "   Model Forecasting for Time Series Variable    ="},
    {322, "                                              X1 ="},
    {324, "66,70,(I5)"},
    {325, "63,75,(G13.6)"},
    {327, "                 VALUES ARE IN TERMS OF THE ORIGINAL METRIC"},
    {328, "                VALUES ARE IN TERMS OF THE TRANSFORMED METRIC"},
    {330, "   # of Actuals                          =n                        0"},
    {331, "   Forecast Mean Deviation (Bias)        = (A-F)/n                 NA"},
    {332, "            Mean Percent Error           = [(A-F)/A]/n             NA"},
    {333, "            Mean Absolute Deviation      =  A-F /n                 NA"},
    {334, "            Mean Absolute % Error        = [ (A-F)/A ]/n           NA"},
    {335, "            Variance (Precision)         = [(A-F)- ] /n            NA"},
    {336, "            Bias Squared (Reliability)   =                         NA"},
    {337, "            Mean Square % Error          = [(A-F)/A] /n            NA"},
    {338, "            Relative Absolute Error      =  (A-F) /  (A-n)         NA"},
    {339, "            Sum of Actuals               =  (A)                    NA"},
    {340, "            Sum of Forecasts             =  (F)                    NA"},
    {341, "            Total Absolute Deviation     =  (A-F)                  NA"},
    {342, "            Total Absolute Deviation(N)  =  (A-n)                  NA"},
    {343, "            Total Absolute Deviation/ (A)=  (A-F) /  (A)           NA"},
    {344, "            Total Net Error              =  (A-F) /  (A)           NA"},
    {346, "23,24,(I2)"},
    {347, "36,37,(I2)"},
    {349, "                 VALUES ARE IN TERMS OF THE ORIGINAL METRIC"},
    {350, "                VALUES ARE IN TERMS OF THE TRANSFORMED METRIC"},
    {352, " TIME  DATE      LOWER   %   UPPER   %   FORECAST     ACTUAL     RESIDUAL    %"},
    {353, "01,04,(I4)"},
    {354, "06,13,(I4,1A1,I3)"},
    {355, "14,25,(F12.2)"},
    {356, "26,37,(F12.2)"},
    {357, "38,49,(F12.2)"},
    {358, "50,61,(F12.2)"},
    {359, "62,71,(G10.2)"},
    {360, "72,78,(F7.2)"},
    {361, " (T)               LIMIT       LIMIT                (IF KNOWN)             ERROR"},
    {365, " THE AGGREGATE"},
    {367, "05,07,(I3)"},
    {368, "12,24,(E13.6)"},
    {369, "29,40,(E12.6)"},
    {370, "45,57,(E13.6)"},
    {371, "62,74,(E13.6)"},
    {373, "         TABLE 1 : FORECAST ACCURACY STATISTICS AT VARIOUS LEAD TIMES"},
    {375, " FORECAST  MEAN DEVIATION   MEAN % ERROR    MEAN ABSOLUTE    MEAN ABSOLUTE"},
    {376, "   LEAD        (BIAS)        [(A-F)/A]/n      DEVIATION        % ERROR"},
    {377, "   TIME        = (A-F)/n                         A-F /n       [ (A-F)/A ]/n"},
    {380, "                                                                    MORE"},
    {381, "05,07,(I3)"},
    {382, "12,24,(E13.6)"},
    {383, "29,40,(E12.6)"},
    {384, "45,57,(E13.6)"},
    {385, "62,74,(E13.6)"},
    {387, "          TABLE 2 : FORECAST ACCURACY STATISTICS AT VARIOUS LEAD TIMES"},
    {389, " FORECAST    VARIANCE       BIAS SQUARED    MEAN SQUARE %       RELATIVE"},
    {390, "   LEAD     (PRECISION)     (RELIABILITY)   ERR.(ACCURACY)   ABSOLUTE ERROR"},
    {391, "   TIME     = [(A-F)- ] /n                   [(A-F)/A] /n     (A-F) /  (A-N)"},
    {395, "40,49,(I10)"},
    {396, "31,34,(I4)"},
    {397, "38,50,(G13.6)"},
    {399, "                               SIMULATED SERIES"},
    {400, "                             SEED =       3"},
    {402, "                               TIME      VALUE"},
    {403, "                              PERIOD"},
    {405, "                                        4567890123"},
    {411, "                                        -------- --------- --------- ---------"},
    {413, "23,24,(I2)"},
    {414, "34,35,(I2)"},
    {416, "                 VALUES ARE IN TERMS OF"},
    {417, "                VALUES ARE IN TERMS OF T"},
    {419, " TIME  DATE     LOWER 80%  UPPER 80%  FORECAST   LOWER 80%  UPPER 80%  FORECAST"},
    {420, "01,04,(I4)"},
    {421, "06,13,(I4,1A1,I3)"},
    {422, "14,25,(F12.3)"},
    {423, "26,37,(F12.3)"},
    {424, "38,49,(F12.3)"},
    {425, "50,61,(F12.3)"},
    {426, "62,73,(F12.3)"},
    {427, "74,85,(F12.3)"},
    {428, " (T)            (SIMCAST)  (SIMCAST)               NOSIM      NOSIM"},
    {432, " THE AGGREGATE"},
    {434, "15,18,(I4)"},
    {435, "20,27,(I4,1A1,I3)"},
    {436, "34,46,(F13.3)"},
    {437, "56,68,(F13.3)"},
    {439, "                    F TEST TO VERIFY CONSTANCY OF PARAMETERS"},
    {441, "           CANDIDATE BREAKPOINT       F VALUE          P VALUE"},
    {443, "              1234 1234/123"},
    {444, " THE RIGHT-HAND SIDE CONSTANT IS:"},
};

// RPTPAGE.LINE(1:81) := row ROW of the table, or blanks for a row number outside it.
void load_row(int32_t row) {
    // The range check means a wrong ICUR from TBLINES never indexes RPTTPL outside its rows; it
    // gets a blank line instead.
    if (row >= 1 && row <= RPTTPL_ROWS) {
        // Copies the whole stored row, so the line holds the row padded with blanks to the table
        // width.
        RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(row).str();
    } else {
        // An empty view fills the line with blanks, so a row outside the table reads the same as a
        // blank row.
        RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = std::string_view();
    }
}

}  // namespace

// Can be called again at any time: every call rebuilds the same table from TEMPLATE_ROWS, so it
// also restores the rows after other code has used the table's storage as scratch.
void MAKEBJ1A() {
    Trace t("MAKEBJ1A");
    // Blanking every row first is what leaves the rows missing from the list blank, for example
    // directory rows 7 and 9 and spacer rows such as 22. Without it, text left behind by earlier
    // scratch use would survive.
    for (auto& row : RPTTPL) row.blank();
    // The list goes in ascending row order, but each entry names its own row, so the order does
    // not affect the result.
    for (const TemplateRow& r : TEMPLATE_ROWS) {
        // Checked at compile time: in a flavour without this switch, directory rows 15 and 17 stay
        // blank. template_block_start(15) and template_block_start(17) then return 0 instead of
        // 367 and 407, while the blocks' own rows are still stored.
        if constexpr (!flavour::kTemplateListsBlocks15And17) {
            if (r.row == 15 || r.row == 17) continue;
        }
        // Only the row's text is given here; the rest of the row, out to the table width, is
        // blanks.
        RPTTPL(r.row) = r.text;
    }
}

// Gives 0 both when block K has no entry and when the entry cannot be read, so callers must treat
// 0 as "no block".
int32_t template_block_start(int32_t K) {
    // The directory has exactly 19 rows; any other K would read a text or field row as a row
    // number.
    if (K < 1 || K > 19) return 0;
    int32_t start = 0;
    // BN ignores blanks inside the 4-column field, so " 20" in row 1 reads as 20 and an all-blank
    // entry (rows 7 and 9) reads as 0. A read error falls back to 0 instead of stopping the run.
    if (read_internal(RPTTPL(K).sub(1, 4), "(BN,I4)", {start}) != IO_OK) return 0;
    return start;
}

// Returns with ICUR one past the last row loaded, so consecutive calls walk a block in order
// without the caller counting rows.
void TBLINES(int32_t NP, int32_t NSKIP, int32_t, int32_t NPRINT, int32_t& ICUR) {
    // Every one of the NP rows is loaded and consumed, even those past the descriptor capacity, so
    // ICUR stays in step with the block's layout.
    for (int32_t i = 1; i <= NP; ++i) {
        load_row(ICUR);
        ++ICUR;
        // Rows past MAXRPTFLD are consumed but not parsed; descriptors 1..MAXRPTFLD still hold
        // what the first rows gave.
        if (i > MAXRPTFLD) continue;
        // Each descriptor starts from columns 0, 0 and a blank format, so a failed read never
        // leaves values from an earlier row or call behind.
        int32_t first = 0, last = 0;
        FChar<20> fmt;
        fmt.blank();
        // Columns 1-2 hold the first column, column 3 (the comma) is skipped, columns 4-5 hold the
        // last column, column 6 is skipped, and the rest is the format. For example,
        // "24,36,(G13.5)" gives 24, 36 and "(G13.5)".
        if (read_internal(RPTPAGE.LINE.str(), "(I2,1X,I2,1X,A)", {first, last, fmt}) != IO_OK) {
            // A row that does not read as a field row becomes an empty descriptor, so a wrong NP
            // shows up as missing values rather than a stopped run.
            first = 0;
            last = 0;
            fmt.blank();
        }
        RPTFLD.FIRSTC(i) = first;
        RPTFLD.LASTC(i) = last;
        RPTFLD.FMTS(i) = fmt;
    }
    // Skipped rows are loaded only to move ICUR past them; when NPRINT is 0 the last one is left
    // in RPTPAGE.LINE.
    for (int32_t i = 1; i <= NSKIP; ++i) {
        load_row(ICUR);
        ++ICUR;
    }
    // With no rows to print there is no extra load, so ICUR points right after the last parsed or
    // skipped row, and RPTPAGE.LINE holds that row.
    if (NPRINT <= 0) return;
    // Worked case: ICUR = 20, NP = 2, NSKIP = 0, NPRINT = 3. Rows 20 and 21 give descriptors 47-48
    // "(A)" and 52-80 "(A)", rows 22-24 are printed, row 25 is left in the line, and ICUR ends at
    // 26.
    for (int32_t i = 1; i <= NPRINT; ++i) {
        load_row(ICUR);
        // Only columns 1-80 are printed; column 81 of the stored row never reaches the report
        // unit.
        uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)});
        ++ICUR;
    }
    // The row after the printed ones is loaded but not printed, so the caller can write values
    // into RPTPAGE.LINE at the parsed descriptor columns before printing it. ICUR moves past that
    // row, so the next call starts after it.
    load_row(ICUR);
    ++ICUR;
}

}  // namespace qbx
