#pragma once
// The command line of the program: the window, the headless run and the tools.

namespace cp {

/// Parses the arguments and runs what they ask for; bad arguments give one line and status 2.
int runCommandLine(int argc, char** argv);

}  // namespace cp
