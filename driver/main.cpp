#include "platform/host_machine.h"

int main(int, char**) { return 0; }
