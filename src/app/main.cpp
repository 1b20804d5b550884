// coinpusher: the game in a window, the same game headless, and its tools.

#include "app/cli.hpp"

int main(int argc, char** argv) {
    return cp::runCommandLine(argc, argv);
}
