// A preload library for the host benchmark: it stands in front of the engine's entry point,
// calls the real QUORBEX and appends one line to the file named by QBX_BENCH_CALL_CPU: the
// process's CPU time (user and system, in seconds) when the call began, and the CPU time the
// call took. The benchmark takes the process's CPU time apart with them: before the call
// (process start, library loading, the host's reading and checks), the call, and after it
// (the host's output and the process's exit).
#include <dlfcn.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "quorbex.h"

namespace {

double cpu_seconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

extern "C" void QUORBEX(int16_t* MODE, char* PATH, int16_t* OBJECTIVES, int16_t* DATAPROP, char* DATANAME,
                        int16_t* DATATYPE, double* HISTDATA, double* FUTDATA, double* RETDATA, int16_t* MODELP,
                        char* MODLINES, char* EQULINES, double* FORECASTS, double* FIT, double* RESIDUALS,
                        double* ADJUSTED, double* XINTERV, double* STATISTICS, int16_t* IRESULT) {
    using Entry = decltype(&QUORBEX);
    static const Entry real = reinterpret_cast<Entry>(::dlsym(RTLD_NEXT, "QUORBEX"));
    if (real == nullptr) std::abort();
    const double before = cpu_seconds();
    real(MODE, PATH, OBJECTIVES, DATAPROP, DATANAME, DATATYPE, HISTDATA, FUTDATA, RETDATA, MODELP, MODLINES,
         EQULINES, FORECASTS, FIT, RESIDUALS, ADJUSTED, XINTERV, STATISTICS, IRESULT);
    const double spent = cpu_seconds() - before;
    if (const char* file = std::getenv("QBX_BENCH_CALL_CPU")) {
        if (std::FILE* f = std::fopen(file, "a")) {
            std::fprintf(f, "%.6f %.6f\n", before, spent);
            std::fclose(f);
        }
    }
}
