// coinpusher: the game in a window, the same game headless, and its tools.

#include "app/cli.hpp"
#include "platform/files.hpp"

int main(int argc, char** argv) {
    // A file-size limit is a save that failed, said so to the player, not the end of the game.
    cp::ignoreFileSizeSignal();
    return cp::runCommandLine(argc, argv);
}
