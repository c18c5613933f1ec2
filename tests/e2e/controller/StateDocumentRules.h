#pragma once

#include <QJsonObject>
#include <QStringList>

// The host's session state document as the wire defines it, checked apart from any code of the
// program: every required key and no other, no nulls, each value in its bounds, the recording fields
// consistent with the recording state, and every artifact descriptor likewise. Returns what is wrong
// (empty when nothing is).
QStringList stateDocumentProblems(const QJsonObject& document);

// The legal phase changes of a session (a phase may also stay as it is).
bool isLegalPhaseChange(const QString& from, const QString& to);
