// Only the program's own file name is passed on: the command line is not read.
#include "app/tessary_app.h"

int main(int, char** argv) {
    CTessaryApp application(argv[0]);
    return application.Run();
}
