#include "app/Application.h"
#include "core/filedata/UserFileReads.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int code = runTarrowin(argc, argv);
    // Everything of the program's own has stopped and is written. A read of
    // a user's file still waiting on a slow disk is not waited for, nor are
    // the statics it may use torn down under it: the process ends here.
    if (UserFileReads::stillReading() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
