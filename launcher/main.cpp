// The program the user starts: one per user. It gives way to a running instance, hosts the Qt
// Quick engine, enters the application library from its data folder and serves the channels.
#include "linux/launcher_main.h"

int main(int argc, char **argv)
{
    return wendrake::launcher::runWendrake(argc, argv);
}
