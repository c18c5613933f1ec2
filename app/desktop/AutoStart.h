#pragma once

#include <QString>
#include <optional>

// Starting the program at sign-in, as an XDG autostart entry (the folder "autostart" under the user's
// configuration folder) that runs this program file with "/startup", which keeps the window hidden: the
// installed program when it runs installed. The entry bears the name of the package information and
// the icon of the launcher entry.
class AutoStart {
public:
    // The entry's file name inside the folder.
    static constexpr char entryFileName[] = "vistaro.desktop";

    // `folder` empty: the user's autostart folder; `program` empty: the running program file.
    explicit AutoStart(QString folder = QString(), QString program = QString());

    // Makes the entry match `enable`: removed when off; when on, written unless it already runs this
    // program file with "/startup" (an entry for another program file is replaced). True when the
    // entry now matches, also when nothing had to change; false, logged on "AutoStartHelper" as "Failed
    // to save auto start" with the reason, when it could not be read, written or removed.
    bool setAutoStart(bool enable) const;

    QString entryPath() const;
    // The entry's contents for this program.
    QString entryText() const;

    // The Exec value that runs `program` with "/startup": the path quoted and escaped as the desktop
    // entry format asks; none for a path that no entry can hold (a line break).
    static std::optional<QString> execLine(const QString& program);

private:
    QString folder_;
    QString program_;
};
