#pragma once

#include "session/capture/CameraService.h"
#include "session/model/CameraDescriptor.h"

#include <QString>

// The name a camera's label gives in a session: the label's code points without the control ones
// (below 32, and 127), cut to the first 128; the translated "Unknown webcam" when nothing is left.
QString cameraDescriptorName(const QString& label);

// The descriptor of one camera of a host session. `capabilities` are those of the camera that is
// open in the session, also for the other cameras. The full descriptor (the open camera's) offers
// the capture profile and every quality the open camera has; the others offer only the standard
// photo and video sizes those capabilities give, and no profile.
CameraDescriptor buildCameraDescriptor(const CameraDevice& camera, const CameraCapabilities& capabilities,
                                       const QString& publicId, bool full);
