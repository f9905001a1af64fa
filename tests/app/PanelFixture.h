/*
 * Builds one test editor per process: a top-level frame with a modelling menu, the parts-list and
 * modelling panels as its children, and the controller started on the test device with its dialogs
 * and messages answered by Answers. Editor::get constructs it on first use, and it lives until
 * static destruction. Each test calls open, which loads a model through the panel's new command by
 * first storing the path that openPlugIn hands back. The accessors read list-view, menu and
 * toolbar state through window messages, and redraw checks count the view's paints after the queue
 * is pumped.
 */
#pragma once

// The editor's two panels in a test frame with the modelling menu, the real
// controller started on the test device, and a model of separate quads opened
// through the panel's "新規" command with the file dialog answered here.

#include "modeller/app/IWindowEventListener.h"
#include "modeller/app/Modering.h"
#include "modeller/app/ModeringPanel.h"
#include "modeller/app/PartsListPanel.h"
#include "modeller/app/UserInterface.h"
#include "modeller/app/resource.h"

#include "TempDir.h"
#include "TestDevice.h"
#include "XFileWriter.h"

#include <doctest/doctest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace panels {

// Commands the frame received, as the main window would see them.
inline std::vector<int>& frameCommands()
{
    // A function-local static in an inline function is a single object across every file that
    // includes this header. Tests clear it before they look at it.
    static std::vector<int> commands;
    return commands;
}

