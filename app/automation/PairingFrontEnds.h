#pragma once

class Container;

// What the window and tests act on pairing through, started once the state container exists and
// before the root view loads: the pairing model for the screens, and the automation channel when
// the environment names its socket (VISTARO_AUTOMATION_SOCKET; otherwise there is none).
void startPairingFrontEnds(Container& container);
