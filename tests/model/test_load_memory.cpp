// Running out of memory while a model opens is a failed open, never the end of
// the editor: each large allocation on the way is made to fail in turn.
#include "CostShapes.h"
#include "ModelFixtures.h"
#include "TempDir.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kLarge = 16 * 1024;
// The large allocation that fails next, counting from 0; none when negative.
long g_failAt = -1;
long g_largeSeen = 0;

void* allocate(std::size_t size)
{
    if (size >= kLarge && g_failAt >= 0 && g_largeSeen++ == g_failAt)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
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

TEST_CASE("a large allocation that fails while a model opens fails the open, and the next open works")
{
    TempDir dir;
    const std::string pin = packModel(dir, "grid", xfile::writeBinary(costshape::single(costshape::grid(60)), 32));
    REQUIRE(!pin.empty());
    Model model;
    REQUIRE(model.create(TestDevice::get()) == 1);
    int failedOpens = 0;
    for (long at = 0; at < 200; ++at) {
        CAPTURE(at);
        g_largeSeen = 0;
        g_failAt = at;
        int opened = -1;
        CHECK_NOTHROW(opened = model.open(pin, 0.7853982f));
        const bool reached = g_largeSeen > at;
        g_failAt = -1;
        if (!reached) {
            CHECK(opened == 1);
            break;
        }
        failedOpens += opened == 0 ? 1 : 0;
        REQUIRE(model.open(pin, 0.7853982f) == 1);
    }
    CHECK(failedOpens > 2);
    model.destroy();
}
