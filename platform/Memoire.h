#pragma once
#include <cstddef>

// The engine's block allocator: a request of 0 bytes gives no block (null),
// releasing null does nothing, and running out of memory throws std::bad_alloc.
void* AllouerBloc(std::size_t taille);
void LibererBloc(void* bloc) noexcept;
