#pragma once

// The program: creates the hidden window with its UI engine and runner channel, starts the application
// with the command line, and runs the event loop until the window is destroyed. Returns the exit code:
// 0 after a normal end, 1 when the window cannot be created.
int runHost(int argc, char** argv);
