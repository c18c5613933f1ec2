#include "session/model/PreviewPreference.h"

int frameRateFps(const PreviewPreference& preference) {
    switch (preference.frameRate) {
    case WebcamFrameRate::fps10:
        return 10;
    case WebcamFrameRate::fps15:
        return 15;
    case WebcamFrameRate::fps20:
        return 20;
    case WebcamFrameRate::automatic:
    case WebcamFrameRate::fps30:
        break;
    }
    return 30;
}
