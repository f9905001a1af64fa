// Opens models of many separate triangles as a person does: the editor's main
// window, its "新規" command with the plug-in chosen in the dialog, up to the first
// frame. Prints the time of each step after the load and what reached the parts
// list's handlers, then the model's frames and picks once it is open.
#include "DrawingBench.h"
#include "ModelFrames.h"
#include "Timing.h"
#include "XFileWriter.h"
#include "archive/PlugInMaker.h"
#include "gfl/File.h"
#include "gfl/Logger.h"
#include "modeller/app/D3DDeviceManager.h"
#include "modeller/app/MainWindow.h"
#include "modeller/app/Modering.h"
#include "modeller/app/ModeringPanel.h"
#include "modeller/app/PartsListPanel.h"
#include "modeller/app/resource.h"
#include "modeller/model/ComRef.h"
#include "modeller/model/FaceWalk.h"
#include "modeller/model/IPartsList.h"
#include "modeller/model/MeshCheck.h"
#include "modeller/model/xfile/XFileBytes.h"

#include <commctrl.h>
#include <d3dx9.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the editor through its own main window to time opening plug-ins of n separate triangles.
// main starts the window with a scripted user interface, subclasses the parts panel and its list
// view so their messages land in the shared messages record, then calls openFigures for each size.
// openFigures packs the plug-in and stores its path where the scripted open dialog reads it. It
// then swaps in TimedPartsList as the controller's parts list, sends the new command and pumps
// until the device has finished the first frame, and restores the panel. After checking the model,
// list rows and focus, it reruns the load and split steps on the same bytes and mesh, then times
// picks and frames.
constexpr float kFov = 0.7853982f;
// Number of rays built by gridRays for the median pick time.
constexpr unsigned kPicks = 200;
// Only WM_NOTIFY messages whose wParam equals this control id are counted and timed by
// countingPanelProc.
constexpr int kListId = 103;

// The function-local static carries the packed path from openFigures to the dialog callback in
// person(); an empty string means packing failed.
std::string& plugInAnswer()
{
    static std::string path;
    return path;
}

// n triangles on a square grid, two apart, none sharing a vertex with another;
// faces alternate between two materials.
std::string trianglesText(unsigned n)
{
    // Each cell appends three new vertices, so the face starts at the current position count: for
    // i = 2 there are already 6 positions, giving face {6, 7, 8} with material 0, and i = 3 gives
    // {9, 10, 11} with material 1.
    return frames::gridMeshText("Triangles", n, [](xfile::Mesh& mesh, float x, float y, unsigned i) {
        const unsigned base = unsigned(mesh.positions.size());
        mesh.positions.insert(mesh.positions.end(), {{x, y, 0.0f}, {x, y + 1.0f, 0.0f}, {x + 1.0f, y, 0.0f}});
        mesh.normals.insert(mesh.normals.end(), 3, {0.0f, 0.0f, -1.0f});
        mesh.faces.push_back({base, base + 1, base + 2});
        mesh.faceMaterials.push_back(i % 2);
    });
}

// The panel's calls as the model makes them during its fill, timed.
class TimedPartsList : public IPartsList {
public:
    // Every override forwards to the PartsListPanel singleton and adds its elapsed time to one
    // field; beginFill and endFill share bracketMs, and openFigures sums all five fields as the
    // fill's cost.
    void beginFill() override
    {
        timed(bracketMs, [] { panel().beginFill(); });
    }
    void endFill() override
    {
        timed(bracketMs, [] { panel().endFill(); });
    }
    void clear() override
    {
        timed(clearMs, [] { panel().clear(); });
    }
    void addParts(int partIndex, const std::string& name) override
    {
        timed(addMs, [&] { panel().addParts(partIndex, name); });
    }
    void setPartsCheck(int partIndex, int checked, int redraw) override
    {
        timed(checkMs, [&] { panel().setPartsCheck(partIndex, checked, redraw); });
    }
    void selectItem(int row) override
    {
        timed(selectMs, [&] { panel().selectItem(row); });
    }

