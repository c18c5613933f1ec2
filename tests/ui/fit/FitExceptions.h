#pragma once

#include "ui/fit/TextFit.h"

#include <QString>

// Whether a text that does not fit on that screen is cut on purpose (FitExceptions.cpp says why for each).
bool isAcceptedCut(const QString& screen, const TextFitProblem& problem);
