// The program's process-wide objects, constructed in this order before main runs and destroyed
// in the reverse order after it returns.

#include "app/CSkelvorApp.h"

CSkelvorApp theApp;

int main(int argc, char** argv) {
    return AfxWinMain(argc, argv);
}
