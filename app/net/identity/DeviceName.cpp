#include "net/identity/DeviceName.h"

#include <QSysInfo>

QString defaultDeviceName() {
    const QString hostName = QSysInfo::machineHostName().trimmed();
    return hostName.isEmpty() ? QStringLiteral("My Device") : hostName;
}
