#pragma once

#include <QString>

// The name this device shows to others until the user picks one: the computer's host name, or
// "My Device" when the system reports none.
QString defaultDeviceName();
