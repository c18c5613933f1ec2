/*
 * Hands the command line to runHost and returns its exit code.
 */
#include "host/HostProgram.h"

int main(int argc, char** argv) {
    return runHost(argc, argv);
}
