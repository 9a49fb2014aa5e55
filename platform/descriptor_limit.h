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

#endif
