/*
 * Checks the rules for moving between session phases and between recording states, and how a
 * transfer is shown to the user interface's model. For the two state machines every ordered pair
 * of named values is tried against a list of allowed changes, so a change that is newly allowed or
 * newly refused fails until the list is updated too. Refusals are compared as text made from the
 * thrown error.
 */
#include "session/model/SessionTransitions.h"

#include "core/wire/ApiError.h"

#include <QSet>
#include <gtest/gtest.h>
#include <utility>

namespace {

// The ApiError a check throws, as "status code", or "" when it passes.
template <typename Check> std::string refusalOf(Check&& check) {
    // Only ApiError is turned into text, for example "409 invalid-session-state". Any other
    // exception escapes and fails the test.
    try {
        check();
    } catch (const ApiError& error) {
        return std::to_string(error.status()) + " " + error.code().toStdString();
    }
    return "";
}

template <typename E> QString changeText(E from, E to) {
    return toText(from) + QStringLiteral(" -> ") + nameOf(to);
}

} // namespace

TEST(SessionTransitions, OnlyTheListedPhaseChangesPass) {
    using P = WebcamSessionPhase;
    // Nothing leads out of ended or failed, and no phase may change to itself. A reconnecting
    // session cannot fail directly: it has to wind down first.
    const QList<std::pair<P, P>> allowed{
        {P::connecting, P::negotiating},   {P::connecting, P::windingDown},  {P::connecting, P::failed},
        {P::negotiating, P::previewing},   {P::negotiating, P::windingDown}, {P::negotiating, P::failed},
        {P::previewing, P::reconnecting},  {P::previewing, P::windingDown},  {P::reconnecting, P::previewing},
        {P::reconnecting, P::windingDown}, {P::windingDown, P::ended},       {P::windingDown, P::failed},
    };
    int passed = 0;
    // The index is cast to the enum, so the names must be listed in the order of the values,
    // counted from 0.
    for (std::size_t from = 0; from < EnumNames<P>::names.size(); ++from) {
        for (std::size_t to = 0; to < EnumNames<P>::names.size(); ++to) {
            const std::pair change{P(from), P(to)};
            const std::string refusal = refusalOf([&] { checkPhaseTransition(change.first, change.second); });
            EXPECT_EQ(refusal, allowed.contains(change) ? "" : "409 invalid-session-state")
                << qPrintable(changeText(change.first, change.second));
            passed += refusal.empty();
        }
    }
    // Catches what the loops cannot see, such as a pair listed twice or one whose value has no
    // name.
    EXPECT_EQ(passed, allowed.size());
}

TEST(SessionTransitions, OnlyTheListedRecordingChangesPass) {
    using R = WebcamRecordingState;
    // The states form a ring from idle through encoderFinalizing and back. The one short cut is
    // starting to idle; a running recording has to pass through stopping and encoderFinalizing.
    const QList<std::pair<R, R>> allowed{
        {R::idle, R::starting},      {R::starting, R::recording},         {R::starting, R::idle},
        {R::recording, R::stopping}, {R::stopping, R::encoderFinalizing}, {R::encoderFinalizing, R::idle},
    };
    for (std::size_t from = 0; from < EnumNames<R>::names.size(); ++from) {
        for (std::size_t to = 0; to < EnumNames<R>::names.size(); ++to) {
            const std::pair change{R(from), R(to)};
            EXPECT_EQ(refusalOf([&] { checkRecordingTransition(change.first, change.second); }),
                      allowed.contains(change) ? "" : "409 invalid-session-state")
                << qPrintable(changeText(change.first, change.second));
        }
    }
}

TEST(SessionTransitions, TransferStatusShowsAsArtifactStatusAndPhase) {
    using T = ArtifactTransferStatus;
    using S = WebcamArtifactStatus;
    using Ph = WebcamTransferPhase;
    // Progress matters only while transferring: exactly 0 is still preparing, and anything above
    // is media. Even a progress of 1 stays media until the status itself says complete.
    const struct {
        T status;
        double progress;
        MappedTransfer shown;
    } cases[]{
        {T::reserved, 0, {S::reserved, Ph::idle}},
        {T::awaitingTransfer, 0, {S::awaitingTransfer, Ph::queued}},
        {T::transferring, 0, {S::transferring, Ph::preparing}},
        {T::transferring, 0.01, {S::transferring, Ph::media}},
        {T::transferring, 1, {S::transferring, Ph::media}},
        {T::complete, 1, {S::complete, Ph::complete}},
        {T::failed, 0.5, {S::failed, Ph::failed}},
        {T::canceled, 0.5, {S::canceled, Ph::canceled}},
    };
    for (const auto& c : cases) {
        const MappedTransfer shown = mapTransferStatus(c.status, c.progress);
        EXPECT_EQ(shown, c.shown) << qPrintable(toText(c.status)) << " at " << c.progress << ": "
                                  << qPrintable(toText(shown.status)) << " "
                                  << qPrintable(toText(shown.phase));
    }
}
