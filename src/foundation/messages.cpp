// The error-message table and its lookup.
#include "foundation/messages.h"

#include <cstdlib>

#include "foundation/trace.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

FArray<FChar<81>, MAXMSG> MSGTAB;

namespace {

// The listed rows in table order: columns 1-40, then columns 41-81 (empty means blanks).
struct MsgPieces {
    const char* head;
    const char* tail;
};

constexpr MsgPieces kMessages[] = {
    {"    0 QUORBEX FINISHED CLEAN AND GREEN !", ""},
    {"    1 RETURN INDICATES A STOP IN  BJUID", "REPORT THIS ERROR TO KVP"},
    {"    3 RETURN INDICATES A STOP IN  BJEST", "GM REPORT ERROR TO KVP"},
    {"    5 RETURN INDICATES A STOP IN  BETAIN", " REPORT ERROR TO KVP"},
    {"    6 EXCEEDING MAXNP IN EXPM1 REPORT ER", "ROR TO KVP"},
    {"    9 RETURN INDICATES A STOP IN  BJFOR", "REPORT ERROR TO KVP"},
    {"   12 IDLOOP GREATER THAN 3 REPORT THIS", "ERROR TO KVP"},
    {"   15 EXCEEDS MAXRWS IN BJEST REPORT THI", "S ERROR TO KVP"},
    {"   16 # OF OBSERVATIONS + NUMBER OF FORE", "CASTS EXCEEDS MAXNOB"},
    {"   21 USER TERMINATED PROCESS", ""},
    {"   25 IN RMMATI REPORT THIS ERROR TO KVP", ""},
    {"   28 SCALE DATA OR USE A DIFFERENT MODE", "LLING APPROACH."},
    {"   29 MODEL IS OVER-PARAMETERIZED. REDUC", "E # OF INPUT SERIES."},
    {"   32 IN RMPDIV REPORT THIS ERROR TO KVP", ""},
    {"   36 IN RMPDIV REPORT THIS ERROR TO KVP", ""},
    {"   37 IN RMPDIV REPORT THIS ERROR TO KVP", ""},
    {"   52 EXCEEDS MAXRWS IN BJMAIN (BJTFID)", "REPORT ERROR TO KVP"},
    {"   53 EXCEEDS MAXRWS IN BJMAIN (BJUID)", "REPORT ERROR TO KVP"},
    {"   54 EXCEEDS MAXRWS IN BJMAIN (BJDC)", "REPORT ERROR TO KVP"},
    {"   55 EXCEEDS MAXRWS IN BJMAIN (BJAID)", "REPORT ERROR TO KVP"},
    {"   57 EXCEEDS MAXRWS IN BJMAIN (BJSIM)", "REPORT ERROR TO KVP"},
    {"   62 EXCEEDS MAXIWS IN BJMAIN (BJTFID)", "REPORT ERROR TO KVP"},
    {"   63 EXCEEDS MAXIWS IN BJMAIN (BJUID)", "REPORT ERROR TO KVP"},
    {"   64 EXCEEDS MAXIWS IN BJMAIN (BJDC)", "REPORT THIS ERROR TO KVP"},
    {"   65 EXCEEDS MAXIWS IN BJMAIN (BJAID)", "REPORT ERROR TO KVP"},
    {"   66 TOTAL NUMBER OF PARAMETERS (MAXTNP", ") EXCEEDED REPORT THIS ERROR TO KVP"},
    {"   67 IN MSFILT REPORT THIS ERROR TO KVP", ""},
    {"   50 COULD NOT OPEN FITTED.TXT", ""},
    {" 1005 THE FILE FAST.DAT INDICATES 0 OBSE", "RVATIONS."},
    {" 1006 THE FILE FAST.DAT INDICATES 0 SERI", "ES."},
    {" 1007 FILE FAST.DAT INDICATES THAT PERIO", "DICITY IS INVALID."},
    {" 1008  FIRST YEAR IS LESS THAN 2001", ""},
    {" 1009 FAST.DAT INDICATES THAT THE FIRST", "YEAR EXCEEDS LIMITS."},
    {" 1010 NUMBER OF OBSERVATIONS EXCEEDS MAX", "IMUM ALLOWED"},
    {" 1014 THE FILE FAST.DAT HAS TOO FEW SERI", "ES NAMES."},
    {" 1015 THE FILE FAST.DAT HAS TOO FEW OBSE", "RVATIONS."},
    {" 1035 A PROBLEM WAS ENCOUNTERED IN PREPA", "RING FOR SIMULATION."},
    {" 1036 FAST.DAT DOES NOT EXIST", ""},
    {" 1051 NUMBER OF SERIES EXCEEDS MAXIMUM A", "LLOWED"},
    {" 1054 NON-NUL REF FOR FUTURE VALUES FOR", "CAUSE SERIES IS EXPCTED (A)ADVIS KVP"},
    {" 1055 CAUSE SERIES FILE DOES NOT EXIST R", "EPORT THIS ERROR TO KVP"},
    {" 1056 NON-NUL REF FOR FUTURE VALUES FOR", "CAUSE SERIES IS EXPCTED (B) ADVISE KVP"},
    {" 1058 FAILED CALLED TO DETCHK AT 1 REPOR", "T THIS TO KVP"},
    {" 1061 FAILED CALLED TO DETCHK AT 2 REPOR", "T THIS TO KVP"},
    {" 1070 THE FILE  FAST.DAT  IS MALFORMED.", "ISERCB:DEL FILE & REBOOT SYS ADVISE KVP"},
    {" 1073 FAST.DAT DOES NOT EXIST.", ""},
    {" 1074 QUICKF.MOD DOES NOT EXIST.", ""},
    {" 1075 A DYN SERIES MUST BE A TYPE 1", ""},
    {" 2002 ERR READ ENGINE.KVP", ""},
    {" 2015 ERR READ ENGINE.KVP   MAXIMUM LEAD", " FOR SERIES NAMED MOVE+ ADVISE KVP"},
    {" 2018 ERR READ ENGINE.KVP   USE DIFF FAC", "TORS FROM ARIMA IN TF MODEL ADVISE KVP"},
    {" 2020 ERR READ ENGINE.KVP ENABLE MODEL E", "STIMATION ADVISE KVP"},
    {" 2024 ERR READ ENGINE.KVP % CHANGE IN ER", "ROR SUM OF SQUARES ADVISE KVP"},
    {" 2025 ERR READ ENGINE.KVP % CHANGE IN TH", "E PARAMETER VALUES ADVISE KVP"},
    {" 2026 ERR READ ENGINE.KVP MAXIMUM # OF I", "TERATIONS ADVISE KVP"},
    {" 2027 ERR READ ENGINE.KVP NECESSITY:  AD", "VISE KVP"},
    {" 2028 ERR READ ENGINE.KVP  CONFIDENCE LE", "VEL FOR NECESSITY  ADVISE KVP"},
    {" 2029 ERR READ ENGINE.KVP  CONSTRAIN  CA", "USAL COEFFICIENTS  IN MODEL ADVISE KVP"},
    {" 2030 ERR READ ENGINE.KVP SUFFICIENCY (S", "TOCHASTIC STRUCTURE ) : ADVISE KVP"},
    {" 2031 ERR READ ENGINE.KVP  CONFIDENCE LE", "VEL FOR SUFFICIENCY (SS) ADVISE KVP"},
    {" 2035 ERR READ ENGINE.KVP SUFFICIENCY (D", "ETERMINISTIC STRUCTURE ) : ADVISE KVP"},
    {" 2037 ERR READ ENGINE.KVP  CONFIDENCE LE", "VEL FOR SUFFICIENCY (DS)   ADVISE KVP"},
    {" 2038 ERR READ ENGINE.KVP  MAXIMUM NUM O", "F OUTLIERS TO BE IDENTIFIED ADVISE KVP"},
    {" 2039 ERR READ ENGINE.KVP  INCLUDE PULSE", " VARIABLES ADVISE KVP"},
    {" 2041 ERR READ ENGINE.KVP  INCLUDE STEP", "VARIABLES ADVISE KVP"},
    {" 2042 ERR READ ENGINE.KVP   MINIMUM NUMB", "ER OF OBSERVATIONS IN GROUP ADVISE KVP"},
    {" 2043 ERR READ ENGINE.KVP  INCLUDE SEASO", "NAL PULSE VARIABLES ADVISE KVP"},
    {" 2044 ERR READ ENGINE.KVP  INCLUDE LOCAL", " TRENDS ADVISE KVP"},
    {" 2047 ERR READ ENGINE.KVP  ENABLE AUTO F", "IXUP FOR SEASONAL DUMMIES ADVISE KVP"},
    {" 2050 ERR READ ENGINE.KVP   NUMBER OF LA", "MBDA VAL TO EVALUATE IN EST ADVISE KVP"},
    {" 2051 ERR READ ENGINE.KVP   spacer ADVIS", "E KVP"},
    {" 2052 ERR READ ENGINE.KVP   LAMBDA VALUE", "S TO EVALUATE (4F4.0) ADVISE KVP"},
    {" 2053 ERR READ ENGINE.KVP  DISCRETE CHAN", "GE TEST FOR VARIANCE  ADVISE KVP"},
    {" 2054 ERR READ ENGINE.KVP   CONFIDENCE L", "EVEL FOR VARIANCE TEST ADVISE KVP"},
    {" 2055 ERR READ ENGINE.KVP   MINIMUM NUMB", "ER OF RESIDUALS TO POOL ADVISE KVP"},
    {" 2056 ERR READ ENGINE.KVP   CONSTANCY OF", " PARAMETERS: ADVISE KVP"},
    {" 2057 ERR READ ENGINE.KVP    CONFIDENCE", "LEVEL FOR CONSTANCY TEST ADVISE KVP"},
    {" 2058 ERR READ ENGINE.KVP ENABLE MODEL F", "ORECASTING ADVISE KVP"},
    {" 2060 ERR READ ENGINE.KVP  # OF FORECAST", " VALUES TO COMPUTE ADVISE KVP"},
    {" 2061 ERR READ ENGINE.KVP  CONFIDENCE LI", "MIT FOR THE FORECASTS (%) ADVISE KVP"},
    {" 2062 ERR READ ENGINE.KVP  CONVERT THE F", "ORECAST VAL TO POSITIVE VAL ADVISE KVP"},
    {" 2063 ERR READ ENGINE.KVP  CONVERT THE F", "ORECAST VALUES TO INTEGERS  ADVISE KVP"},
    {" 2064 ERR READ ENGINE.KVP  CONVERT PULSE", " AT LAST OBSERVATION TO STEP ADVISE KVP"},
    {" 2065 ERR READ ENGINE.KVP  CONVERT PULSE", " TO SEAS PULSE (SAVE LAST OBS)ADVISE KVP"},
    {" 2066 ERR READ ENGINE.KVP SIMULATION ENA", "BLED (0=NO 1=YES) ADVISE KVP"},
    {" 2067 ERR READ ENGINE.KVP  VARIANCE OF T", "HE NOISE SERIES ADVISE KVP"},
    {" 2068 ERR READ ENGINE.KVP  SEED VALUE TO", " START ( 0 FOR CLOCK ) ADVISE KVP"},
    {" 2102 EXITING DUE TO RETAINED VALUE =", " -999.999"},
    {" 2103 POOLED ANALYSIS REQUIRES A USER SP", "ECIFIED MODEL"},
    {" 2105 NUMBER OF OBSERVATIONS IS INSUFFIC", "IENT FOR THE SPECIFIED MODEL"},
    {" 2112 ERR READ ENGINE.KVP STORE  MODEL F", "ORM (YES/NO) ADVISE KVP"},
    {" 2121 ERR READ ENGINE.KVP        PRINT E", "XCEPTION REPORT"},
    {" 2128 ERROR CLOSING OPENTEST.KVP", ""},
    {" 2143 LOGARITHMIC TRANSFORMATION DID NOT", " HELP IN TOURNAMENT."},
    {" 2147 PROBLEM B", ""},
    {" 2148 PROBLEM C", ""},
    {" 2149 TEMP ERROR CODE TO ALLOW ME TO EXI", "T CLEANLY . I RESET THIS TO 0"},
    {" 2151 WHEN SPECIFYING FUTURE VALUES DATA", "YOU.123 MUST EXIST"},
    {" 2155 QUORBEX HAS IDENTIFIED A LINEAR RE", "DUNDANCY. DELETE REDUNDANT VARIABLES."},
    {" 2157 PROBLEM WITH FAST.DAT", ""},
    {" 2159 PROBLEMS WITH TIME TREND MODEL. RE", "QUIRES THAT USER PREPARE NONCAUSAL."},
    {" 2162 SPARSE ANALYSIS PROBLEM.", ""},
    {" 2163 PROBLEMS WITH SEASONAL TIME TREND", "MODEL. NOT VALID FOR THIS SEASONALITY."},
    {" 2164 PROBLEMS WITH OLS OR OLSP MODEL. R", "EQUIRES CAUSAL VARIABLES."},
    {" 2177 PROBLEMS WITH DATAYOU.123 (A)", ""},
    {" 2180 ARRAY.API HAS INCORRECT # OF OBSER", "VATIONS."},
    {" 2181 ARRAY.API HAS INCORRECT # OF FUTUR", "E VALUES."},
    {" 2182 ARRAY.API HAS INCORRECT # OF RETAI", "NED VALUES OR FUTURE VALUES."},
    {" 2190 STARTMOD.123 MALFORMED           .", ""},
    {" 2191 DATAPROP (6) IS NOT CORRECT. FUTUR", "E VALUES FOR INPUT SERIES ARE NEEDED."},
    {" 2192 DATAPROP(6)=(8)<>(7)", ""},
    {" 2195 DARNOK NOT ALLOWED FOR CAUSAL.", ""},
    {" 2199 MODEL REUSE IS NOT COMPATIBLE", " WITH RETAINED DATA."},
    {" 2202 PROBLEMS WITH ENGINE.KVP", ""},
    {" 2210 PROBLEM WITH DEGREES OF FREEDOM", " SIMPLIFY MODEL"},
    {" 2214 STARTING MODEL REQUIRES AN ENGINE.", "KVP FILE."},
    {" 2217 PROBLEMS WITH A SERIES NAME", ""},
    {" 2218 PROBLEMS WITH DATAYOU.123 (B)", ""},
    {" 2219 OUTPUT SERIES MUST BE TYPE 0", ""},
    {" 2220 DATAPROP(6) EXCEEDS (7)=(8)", ""},
    {" 2221 MAX DIFFERENCING HAS BEEN VIOLATED", ""},
    {" 2224 UNABLE TO PURGE AN UNNEEDED SERIES", ""},
    {" 2226 MODEL DOES NOT MATCH THE DATA", ""},
    {" 2229 ERROR IN FILE I/O IN TELVOR", ""},
    {" 2301 PROBLEMS WITH NST IN ENGINE.KVP", ""},
    {" 2232 # RETAINED VALUES EXCEEDS MAXIMUM", " OF 52 THUS SET # FORECASTS =< 52"},
    {" 2237 INTERACTION EFFECTS REQUIRE A STAR", "TING DATE."},
    {" 2238 MAXIMUM NUMBER OF FORECASTS HAS BE", "EN EXCEEDED (600)"},
    {" 2239 ERROR IN FILE I/O IN FIOGTU", ""},
    {" 2240 # RETAINED IN ROLLING.KVP MUST BE", "= # OF FORECASTS"},
    {" 9800 NOT AN ERROR CODE . JUST A RETURN", ""},
    {" 2245 ERROR READING QB50PRO.123 AN INTER", "IM FORECAST FILE"},
    {" 2300 ERROR OPENING A FILE IN SESAME", ""},
    {" 2350 FINISHED THE ROLLING HORIZON STEP", ""},
    {" 2355 DAILY DATA MUST START IN 2001-2030", ""},
    {" 2360 PROBLEM WITH SIM FORECASTING VARIA", "NCE."},
    {" 2361 PROBLEM READING UCM.KVP FILE", ""},
    {" 2362 CAN NOT DO ID ONLY WITH KITCHEN-SI", "NK DATA."},
    {" 2363 # OF FORECASTS MUST BE THE SAME AS", " THE SECOND LINE IN ROLLING.KVP"},
    {" 2364", "PERIOD DEPENDENCY PERHAPS INTERMITTENT"},
    {" 2366 PLEASE RERUN: DISABLE EITHER VARIA", "NCE CONSTANCY OR SIMULATION"},
    {" 2368 SIMULATION NOT AVAILABLE FOR THIS", "DATA CREATE NOSIM.KVP AND RERUN"},
    {" 2367 YOU MUST INCLUDE FUTURE VALUES FOR", " TYPE 1 AND TYPE 2 SERIES"},
    // Failures of the entry point itself: a working directory it cannot enter, an internal
    // failure caught before it reached the host, and host counts out of range.
    {" 2401 WORKING DIRECTORY IN PATH CANNOT B", "E ENTERED"},
    {" 2402 INTERNAL FAILURE OF THE ENGINE. CA", "LL ABANDONED"},
    {" 2403 DATAPROP(1) IS 0 BUT DATAPROP(5) G", "IVES OBSERVATIONS"},
    {" 2404 A COUNT IN DATAPROP IS NEGATIVE", ""},
    {" 2405 DATAPROP(6) FUTURE VALUES PER INPU", "T OUT OF RANGE"},
    {" 2406 A REQUIRED ARGUMENT OF QUORBEX IS ", "MISSING (NULL)"},
    // A first year the data file's header cannot hold.
    {" 2407 THE FIRST YEAR EXCEEDS THE MAXIMUM", " OF 999999999"},
    // A seed file whose first value is not a whole number: the repeatable run it asks for
    // cannot be made.
    {" 2408 SEED.KVP DOES NOT HOLD A WHOLE-NUM", "BER SEED"},
    // A future or retained value of the host that is not a number, or whose logarithm an
    // input named "P" plus one character needs and cannot have.
    {" 2409 FUTURE/RETAINED VALUE NOT A NUMBER", " OR NO LOG (P INPUT)"},
    // A file copy that could not read or write every record.
    {" 2410 A FILE COULD NOT BE COPIED IN FULL", " (READ/WRITE FAILED)"},
    // An option file of the forecast confidence that holds no level from 0 to below 100.
    {" 2411 FORECAST CONFIDENCE NOT FROM 0 TO ", "BELOW 100 (KVP FILE)"},
    // A forecast layout (series times forecasts, with the retained values) larger than the
    // forecast work area: the call ends without forecasts rather than returning none as success.
    {" 2412 SERIES X FORECASTS TOO MANY FOR TH", "E FORECAST WORK AREA"},
    // The forecasting engine's psi or inverted-form weights pass 1e300: the model is explosive
    // (or its moving-average part is not invertible) and no forecast can be made from it.
    {" 2414 MODEL WEIGHTS OVERFLOW: EXPLOSIVE ", "OR NON-INVERTIBLE"},
    // Codes the engine sets that had no row of their own and reached the host as the
    // not-found text: forecasts whose power transform cannot be undone, and a run mode
    // outside 0 to 6.
    {"   81 FORECASTS CANNOT BE TRANSFORMED BA", "CK TO DATA SCALE"},
    {" 2189 RUN MODE OUT OF RANGE (0 TO 6)", ""},
    // A series above the largest scale the engine computes with, or below the smallest (the
    // output's or an input's).
    {" 2420 SERIES OUT OF SCALE (OUTPUT 1E-6, ", "INPUT 1E-40 .. 1E40)"},
    // Another call holds the working directory's lock: the call ends at once, touching no file.
    {" 2416 WORKING DIRECTORY IN USE BY ANOTHE", "R CALL; NOTHING DONE"},
    // A file of the call could not be created or written (a full disk, a file or directory
    // that refuses writing, a directory or a link in its place): the call does not return what
    // it could not write. The host's message adds the file's name.
    {" 2415 FILE NOT WRITTEN:", ""},
    // The intervention search was handed arrays shorter than the series it is to search.
    {" 2421 INTERVENTION SEARCH ARRAYS SHORTER", " THAN ITS SERIES"},
    // The seasonal fixed-effect model would need more series than the data set holds, or a
    // periodicity whose fixed effects two-digit names cannot tell apart.
    {" 2465 TSF MODEL NEEDS >150 SERIES OR A P", "ERIODICITY ABOVE 99"},
    // Dropping the output's leading zeros left fewer than 1.5 seasons for the seasonal
    // fixed-effect model.
    {" 2466 TSF MODEL: UNDER 1.5 SEASONS LEFT ", "AFTER LEADING ZEROS"},
    // The seasonal fixed-effect model cannot give its generated inputs retained values.
    {" 2467 TSF MODEL NOT BUILT WITH RETAINED ", "VALUES"},
    // The preset-model code file of the short-series rule exists but holds no whole number.
    {" 2453 ZANTHORP.KVP HOLDS NO READABLE MOD", "EL CODE"},
    // A family of "FAMILY.KVP" whose total cannot be formed from its members' forecasts.
    {" 2447 FAMILY NOT SUMMED: A MEMBER .PRO F", "ILE MISSING OR SHORT"},
    // A record of "FAMILY.KVP" that names no family soundly.
    {" 2448 FAMILY.KVP RECORD: COUNT 0-5, SIX-", "DIGIT MEMBERS NEEDED"},
    // A simulated series that the output's power transform cannot take back.
    {" 2449 SIMULATED SERIES CANNOT BE TAKEN B", "ACK TO DATA SCALE"},
    // A model that is not estimated (a stored model used as it stands) whose power the output
    // series cannot take: a value at or below 0 under the log or a power other than 1.
    {" 2470 OUTPUT VALUE <= 0 UNDER THE MODEL'", "S POWER TRANSFORM"},
    // Method code 199 (the stored model as it stands) without "USEMOD.KVP", the switch that
    // opens that road.
    {" 2479 METHOD CODE 199 NEEDS USEMOD.KVP A", "ND A STORED MODEL"},
    // Faults of the array-interface file "ARRAY.API" that have no row of their own: a record
    // that is not a number (or a count outside the host's 16-bit fields), a file that ends
    // before its names and types are read, or changed between the reader's two passes, and a
    // file that gives no series.
    {" 2441 ARRAY.API HOLDS A RECORD THAT IS N", "OT A NUMBER IN RANGE"},
    {" 2442 ARRAY.API ENDS IN ITS COUNTS/NAMES", "/TYPES OR CHANGED"},
    {" 2443 ARRAY.API GIVES NO SERIES (DATAPRO", "P(1) IS 0)"},
    // The stored lite model handed to the scorer ("RBEXLITE.*") is malformed or short, holds
    // counts beyond the engine's limits, or has lags reaching values its files do not hold.
    {" 2450 LITE MODEL FILES (RBEXLITE) MALFOR", "MED, SHORT, MISSING"},
    {" 2451 LITE MODEL (RBEXLITE) TOO LARGE FO", "R ENGINE OR MODLINES"},
    {" 2452 LITE MODEL (RBEXLITE) LAG BEYOND V", "ALUES IN ITS FILES"},
    // A stored model holds an input that the data lack and whose values no rule of its name
    // gives.
    {" 2458 STORED MODEL INPUT NOT IN DATA, NO", "T MADE FROM ITS NAME"},
    // A value of the host's data arrays that is not a finite number: no step of the engine reads
    // one, so it is refused before any file is written.
    {" 2424 NAN OR INFINITE VALUE IN HISTDATA,", " FUTDATA OR RETDATA"},
    // Two observations or fewer are left once the leading zeros are dropped: nothing can be
    // modelled or forecast.
    {" 2425 TOO FEW OBSERVATIONS TO MODEL: AT ", "LEAST 3 NEEDED"},
    // Notes of a call that returns 0: no forecasts were asked for, so the call identified a
    // model only; the short-series rule made the number of forecasts that of the observations.
    {" 2426 IDENTIFICATION ONLY: NO FORECASTS ", "WERE ASKED FOR"},
    {" 2427 SHORT SERIES: AS MANY FORECASTS AS", " OBSERVATIONS"},
    // An output series named as one of the engine's comma-separated tables: its forecast
    // table "<name>.CSV" and that table would write over each other.
    {" 2434 OUTPUT SERIES NAME IS AN ENGINE TA", "BLE OR FILE NAME"},
    // "ECM.KVP" with one input series: the error-correction road builds no model of its own,
    // so the call models nothing.
    {" 2487 ECM.KVP: ERROR-CORRECTION ROAD, NO", "THING MODELLED"},
};

// The detail of the error that ends the call, and its code (0: none).
int32_t g_detail_code = 0;
std::string g_detail;

constexpr int32_t kMessageCount = static_cast<int32_t>(sizeof kMessages / sizeof kMessages[0]);
static_assert(kMessageCount <= MAXMSG, "more listed messages than rows in MSGTAB");

}  // namespace