    // Totals accumulate over every call in one open; openFigures makes a new instance per open, so
    // each starts at zero.
    double bracketMs = 0, clearMs = 0, addMs = 0, checkMs = 0, selectMs = 0;

private:
    static tbm::PartsListPanel& panel() { return tbm::PartsListPanel::getInstance(); }
    template <typename F>
    static void timed(double& total, F call)
    {
        const double start = milliseconds();
        call();
        total += milliseconds() - start;
    }
};

// What reached the panel's and the list's window procedures during an open.
struct Messages {
    // openFigures resets these by assigning Messages() just before sending the command.
    unsigned itemChanging = 0, itemChanged = 0, insertItem = 0, otherNotify = 0;
    double notifyMs = 0;
    unsigned listPaints = 0;
};
Messages messages;
// Set by main from SetWindowLongPtrA; both counting procedures forward every message to these, so
// they must be stored before the subclassed windows get another message.
WNDPROC panelProc = nullptr;
WNDPROC listProc = nullptr;

LRESULT CALLBACK countingPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Everything except the list's notifications passes through uncounted and untimed.
    if (message != WM_NOTIFY || wParam != kListId)
        return CallWindowProcA(panelProc, window, message, wParam, lParam);
    // Any notification code other than the three named ones is counted as other.
    switch (reinterpret_cast<NMHDR*>(lParam)->code) {
    case LVN_ITEMCHANGING: ++messages.itemChanging; break;
    case LVN_ITEMCHANGED: ++messages.itemChanged; break;
    case LVN_INSERTITEM: ++messages.insertItem; break;
    default: ++messages.otherNotify;
    }
    // Only the original handler's run is added to notifyMs, not the counting above.
    const double start = milliseconds();
    const LRESULT result = CallWindowProcA(panelProc, window, message, wParam, lParam);
    messages.notifyMs += milliseconds() - start;
    return result;
}

LRESULT CALLBACK countingListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Erase, non-client and client paints each count, so one visible repaint can add more than
    // one.
    if (message == WM_PAINT || message == WM_NCPAINT || message == WM_ERASEBKGND)
        ++messages.listPaints;
    return CallWindowProcA(listProc, window, message, wParam, lParam);
}

// Waits until the device has carried out every call made on it so far.
void finishFrames()
{
    // Issues an event query and polls it with a flush; without a device or a query it returns at
    // once, and any result other than S_FALSE ends the wait.
    IDirect3DDevice9* device = tbm::D3DDeviceManager::getInstance().getDevice();
    ComRef<IDirect3DQuery9> query;
    if (!device || FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, query.out())))
        return;
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
        SwitchToThread();
}

// Handles every waiting message (the view's paint draws the frame), then waits for the frame.
void pump()
{
    // Drains only the messages already queued, without blocking, so a frame posted later is not
    // waited for.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    finishFrames();
}

// The first callback sets the chosen path to plugInAnswer() and returns TRUE; the next two return
// FALSE, message boxes are printed and answered IDOK, and the last two do nothing.
tbm::UserInterface person()
{
    return tbm::UserInterface{
        [](HWND, std::string& path) {
            path = plugInAnswer();
            return TRUE;
        },
        [](HWND, std::string&) { return FALSE; },
        [](HWND, std::string&) { return FALSE; },
        [](HWND, const char* text, UINT) {
            std::printf("message box: %s\n", text);
            return IDOK;
        },
        [](HINSTANCE) {},
        [](HINSTANCE) {},
    };
}

// The plug-in of n triangles, packed by the maker in the bench's folder; its path.
std::string packTriangles(unsigned n)
{
    // The plug-in lands beside the subfolder in the root: for n = 1000 the result is
    // root\tri1000.pin.
    const std::string root = benchFolder("tbm_bench_open");
    const std::string name = "tri" + std::to_string(n);
    const std::string folder = benchFolder("tbm_bench_open\\" + name);
    const std::string meshFile = folder + "\\" + name + ".x";
    const std::string text = trianglesText(n);
    gfl::File(meshFile.c_str()).writeAll(text.data(), DWORD(text.size()));
    const int packed = makePlugIn(folder.c_str());
    // The mesh file and subfolder are removed whether or not packing succeeded.
    DeleteFileA(meshFile.c_str());
    RemoveDirectoryA(folder.c_str());
    // An empty path reports a failed pack, which openFigures checks before opening.
    return packed ? root + "\\" + name + ".pin" : std::string();
}

