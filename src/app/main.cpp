#include "app/Application.h"

int main(int argc, char **argv)
{
    // Work still waiting on a slow disk at quit is not waited for: the
    // process then ends inside (`endNow`), before anything it uses goes.
    return runTarrowin(argc, argv);
}
