// How many descriptors the process may hold open, for a caller that opens
// one socket per visit under way and must say, once, how many can run at once.
#ifndef PLATFORM_DESCRIPTOR_LIMIT_H
#define PLATFORM_DESCRIPTOR_LIMIT_H

// Raises the soft limit toward `wanted` as far as the hard limit allows,
// never lowering it. Returns the soft limit now in force (0 when it cannot
// be read).
int RaiseDescriptorLimit(int wanted);

// How many descriptors the process holds open now, of the first `below`.
int DescriptorsOpen(int below);

// Grows the process's table of descriptors to hold `count` now, as far as
// the soft limit allows. Meant for before the process starts a thread: the
// table grows by doubling as descriptors are opened, and each time, once
// threads share it, the kernel waits for every CPU to pass a quiescent
// point, tens of ms in which no socket is opened.
void ReserveDescriptors(int count);

#endif
