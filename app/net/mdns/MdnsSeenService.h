#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// A service of our type as the browser reports it; host addresses stay empty until it is resolved.
struct MdnsSeenService {
    QString name;
    QString type;
    int port = 0; // the advertised port
    QMap<QString, QString> txt;
    QStringList hostAddresses;
    QString hostName;
    // Where the browser saw it, so that it can be resolved there.
    int interfaceIndex = -1;
    int protocol = -1;
    QString domain;
};
