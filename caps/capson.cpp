// CAPSON: switches Caps Lock on (see caps.h for where).
#include "caps.h"

int main() { return caps::run(true, "CAPSON"); }
