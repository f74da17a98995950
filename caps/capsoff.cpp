// CAPSOFF: switches Caps Lock off (see caps.h for where).
#include "caps.h"

int main() { return caps::run(false, "CAPSOFF"); }