inline LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the command id in the low word is recorded, and the message still goes on to default
    // handling.
    if (message == WM_COMMAND)
        frameCommands().push_back(LOWORD(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

inline void pump()
{
    MSG message;
    // Drains every queued message of the thread without waiting, so posted clicks, paints and
    // commands are handled before the caller inspects any state.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Counts the view's paints: each redraw request ends in one.
struct PaintCounter : tbm::IWindowEventListener {
    void OnPaint() override { ++paints; }
    int paints = 0;
};

// Answers of the controller's person-facing side.
struct Answers {
    static std::string& plugInPath()
    {
        // open sets this just before sending the new command, so the file-dialog answer is the
        // model to load.
        static std::string path;
        return path;
    }
    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> shown;
        return shown;
    }
    static BOOL openPlugIn(HWND, std::string& path)
    {
        path = plugInPath();
        // An empty path answers as a cancelled dialog, which returns FALSE.
        return !path.empty();
    }
    static BOOL refuse(HWND, std::string&) { return FALSE; }
    static int show(HWND, const char* text, UINT)
    {
        // Recording the text and answering OK means no message box ever blocks a test.
        messages().push_back(text);
        return IDOK;
    }
    static void silent(HINSTANCE) {}
};

// n unit squares side by side, each two triangles: n parts.
inline std::string quadsFile(unsigned n)
{
    xfile::Mesh mesh;
    mesh.name = "quads";
    for (unsigned i = 0; i < n; ++i) {
        // Each square is offset by 2*i along x, so the squares sit side by side in one mesh.
        const xfile::Mesh square = xfile::quad("", 2.0f * i, 0.0f);
        // Face indices refer to the combined vertex list, so each square's indices are shifted by
        // the count already added. For example, with four positions per quad, the third square's
        // indices would start at 8.
        const unsigned base = unsigned(mesh.positions.size());
        for (size_t k = 0; k < square.positions.size(); ++k) {
            mesh.positions.push_back(square.positions[k]);
            mesh.normals.push_back(square.normals[k]);
            mesh.uvs.push_back(square.uvs[k]);
        }
        for (const auto& face : square.faces)
            mesh.faces.push_back({base + face[0], base + face[1], base + face[2]});
        // There are two entries per square, one per triangle, and all of them point to the single
        // material that resize creates below.
        mesh.faceMaterials.push_back(0);
        mesh.faceMaterials.push_back(0);
    }
    mesh.materials.resize(1);
    return xfile::writeText({xfile::Node::meshNode(mesh)});
}

// Writes n quads into the folder as a .x file; its path.
inline std::string writeQuads(TempDir& folder, const std::string& name, unsigned n)
{
    const std::string path = folder.file(name);
    FILE* file = std::fopen(path.c_str(), "wb");
    // A file that cannot be created fails the test here rather than producing an empty model
    // later.
    REQUIRE(file != nullptr);
    const std::string text = quadsFile(n);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

// Built once per test program: the child-window classes register once per process.
class Editor {
public:
    static constexpr unsigned kParts = 3;

    static Editor& get()
    {
        // The editor is built on the first call and destroyed at program exit, so window classes,
        // panels and the controller are set up only once.
        static Editor editor;
        return editor;
    }

    HWND frame() const { return frame_; }
    tbm::ModeringPanel& modering() { return tbm::ModeringPanel::getInstance(); }
    tbm::PartsListPanel& partsList() { return tbm::PartsListPanel::getInstance(); }
    tbm::Modering& controller() { return *tbm::Modering::getInstance(); }
    Model& model() { return controller().getModel(); }
    HWND list() const { return GetDlgItem(tbm::PartsListPanel::getInstance().getHandle(), 103); }
    HWND view() { return modering().getD3DWindow().getHandle(); }
    const std::string& modelPath() const { return modelPath_; }

    // Opens the quads, or the model at path, through command 1000 as the person would.
    void open() { open(modelPath_); }
    void open(const std::string& path)
    {
        // openPlugIn returns this path when the new command asks for a file, so the command loads
        // exactly this model.
        Answers::plugInPath() = path;
        REQUIRE(modering().onCommand(frame_, IDM_NEW) == 1);
        REQUIRE(model().isLoaded());
        // The pump lets the panels handle any messages the load posted before the test inspects
        // them.
        pump();
    }

    // Rows as the list shows them.
    int rowCount() const { return int(SendMessageA(list(), LVM_GETITEMCOUNT, 0, 0)); }
    std::string rowText(int row) const
    {
        // The 256-byte buffer limits what comes back to 255 characters plus the terminator.
        char text[256] = "";
        LVITEMA item = {};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(list(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    int rowChecked(int row) const
    {
        const UINT state = UINT(SendMessageA(list(), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK));
        // The state-image index sits in bits 12 to 15. With list check boxes, index 2 means
        // checked and 1 unchecked, so this yields 1 or 0.
        return (state >> 12) == 2 ? 1 : 0;
    }
    // A start of -1 searches from the first row. The result is -1 when no row has the focus.
    int focusedRow() const { return int(SendMessageA(list(), LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED)); }
    bool rowSelected(int row) const
    {
        // Masked with LVIS_SELECTED, the returned state equals it only when the row is selected.
        return SendMessageA(list(), LVM_GETITEMSTATE, row, LVIS_SELECTED) == LVIS_SELECTED;
    }
    // Whether the list is waiting to repaint.
    bool listInvalid() const { return GetUpdateRect(list(), nullptr, FALSE) != FALSE; }

    // Whether the view was asked to redraw since the last forgetRedraws.
    bool redrawn()
    {
        // Paint messages are delivered only while the queue is pumped, so pumping first lets
        // pending redraws reach OnPaint.
        pump();
        return paints_.paints > 0;
    }
    void forgetRedraws()
    {
        // Pumping before zeroing keeps paints that were already queued from being counted against
        // the next action.
        pump();
        paints_.paints = 0;
    }

    bool menuChecked(int command) const
    {
        return (GetMenuState(GetMenu(frame_), command, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool buttonChecked(int command)
    {
        return SendMessageA(GetDlgItem(modering().getHandle(), 107), TB_ISBUTTONCHECKED, command, 0) != 0;
    }

private:
    Editor()
    {
        // Registers the common-control window classes, including the list view, before the panels
        // create their children.
        InitCommonControls();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &frameProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = "PanelTestFrame";
        RegisterClassA(&windowClass);

        HMENU modelling = CreatePopupMenu();
        AppendMenuA(modelling, MF_STRING, IDM_DELETE_FACE, "面を削除(&D)");
        AppendMenuA(modelling, MF_STRING, IDM_ROTATE_ABOUT_PARTS, "モデルの中心で回転(&P)");
        AppendMenuA(modelling, MF_STRING, IDM_RESET_VIEW, "位置大きさの調整(&I)");
        AppendMenuA(modelling, MF_STRING, IDM_BROWSE_MODE, "閲覧モード(&V)");
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(modelling), "モデリング(&M)");

        // WS_CLIPCHILDREN keeps the frame's own painting off the panels, so pixel reads see only
        // what the panels draw.
        frame_ = CreateWindowExA(0, "PanelTestFrame", "panels", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                                 0, 640, 480, nullptr, bar, GetModuleHandleA(nullptr), nullptr);
        REQUIRE(frame_ != nullptr);
        REQUIRE(partsList().create("PARTSLIST_CLASS", frame_, 102));
        REQUIRE(modering().create("MODERING_CLASS", frame_, 105));
        partsList().setRect({0, 0, 200, 400});
        modering().setRect({204, 0, 600, 400});
        // paints_ counts every OnPaint of the view. It is a member, so it lives as long as the
        // panel holds its pointer.
        modering().setWindowEventListener(&paints_);

        // openPlugIn fills the first slot with the stored path. The other slots get refusals, the
        // recording message box and no-ops.
        tbm::UserInterface answers = {&Answers::openPlugIn, &Answers::refuse, &Answers::refuse,
                                      &Answers::show,       &Answers::silent, &Answers::silent};
        controller().setUserInterface(answers);
        controller().setPartsList(&partsList());
        REQUIRE(controller().start(TestDevice::get()) == 1);

        // The file is kept in folder_, which lives as long as the editor, so every test can reopen
        // it.
        modelPath_ = writeQuads(folder_, "quads.x", kParts);
        pump();
    }
    ~Editor()
    {
        // The controller is ended before the frame is destroyed, while its panels still exist.
        controller().end();
        DestroyWindow(frame_);
    }

    TempDir folder_;
    std::string modelPath_;
    HWND frame_ = nullptr;
    PaintCounter paints_;
};

}
