#pragma once

#include "captures/send/OutgoingArtifactTransfer.h"

#include <QString>
#include <QUrl>

// The controller's route of the job's artifact, webcam/controller-sessions/<session>/artifacts/<artifact>,
// followed by `suffix` ("/prepare", "/media", "/poster"; none for its status).
QUrl controllerArtifactUrl(const OutgoingArtifactTransfer& job, const QString& suffix = QString());
