#pragma once

// Starts Tarrowin: the application object, its settings and services, and
// the orderly stop on quit, SIGTERM or SIGINT. Returns the exit code.
int runTarrowin(int argc, char **argv);