// The load's own steps on the same bytes: the rebuilding, the loader, the optimisation.
void loadFigures(unsigned n, IDirect3DDevice9* device)
{
    const std::string text = trianglesText(n);
    XFileBytes rebuilt;
    // Median of three runs of the rebuilding step on the same text the plug-in held.
    const double prepareMs = medianOf(3, [&] { rebuilt.prepare(text.data(), text.size()); });
    double loadMs = 0, optimizeMs = 0;
    bool optimized = true;
    // Three runs; each adds a third of its time, so loadMs and optimizeMs end as means.
    for (int run = 0; run < 3; ++run) {
        ComRef<ID3DXMesh> mesh;
        ComRef<ID3DXBuffer> adjacency, materials;
        DWORD count = 0;
        const double start = milliseconds();
        D3DXLoadMeshFromXInMemory(rebuilt.data(), DWORD(rebuilt.size()), D3DXMESH_SYSTEMMEM, device, adjacency.out(),
                                  materials.out(), nullptr, &count, mesh.out());
        const double loaded = milliseconds();
        // Without a mesh nothing is printed for the load.
        if (!mesh)
            return;
        // Where the platform does not optimise, the model compacts the mesh instead.
        if (FAILED(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_STRIPREORDER,
                                         static_cast<const DWORD*>(adjacency->GetBufferPointer()), nullptr, nullptr,
                                         nullptr))) {
            // One refusal in any run marks the whole line as refused.
            optimized = false;
            ComRef<ID3DXMesh> compacted;
            // Only the time counts; the compacted mesh is released when the scope ends.
            compactMesh(mesh.get(), device, compacted.out());
        }
        loadMs += (loaded - start) / 3;
        optimizeMs += (milliseconds() - loaded) / 3;
    }
    std::printf("      load: reading and rebuilding the body %.1f ms, D3DXLoadMeshFromXInMemory %.1f ms, %s %.1f ms "
                "(means of 3)\n",
                prepareMs, loadMs, optimized ? "OptimizeInplace" : "OptimizeInplace refused, the compaction",
                optimizeMs);
}

