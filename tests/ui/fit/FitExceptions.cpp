#include "ui/fit/FitExceptions.h"

#include <QRegularExpression>
#include <array>

namespace {

// A cut that is the design: on screens whose name matches `screens`, a text whose item path ends with
// `pathEnd` may be cut in the given way in every language.
struct AcceptedCut {
    const char* screens;
    const char* pathEnd;
    TextFitProblem::Kind kind;
    const char* why;
};

constexpr std::array<AcceptedCut, 0> acceptedCuts{{}};

} // namespace

bool isAcceptedCut(const QString& screen, const TextFitProblem& problem) {
    for (const AcceptedCut& cut : acceptedCuts)
        if (problem.kind == cut.kind && problem.path.endsWith(QLatin1String(cut.pathEnd)) &&
            QRegularExpression(QString::fromLatin1(cut.screens)).match(screen).hasMatch())
            return true;
    return false;
}
