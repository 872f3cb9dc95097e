// Program entry: everything happens in RunProgram.
#include "ui/program_start.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
