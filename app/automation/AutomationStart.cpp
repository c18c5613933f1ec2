#include "automation/AutomationStart.h"

#include "automation/AutomationChannel.h"

void startAutomationChannel(Container& container) {
    const QString path = qEnvironmentVariable(AutomationChannel::socketVariable);
    if (!path.isEmpty())
        container.read(automationChannelProvider).listen(path);
}
