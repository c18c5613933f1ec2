#pragma once

// Gives the memory that the program freed into glibc's heaps back to the system, on a worker of the
// global pool so that the event loop goes on meanwhile: a trim walks every heap and hands pages back
// one by one (tens of milliseconds after a session or an upload). At exit, once the pool is gone,
// nothing is trimmed.
void returnFreedMemoryLater();
