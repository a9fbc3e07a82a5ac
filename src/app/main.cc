#include "app/command.h"

int main(int argc, char** argv) { return kpl52::app::main(argc, argv); }
