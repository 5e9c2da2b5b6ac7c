#pragma once

// The number of CPUs this process may run on: those of its affinity mask
// (taskset, a container's cpuset), not all that the machine has. At least 1.
// Code that runs work on threads sizes itself by this.
int usableCpuCount();