void MAKEBJ1C() {
    Trace t("MAKEBJ1C");
    register_array_name(MSGTAB.data(), sizeof MSGTAB, "MSGTAB");
    for (auto& row : MSGTAB) row.blank();
    for (int32_t i = 1; i <= kMessageCount; ++i) {
        FChar<81>& row = MSGTAB(i);
        row = kMessages[i - 1].head;              // columns 1-40, blank to the end of the row
        row.sub(41, 81) = kMessages[i - 1].tail;  // columns 41-81, blank-padded
    }
}

std::string listed_host_message(int32_t code) {
    std::string m;
    for (const MsgPieces& row : kMessages) {
        const std::string head(row.head);
        const std::string field = head.substr(0, 5);  // the code, right-justified
        if (field.find_first_not_of(' ') == std::string::npos || std::atoi(field.c_str()) != code) continue;
        m = head;
        m.resize(40, ' ');
        m += row.tail;  // the last listed row of the code wins, as in msg_lookup
    }
    m.resize(60, ' ');
    return m;
}

bool msg_lookup(int32_t code, FChar<81>& row) {
    bool found = false;
    for (int32_t i = 1; i <= MAXMSG; ++i) {
        const FChar<81>& r = MSGTAB(i);
        if (trim_right(r.sub(1, 5)).empty()) continue;  // an unused row, not a row of code 0
        int32_t k = 0;
        if (read_internal(r.sub(1, 5), "(I5)", {k}) != IO_OK) continue;
        if (k == code) {
            row = r;
            found = true;
        }
    }
    return found;
}

std::string_view msg_row_text(const FChar<81>& row) {
    return trim_right(row.sub(7, 81));
}

std::optional<std::string> msg_text(int32_t code) {
    FChar<81> row;
    if (!msg_lookup(code, row)) return std::nullopt;
    return std::string(msg_row_text(row));
}

void set_error_detail(int32_t code, std::string_view text) {
    g_detail_code = code;
    g_detail.assign(text);
    if (UNITS.LOGU > 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(A,I5,A,A)", {" ERROR", code, ": ", std::string_view(g_detail)});
}

void clear_error_detail() {
    g_detail_code = 0;
    g_detail.clear();
}

std::string_view error_detail(int32_t code) {
    return code != 0 && code == g_detail_code ? std::string_view(g_detail) : std::string_view();
}

std::string host_message(int32_t code, const FChar<81>& row) {
    const std::string_view detail = error_detail(code);
    std::string m = detail.empty() ? std::string(row.sub(1, 60)) : std::string(row.sub(1, 6)) + std::string(detail);
    m.resize(60, ' ');
    return m;
}

}  // namespace qbx
