#pragma once

#include <QString>

// What became of a request to open the program's ports.
struct FirewallResult {
    enum class Outcome { opened, noFirewall, refused };
    Outcome outcome = Outcome::noFirewall;
    // Why it was refused (the firewall's own words, without control characters).
    QString reason;
};
