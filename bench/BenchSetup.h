#pragma once
// What the benchmarks share to set themselves up and to time a piece of work: the program folder
// beside bench/ (pictures, smileys and the local service), and wall and process CPU time.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <ctime>

namespace bench {

// The build's program folder lies beside bench/; TAQ_PROGRAM_DIR, when set, names another.
inline void UseProgramFolderBesideBench() {
    if (qEnvironmentVariableIsEmpty("TAQ_PROGRAM_DIR"))
        qputenv(
            "TAQ_PROGRAM_DIR",
            QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath().toUtf8());
}

inline double ProcessCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

struct TCost {
    double wall = 0;
    double cpu = 0;
};

template <typename Fn> TCost Measure(Fn fn) {
    QElapsedTimer t;
    const double cpu = ProcessCpuMs();
    t.start();
    fn();
    return {double(t.nsecsElapsed()) / 1e6, ProcessCpuMs() - cpu};
}

} // namespace bench