// The steps of the split and of the parts done again on the open model's mesh.
void splitFigures(Model& model, IDirect3DDevice9* device)
{
    ID3DXMesh* mesh = model.getMesh();
    const DWORD faces = mesh->GetNumFaces();
    // Three neighbour slots per face, as GenerateAdjacency fills them.
    std::vector<DWORD> adjacency(size_t(faces) * 3);
    // With an epsilon of zero only exactly equal positions join faces, so these triangles, sharing
    // no vertex, get no neighbours and the walk below yields n lists of one face.
    const double adjacencyMs = medianOf(3, [&] { mesh->GenerateAdjacency(0.0f, adjacency.data()); });
    std::vector<std::vector<DWORD>> lists;
    // The first walk only marks faces visited; the second resets the marks and collects each
    // connected set, so lists holds one run's result after the median.
    const double walkMs = medianOf(3, [&] {
        lists.clear();
        std::vector<unsigned char> visited(faces, 0);
        for (DWORD f = 0; f < faces; ++f)
            if (!visited[f])
                collectConnectedFaces(nullptr, adjacency.data(), visited.data(), f);
        std::fill(visited.begin(), visited.end(), 0);
        std::vector<DWORD> list;
        for (DWORD f = 0; f < faces; ++f)
            if (!visited[f]) {
                list.clear();
                collectConnectedFaces(&list, adjacency.data(), visited.data(), f);
                lists.push_back(list);
            }
    });
    const double buffersMs = medianOf(3, [&] {
        for (size_t k = 0; k < lists.size(); ++k) {
            ComRef<IDirect3DIndexBuffer9> buffer;
            // Six bytes per face, three 16-bit indices: a one-face part asks for 6 bytes; the
            // result is not checked.
            device->CreateIndexBuffer(DWORD(lists[k].size() * 6), 0, D3DFMT_INDEX16, D3DPOOL_SYSTEMMEM, buffer.out(),
                                      nullptr);
        }
    });
    const double partsMs = medianOf(3, [&] {
        // A new Parts array per run, freed when the lambda ends, so destruction is inside the
        // time.
        std::unique_ptr<Parts[]> parts(new Parts[lists.size()]);
        for (size_t k = 0; k < lists.size(); ++k)
            parts[k].create(unsigned(k), device, lists[k], mesh);
    });
    Logger& log = Logger::getInstance();
    // Repeats the creation at level 2 to see what the level-3 log lines cost, then restores the
    // saved level.
    const int level = log.getLevel();
    log.setLevel(2);
    const double quietPartsMs = medianOf(3, [&] {
        std::unique_ptr<Parts[]> parts(new Parts[lists.size()]);
        for (size_t k = 0; k < lists.size(); ++k)
            parts[k].create(unsigned(k), device, lists[k], mesh);
    });
    log.setLevel(level);
    // Per part, the same three lock and unlock pairs on the whole mesh, fetching the vertex buffer
    // each time.
    const double locksMs = medianOf(3, [&] {
        for (size_t k = 0; k < lists.size(); ++k) {
            void* data = nullptr;
            DWORD* attributes = nullptr;
            mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes);
            mesh->UnlockAttributeBuffer();
            mesh->LockIndexBuffer(0, &data);
            mesh->UnlockIndexBuffer();
            ComRef<IDirect3DVertexBuffer9> vertices;
            mesh->GetVertexBuffer(vertices.out());
            vertices->Lock(0, 0, &data, 0);
            vertices->Unlock();
        }
    });
    std::printf(
        "      split: GenerateAdjacency %.1f ms, the two walks %.1f ms; parts: Parts::create of each "
        "(index buffer, sort by material, copy, sphere, subsets, and their destruction) %.1f ms (%.1f ms "
        "without the log's level-3 lines), of which CreateIndexBuffer %.1f ms, the mesh's three locks %.1f ms\n",
        adjacencyMs, walkMs, partsMs, quietPartsMs, buffersMs, locksMs);
}

