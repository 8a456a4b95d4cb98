#pragma once

// Bytes allocated through operator new and not yet released, counted by the replacement
// operators in AllocatedBytes.cpp, so that a benchmark can report what a structure holds.
long long AllocatedBytes();
