// Running out of memory while a model opens is a failed open, never the end of
// the editor: each large allocation on the way is made to fail in turn.
#include "CostShapes.h"
#include "ModelFixtures.h"
#include "ReplacedAllocation.h"
#include "TempDir.h"

#include "modeller/model/xfile/XFileBytes.h"

#include <doctest/doctest.h>

#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kLarge = 16 * 1024;
// The large allocation that fails next, counting from 0; none when negative.
long g_failAt = -1;
long g_largeSeen = 0;
// The failing allocation throws something other than bad_alloc.
bool g_throwOther = false;

}

void allocationHook(std::size_t size)
{
    if (size >= kLarge && g_failAt >= 0 && g_largeSeen++ == g_failAt) {
        if (g_throwOther)
            throw std::runtime_error("not an allocation");
        throw std::bad_alloc();
    }
}

TEST_CASE("a large allocation that fails while a model opens fails the open, and the next open works")
{
    TempDir dir;
    // A grid and 1,500 separate triangles: large buffers for the load and the split, and a long parts list.
    xfile::Mesh mesh = costshape::parts(1500);
    const xfile::Mesh grid = costshape::grid(60);
    for (const std::vector<unsigned>& face : grid.faces)
        mesh.faces.push_back({face[0] + 4500, face[1] + 4500, face[2] + 4500});
    for (xfile::Vec3 p : grid.positions)
        mesh.positions.push_back({p.x, p.y, p.z + 10.0f});
    const std::string pin = packModel(dir, "mixed", xfile::writeBinary(costshape::single(mesh), 32));
    REQUIRE(!pin.empty());
    Model model;
    REQUIRE(model.create(TestDevice::get()) == 1);
    RecordingPartsList list;
    model.setPartsList(&list);
    int failedOpens = 0;
    for (long at = 0; at < 400; ++at) {
        CAPTURE(at);
        std::vector<RecordingPartsList::Row>().swap(list.rows); // the list grows again on this open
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
        CHECK_FALSE(list.filling); // a fill cut short still ends: the list repaints again
        if (opened == 0) {
            ++failedOpens;
            CHECK(list.rows.empty()); // never a list cut short
        }
        REQUIRE(model.open(pin, 0.7853982f) == 1);
        REQUIRE(list.rows.size() == 1501);
    }
    CHECK(failedOpens > 2);
    model.destroy();
}

TEST_CASE("a body whose reading runs out of memory, or meets any other exception, is refused with its reason")
{
    const std::string body = xfile::writeBinary(costshape::single(costshape::grid(20)), 32);
    struct Case {
        bool other;
        const char* reason;
    };
    for (const Case& c : {Case{false, "メモリが足りない"}, Case{true, "読み込み中の例外"}}) {
        CAPTURE(c.reason);
        for (long at = 0;; ++at) {
            g_largeSeen = 0;
            g_failAt = at;
            g_throwOther = c.other;
            XFileBytes bytes;
            XFileBytes::Result result = XFileBytes::kReady;
            CHECK_NOTHROW(result = bytes.prepare(body.data(), body.size()));
            const bool reached = g_largeSeen > at;
            g_failAt = -1;
            g_throwOther = false;
            if (!reached) {
                CHECK(result == XFileBytes::kReady);
                CHECK(at > 0);
                break;
            }
            CHECK(result == XFileBytes::kUnreadable);
            CHECK(std::string(bytes.getFailure()) == c.reason);
        }
    }
}
