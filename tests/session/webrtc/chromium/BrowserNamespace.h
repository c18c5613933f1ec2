#pragma once

#include <QString>

// Chromium gathers no candidates on loopback, so the browser tests run their checks again inside a
// network and process namespace of their own (unshare) with a veth pair, this address on one end:
// the browser, the test and any program the test starts talk only there, nothing leaves the machine,
// and when the inner run ends for any reason the kernel removes the namespace and ends every process
// left in it. Needs root.
inline constexpr char browserNamespaceAddress[] = "10.78.0.1";

// Whether this program is the inner run, inside the namespace.
bool inBrowserNamespace();

// The outer run: this program again, filtered to `innerTest`, in new network, mount and process
// namespaces with the veth pair, ended after `limitMs`. Passes when the inner test passed, skips when
// it skipped; skips at once without root, Chromium, unshare or ip.
void runInBrowserNamespace(const QString& innerTest, int limitMs);
