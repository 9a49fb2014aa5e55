#include "platform/descriptor_limit.h"

// Windows Sockets keeps no such count: what bounds visits at once there is
// select's set of 64.
int RaiseDescriptorLimit(int wanted) { return wanted; }

int DescriptorsOpen(int) { return 0; }

void ReserveDescriptors(int) {}
