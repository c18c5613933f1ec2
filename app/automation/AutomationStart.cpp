/*
 * Reads the socket path from the environment and, unless it is empty, hands the channel its window
 * before it starts listening.
 */
#include "automation/AutomationStart.h"

#include "automation/AutomationChannel.h"

void startAutomationChannel(Container& container, QQuickWindow& window) {
    const QString path = qEnvironmentVariable(AutomationChannel::socketVariable);
    if (path.isEmpty())
        return;
    AutomationChannel& channel = container.read(automationChannelProvider);
    channel.setWindow(&window);
    channel.listen(path);
}
