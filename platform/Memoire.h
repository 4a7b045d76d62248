#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// The engine's block allocator: a request of 0 bytes gives no block (null),
// releasing null does nothing, and running out of memory throws std::bad_alloc.
void* AllouerBloc(std::size_t taille);
void LibererBloc(void* bloc) noexcept;

struct LibererBlocDe {
  void operator()(void* bloc) const noexcept { LibererBloc(bloc); }
};

// A block owned from its allocation until it is released or handed over with
// release() to an owner that frees it with LibererBloc.
template <class T>
using Bloc = std::unique_ptr<T, LibererBlocDe>;

template <class T>
Bloc<T> AllouerBlocDe(std::size_t taille) {
  return Bloc<T>(static_cast<T*>(AllouerBloc(taille)));
}

// The machine's physical memory in bytes (0 when the system does not say), in
// 64 bits: a 32-bit system may have more than its size_t counts.
uint64_t MemoirePhysique();
