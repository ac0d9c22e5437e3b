#pragma once
// Memory the program has freed goes back to the system. The allocator keeps
// freed blocks for reuse, and a block in the middle of its heap is never
// returned by itself: after a large load or build the program would go on
// holding hundreds of MiB it no longer uses.
namespace taxloom::shell {

// Hands the allocator's free pages back to the system; the next allocations
// take fresh pages. Cheap beside the work it follows (a load, a W-2 build).
void returnFreedMemory();

}  // namespace taxloom::shell
