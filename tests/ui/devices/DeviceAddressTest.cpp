/*
 * Checks the parser that turns typed text into a host and port or into one error kind. Both
 * outcomes share one variant, so each case compares the kind of result and its value at once.
 * Surrounding blanks are dropped, and brackets are accepted around IPv6 addresses only.
 */
#include "ui/devices/DeviceAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceAddressTest, TypedAddressesAreCheckedBeforeAnythingIsSent) {
    using E = DeviceAddressError;
    const struct {
        const char* typed;
        std::variant<DeviceAddress, DeviceAddressError> expected;
    } cases[] = {
        {"192.168.0.20", DeviceAddress{"192.168.0.20", 41291}},
        {" 192.168.0.20:50000 ", DeviceAddress{"192.168.0.20", 50000}},
        {"10.0.0.1:1", DeviceAddress{"10.0.0.1", 1}},
        {"10.0.0.1:65535", DeviceAddress{"10.0.0.1", 65535}},
        {"[fe80::1]", DeviceAddress{"fe80::1", 41291}},
        {"[::1]:8443", DeviceAddress{"::1", 8443}},
        {"[2001:db8::2]:50000", DeviceAddress{"2001:db8::2", 50000}},
        {"", E::empty},
        {"   ", E::empty},
        {"192.168.0.256", E::badHost},
        {"192.168.0", E::badHost},
        {"1.2.3.4.5", E::badHost},
        {"desk.local", E::badHost},
        {"fe80::1", E::badHost}, // an IPv6 address needs brackets to tell it from a port
        {"[fe80::1", E::badHost},
        {"[192.168.0.1]", E::badHost},
        {"[fe80::1]x", E::badHost},
        {"192.168.0.20:abc", E::badPort},
        {"192.168.0.20:", E::badPort},
        {"192.168.0.20:0", E::badPort},
        {"192.168.0.20:65536", E::badPort},
        {"192.168.0.20:-1", E::badPort},
        {"192.168.0.20:+80", E::badPort},
        {"192.168.0.20:80:81", E::badPort},
        {"[::1]:99999", E::badPort},
    };
    // 41291 is passed as the default port, so "[fe80::1]" comes back with it while "[::1]:8443"
    // keeps its own. Ports run from 1 to 65535: 0 and 65536 both give badPort.
    for (const auto& item : cases)
        EXPECT_EQ(parseDeviceAddress(QString::fromUtf8(item.typed), 41291), item.expected) << item.typed;
}

} // namespace
