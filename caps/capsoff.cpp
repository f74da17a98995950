// CAPSOFF: switches Caps Lock off (see caps.h for where).
#include "caps/caps.h"

int main(int argc, char** argv) { return tambrilo::caps::Main(argc, argv, false); }