// Opens n triangles through command "新規" and prints the road's figures; 0 on a failure.
int openFigures(HWND frame, unsigned n)
{
    // Stored before the command because the scripted dialog answers with this path.
    plugInAnswer() = packTriangles(n);
    if (plugInAnswer().empty()) {
        std::printf("cannot pack %u triangles\n", n);
        return 0;
    }
    TimedPartsList list;
    tbm::Modering& controller = *tbm::Modering::getInstance();
    controller.setPartsList(&list);
    messages = Messages();
    tbm::ModeringPanel& modering = tbm::ModeringPanel::getInstance();
    // Redraws are reported as the difference from this count.
    const unsigned redrawsBefore = modering.getRedrawCount();

    const double start = milliseconds();
    // SendMessageA runs the command to completion, so commandMs covers the load and the fill; the
    // pump afterwards draws the first frame.
    SendMessageA(frame, WM_COMMAND, IDM_NEW, 0);
    const double commandMs = milliseconds() - start;
    pump();
    const double totalMs = milliseconds() - start;
    controller.setPartsList(&tbm::PartsListPanel::getInstance());
    // The plug-in file is deleted once the open has finished with it.
    DeleteFileA(plugInAnswer().c_str());

    Model& model = controller.getModel();
    HWND listWindow = tbm::PartsListPanel::getInstance().getListView().getHandle();
    const int rows = int(SendMessageA(listWindow, LVM_GETITEMCOUNT, 0, 0));
    const int focused = int(SendMessageA(listWindow, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED));
    // A successful open leaves exactly n parts, n rows, and row 0 focused.
    if (!model.isLoaded() || model.getPartsCount() != n || rows != int(n) || focused != 0) {
        std::printf("%u triangles: the open failed (parts %u, rows %d, focused row %d)\n", n, model.getPartsCount(),
                    rows, focused);
        return 0;
    }
    // The timed calls make up the fill; the rest of commandMs is reported as the load.
    const double fillMs = list.bracketMs + list.clearMs + list.addMs + list.checkMs + list.selectMs;
    std::printf("%5u parts: plug-in to first frame %.0f ms (%.3f ms a part)\n", n, totalMs, totalMs / n);
    std::printf(
        "      command %.0f ms: the load up to the parts %.0f ms, the list's fill %.0f ms (clear %.1f, rows "
        "%.1f, check boxes %.1f, first selection %.1f, the repaints held back and let go %.1f); the first frame "
        "after it %.0f ms\n",
        commandMs, commandMs - fillMs, fillMs, list.clearMs, list.addMs, list.checkMs, list.selectMs, list.bracketMs,
        totalMs - commandMs);
    std::printf("      the list's notifications: %u item-changing, %u item-changed, %u insert-item, %u other; %.1f ms "
                "in their handlers; view redraws asked %u; list paints %u\n",
                messages.itemChanging, messages.itemChanged, messages.insertItem, messages.otherNotify,
                messages.notifyMs, modering.getRedrawCount() - redrawsBefore, messages.listPaints);
    IDirect3DDevice9* device = tbm::D3DDeviceManager::getInstance().getDevice();
    loadFigures(n, device);
    splitFigures(model, device);

    // Picks are timed before every face is made solid.
    const double pickMs = frames::medianPick(model, frames::gridRays(n, kPicks, 0.3f, 0.3f));
    frames::makeEveryFaceSolid(model);
    const frames::FrameTimes times = frames::measureFrames(device, model, kFov);
    std::printf("      paint: Model::draw frame %.2f ms, DrawSubset frame %.2f ms: %.2fx; pick: Model::pickFace "
                "%.3f ms\n",
                times.model, times.mesh, times.model / times.mesh, pickMs);
    return 1;
}

}

int main(int argc, char** argv)
{
    // The message function is replaced with one that discards everything.
    setMessageFunction([](const char*, const char*) {});
    // The level the editor program logs at.
    Logger::getInstance().setLevel(3);
    std::vector<unsigned> sizes;
    // Text that is not a number gives a size of 0.
    for (int i = 1; i < argc; ++i)
        sizes.push_back(unsigned(std::strtoul(argv[i], nullptr, 10)));
    if (sizes.empty())
        sizes = {1000, 5000, 20000};

    tbm::MainWindow& window = tbm::MainWindow::getInstance();
    window.setUserInterface(person());
    if (!window.startUp(GetModuleHandleA(nullptr), SW_SHOWNORMAL)) {
        std::printf("the editor did not start\n");
        return 1;
    }
    pump();
    HWND panel = tbm::PartsListPanel::getInstance().getHandle();
    HWND listWindow = tbm::PartsListPanel::getInstance().getListView().getHandle();
    // Subclassing comes after startUp and a pump, so both windows already exist.
    panelProc = WNDPROC(SetWindowLongPtrA(panel, GWLP_WNDPROC, LONG_PTR(&countingPanelProc)));
    listProc = WNDPROC(SetWindowLongPtrA(listWindow, GWLP_WNDPROC, LONG_PTR(&countingListProc)));

    std::printf("opening separate triangles through the New command (1000), the editor's window on the display\n");
    int opened = 1;
    // Every size is still run after a failure; any failure makes the exit code 1.
    for (unsigned n : sizes)
        opened &= openFigures(window.getHandle(), n);

    // Closing then running the message loop lets the window shut down before the root folder is
    // removed.
    SendMessageA(window.getHandle(), WM_CLOSE, 0, 0);
    window.messageLoop();
    RemoveDirectoryA(benchFolder("tbm_bench_open").c_str());
    return opened ? 0 : 1;
}
