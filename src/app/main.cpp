#include "app/Application.h"

int main(int argc, char **argv)
{
    return runTarrowin(argc, argv);
}
