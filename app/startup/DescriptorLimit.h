#pragma once

// Raises the process's soft limit of open descriptors to its hard limit, so that the server's
// connections, the capture pipelines and the stores do not starve each other at a low default
// (often 1024). A failure is logged on "Init" and the program goes on with the limit it has.
void raiseDescriptorLimit();
