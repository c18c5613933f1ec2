#pragma once

// Tells OpenSSL, before anything else uses it, not to free its state from an exit handler. Threads that
// OpenSSL cannot know about use it: GLib's shared pool runs the DTLS timeouts of the media, and such a
// thread may still be ending, and freeing its own OpenSSL state, while the process exits; the exit
// handler would free the same state under it. The system takes the memory back with the process.
void leaveOpenSslStateAtExit();
