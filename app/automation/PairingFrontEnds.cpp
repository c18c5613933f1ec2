/*
 * Registers the pairing model with QML first, then listens for automation commands if the
 * environment gives a non-empty socket path.
 */
#include "automation/PairingFrontEnds.h"

#include "automation/AutomationChannel.h"
#include "ui/pairing/PairingPageModel.h"

void startPairingFrontEnds(Container& container) {
    container.read(pairingPageModelProvider).registerForQml();
    const QString path = qEnvironmentVariable(AutomationChannel::socketVariable);
    if (!path.isEmpty())
        container.read(automationChannelProvider).listen(path);
}
