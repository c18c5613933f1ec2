#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

// Runs the event loop until `done` holds or the limit passes; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int limitMs = 5000);

// The source tree's root, for fixtures and golden files.
QString sourcePath(const QString& relative);
