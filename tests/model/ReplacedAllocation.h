#pragma once

// Replaces the program's operator new and delete (include in one file of a
// program): every allocation first passes allocationHook(size), which the
// program defines and which may count it or throw std::bad_alloc. All
// of them stay out of line, where the compiler cannot pair the malloc and
// free inside them with the calls of new and delete it sees.

#include <cstdlib>
#include <new>

void allocationHook(std::size_t size);

[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocationHook(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
