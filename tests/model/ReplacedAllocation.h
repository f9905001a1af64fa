#pragma once

// Replaces the program's operator new and delete (include in one file of a
// program): every allocation first passes allocationHook(size), which the
// program defines and which may count it or throw std::bad_alloc.

#include <cstdlib>
#include <new>

void allocationHook(std::size_t size);

void* operator new(std::size_t size)
{
    allocationHook(size);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
