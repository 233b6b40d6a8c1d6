// SPDX-License-Identifier: MIT
// The fault guard of the file maps: a read of a mapped page that the file no longer holds (it was
// cut short or replaced in place while open) gives zeros instead of SIGBUS, and the map's
// "changed" flag tells the readers. Engine internals; not part of the public API.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace jet::guard {

// Registers a map (installing the handler the first time); its slot, or -1 when the table is full.
int add(const void* data, size_t size);
// Takes a map out of the guard before it is unmapped; waits for any handler still looking at it.
void remove(int slot);
// Frees the slot once the map is gone.
void release(int slot);
// The "changed" flag of a slot; for -1, a flag that stays false.
const std::atomic<bool>* changedFlag(int slot);
// A flag that stays false, for a file read into memory of our own.
extern const std::atomic<bool> never;
// The system's page size.
uintptr_t pageSize();

} // namespace jet::guard
