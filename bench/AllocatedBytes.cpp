/*
 * Keeps each block's requested size in a header before the pointer handed out, so that delete
 * subtracts from the shared count what new added.
 */
#include "AllocatedBytes.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long long> LiveBytes{0};
}  // namespace

long long AllocatedBytes() { return LiveBytes; }

void* operator new(std::size_t Size) {
  // A header as large as max_align_t, not size_t, leaves the returned pointer aligned as malloc's.
  auto* Block = static_cast<std::size_t*>(std::malloc(Size + sizeof(std::max_align_t)));
  if (Block == nullptr) throw std::bad_alloc();
  *Block = Size;
  LiveBytes += static_cast<long long>(Size);
  return reinterpret_cast<char*>(Block) + sizeof(std::max_align_t);
}
void operator delete(void* Pointer) noexcept {
  if (Pointer == nullptr) return;
  auto* Block =
      reinterpret_cast<std::size_t*>(static_cast<char*>(Pointer) - sizeof(std::max_align_t));
  LiveBytes -= static_cast<long long>(*Block);
  std::free(Block);
}
// The size passed in is ignored, as the header holds it.
void operator delete(void* Pointer, std::size_t) noexcept { operator delete(Pointer); }
