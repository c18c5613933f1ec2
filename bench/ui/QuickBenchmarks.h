#pragma once

#include <QGuiApplication>
#include <QQuickStyle>
#include <benchmark/benchmark.h>
#include <functional>

// The main of the benchmarks that draw screens: the window redrawn on the next turn of the loop, as the
// program does (host/HostProgram.cpp), in the program's style. `afterRuns` releases what the
// benchmarks kept across runs while the application still exists.
inline int runQuickBenchmarks(int argc, char** argv, const std::function<void()>& afterRuns = {}) {
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterRuns)
        afterRuns();
    return 0;
}
