/*
 * Drives the parts-list panel of the shared Editor with the messages a mouse and keyboard would
 * produce. It checks that rows, check boxes, focus and labels stay in step with the model's parts,
 * and that the view redraws only when it should. Most cases reopen the three-quad model first, so
 * they start from a fresh fill. The resize and invalidate cases do not reopen it, so they see
 * whatever state earlier cases left. Check boxes and labels are located through item rectangles
 * and hit tests, and painted rows are detected by reading pixels.
 */
#include "PanelFixture.h"

#include <string>

using panels::Editor;
using panels::pump;

namespace {

// A press and release at a point of the list, as the mouse gives them.
void click(HWND window, POINT point)
{
    // The messages are posted rather than sent, so the list takes them from the queue in order, as
    // a real click arrives, and pump delivers both.
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
    pump();
}

RECT itemRect(HWND list, int row, int part)
{
    RECT rect = {};
    // LVM_GETITEMRECT reads which part of the item to measure from rect.left on input, so the part
    // must be placed there before the call.
    rect.left = part;
    SendMessageA(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect));
    return rect;
}

POINT checkBoxOf(HWND list, int row)
{
    const RECT bounds = itemRect(list, row, LVIR_BOUNDS);
    LVHITTESTINFO hit = {};
    // Aims 8 pixels in from the row's left edge at mid height. The hit test then requires both the
    // right row and the state icon before the point is used.
    hit.pt = {bounds.left + 8, (bounds.top + bounds.bottom) / 2};
    SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    REQUIRE(hit.iItem == row);
    REQUIRE((hit.flags & LVHT_ONITEMSTATEICON) != 0);
    return hit.pt;
}

POINT labelOf(HWND list, int row)
{
    const RECT label = itemRect(list, row, LVIR_LABEL);
    return {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
}

// Edits a row's label to text and ends the edit with the key.
void editLabel(HWND list, int row, const std::string& text, WPARAM key)
{
    // Starts in-place editing and returns the edit control, or null if the list declined to edit.
    HWND edit = reinterpret_cast<HWND>(SendMessageA(list, LVM_EDITLABELA, row, 0));
    REQUIRE(edit != nullptr);
    SetWindowTextA(edit, text.c_str());
    // A return or escape key ends the edit. The list then reports the end of the edit, and the
    // panel decides whether the new text is kept.
    SendMessageA(edit, WM_KEYDOWN, key, 0);
    pump();
}

int visible(Editor& editor, unsigned part)
{
    return editor.model().getParts(part).isVisible();
}

// Whether a rectangle of the window, as it shows, holds more than one colour.
bool drawnIn(HWND window, const RECT& rect)
{
    HDC dc = GetDC(window);
    // The top-left pixel is the reference colour. Any differing pixel counts as drawn, and both
    // loops stop at the first one.
    const COLORREF first = GetPixel(dc, rect.left, rect.top);
    bool drawn = false;
    for (int y = rect.top; y < rect.bottom && !drawn; ++y)
        for (int x = rect.left; x < rect.right && !drawn; ++x)
            drawn = GetPixel(dc, x, y) != first;
    ReleaseDC(window, dc);
    return drawn;
}

}

TEST_CASE("the fill lists one row per part in order and makes part 0 current")
{
    Editor& editor = Editor::get();
    editor.open();

    REQUIRE(editor.rowCount() == int(Editor::kParts));
    for (unsigned part = 0; part < Editor::kParts; ++part) {
        CAPTURE(part);
        CHECK(editor.rowText(int(part)) == editor.model().getParts(part).getName());
        // Each row's item data must equal its index right after a fill.
        CHECK(editor.partsList().getListView().getItemParam(int(part)) == int(part));
        CHECK(editor.rowChecked(int(part)) == 1);
        CHECK(visible(editor, part) == 1);
    }
    CHECK(editor.focusedRow() == 0);
    CHECK(editor.partsList().getSelectedParts() == 0);
    // The fill makes part 0 current, whatever was current before.
    CHECK(editor.model().getCurrentParts() == 0);
    CHECK(editor.model().getParts(0).isCurrent() == 1);
}

TEST_CASE("a fill of many parts reads each row once and repaints the list once, at its end")
{
    constexpr unsigned kMany = 600;
    Editor& editor = Editor::get();
    TempDir folder;
    editor.open(panels::writeQuads(folder, "many.x", kMany));
    Model& model = editor.model();
    REQUIRE(model.getPartsCount() == kMany);
    // As a work file may leave them: every third part hidden, another part current.
    for (unsigned part = 0; part < kMany; part += 3)
        model.setPartsVisible(part, 0);
    model.setCurrentParts(5, 0);
    tbm::ListView& list = editor.partsList().getListView();
    // These counters are never reset, so the checks compare the change across the fill, not the
    // absolute values.
    const unsigned rowsRead = list.getRowsRead();
    const unsigned changes = list.getRowsChangedWhileRedrawing();
    const unsigned redraws = editor.modering().getRedrawCount();

    model.fillPartsList();

    // Each part's row found by reading that row alone; no row changed while the
    // list repainted; the view redrawn once, for the selection.
    CHECK(list.getRowsRead() - rowsRead == kMany);
    CHECK(list.getRowsChangedWhileRedrawing() == changes);
    CHECK(editor.modering().getRedrawCount() - redraws == 1);
    // A repaint is still pending after the fill, so the list's repaint happens once, at its end.
    CHECK(editor.listInvalid());

    REQUIRE(editor.rowCount() == int(kMany));
    for (unsigned part = 0; part < kMany; ++part) {
        CAPTURE(part);
        // Part 0 is hidden because 0 % 3 == 0, so row 0 is unchecked yet still focused, selected
        // and current.
        const int expected = part % 3 == 0 ? 0 : 1;
        CHECK(editor.rowText(int(part)) == model.getParts(part).getName());
        CHECK(list.getItemParam(int(part)) == int(part));
        CHECK(editor.rowChecked(int(part)) == expected);
        CHECK(visible(editor, part) == expected);
    }
    CHECK(editor.focusedRow() == 0);
    CHECK(editor.rowSelected(0));
    CHECK(model.getCurrentParts() == 0);
    CHECK(model.getParts(0).isCurrent() == 1);
    CHECK(model.getParts(5).isCurrent() == 0);
    // Lets the pending repaint finish so the next case starts with no update region.
    pump();
}

TEST_CASE("after a fill the list paints its rows and goes on repainting its changes")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND list = editor.list();
    RECT labels[Editor::kParts];
    for (unsigned part = 0; part < Editor::kParts; ++part)
        labels[part] = itemRect(list, int(part), LVIR_LABEL);
    // Counts the label rectangles, measured before clearing, that now show more than one colour.
    auto rowsDrawn = [&] {
        int drawn = 0;
        for (const RECT& label : labels)
            drawn += drawnIn(list, label);
        return drawn;
    };
    // The rows' places painted blank first, so that only the fill can draw them.
    editor.partsList().clear();
    pump();
    // Requires the cleared list to be painted blank, so any drawn row afterwards must come from
    // the fill.
    REQUIRE(rowsDrawn() == 0);

    editor.model().fillPartsList();
    pump();
    CHECK(rowsDrawn() == int(Editor::kParts));
    // Once the fill is painted nothing is pending, so the single check change below must
    // invalidate the list again.
    REQUIRE_FALSE(editor.listInvalid());
    editor.partsList().setPartsCheck(1, 0, 0);
    CHECK(editor.listInvalid());
}

TEST_CASE("a refill shows each part's visibility and leaves the model as it was")
{
    Editor& editor = Editor::get();
    editor.open();
    editor.model().setPartsVisible(1, 0);
    editor.model().fillPartsList();

    for (unsigned part = 0; part < Editor::kParts; ++part) {
        CAPTURE(part);
        const int expected = part == 1 ? 0 : 1;
        CHECK(editor.rowChecked(int(part)) == expected);
        CHECK(visible(editor, part) == expected);
    }
}

TEST_CASE("a refill with every part hidden still makes part 0 current")
{
    Editor& editor = Editor::get();
    editor.open();
    REQUIRE(editor.focusedRow() == 0);
    // As a work file's records may leave it: another part current, all hidden.
    editor.model().setCurrentParts(2, 0);
    for (unsigned part = 0; part < Editor::kParts; ++part)
        editor.model().setPartsVisible(part, 0);

    editor.model().fillPartsList();

    CHECK(editor.focusedRow() == 0);
    CHECK(editor.model().getCurrentParts() == 0);
    for (unsigned part = 0; part < Editor::kParts; ++part)
        CHECK(editor.rowChecked(int(part)) == 0);
}

TEST_CASE("clear empties the list and forgets the focused row")
{
    Editor& editor = Editor::get();
    editor.open();
    editor.partsList().clear();
    CHECK(editor.rowCount() == 0);
    // With no rows left, the selected part reads as -1.
    CHECK(editor.partsList().getSelectedParts() == -1);

    // Rows whose item data is not their position: the part goes by the data.
    editor.partsList().addParts(1, "b");
    editor.partsList().addParts(0, "a");
    editor.model().setCurrentParts(2, 0);
    editor.partsList().selectItem(0);
    CHECK(editor.partsList().getSelectedParts() == 1);
    CHECK(editor.model().getCurrentParts() == 1);
    CHECK(editor.partsList().getListView().findItemByParam(0) == 1);
    // An item data value that no row holds gives -1, and row 5, which does not exist, gives data
    // 0.
    CHECK(editor.partsList().getListView().findItemByParam(7) == -1);
    CHECK(editor.partsList().getListView().getItemParam(5) == 0);
}

TEST_CASE("a check box click shows or hides its part once")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND list = editor.list();

    // doctest runs the case once per subcase, each time from the top, so the clicks are checked
    // both after a plain fill and after hide all.
    SUBCASE("the first click after a fill") {}
    SUBCASE("the first click after hide all")
    {
        REQUIRE(editor.partsList().onCommand(editor.frame(), IDM_HIDE_ALL_PARTS) == 1);
    }
    // before is 1 after a fill and 0 after hide all, and the row must agree with the part at the
    // start.
    const int before = editor.rowChecked(1);
    REQUIRE(visible(editor, 1) == before);

    editor.forgetRedraws();
    click(list, checkBoxOf(list, 1));
    CHECK(editor.rowChecked(1) == !before);
    CHECK(visible(editor, 1) == !before);
    // Showing or hiding a part must cause a view redraw.
    CHECK(editor.redrawn());

    // A second click must restore both the row and the part, so each click toggles exactly once.
    click(list, checkBoxOf(list, 1));
    CHECK(editor.rowChecked(1) == before);
    CHECK(visible(editor, 1) == before);
    // The other rows and parts are untouched.
    CHECK(visible(editor, 2) == editor.rowChecked(2));
}

TEST_CASE("the space key toggles the focused row's part")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND list = editor.list();
    SetFocus(list);

    // Row 0 holds the focus after a fill, so the space key toggles part 0 from shown to hidden.
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    SendMessageA(list, WM_KEYUP, VK_SPACE, 0);
    pump();
    CHECK(editor.rowChecked(0) == 0);
    CHECK(visible(editor, 0) == 0);
}

TEST_CASE("show all and hide all set every row and part with one redraw")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND panel = editor.partsList().getHandle();
    // Taken once before both commands. Equality at the end shows that neither changed a row while
    // the list was repainting.
    const unsigned changes = editor.partsList().getListView().getRowsChangedWhileRedrawing();

    struct Case {
        const char* name;
        int command;
        int checked;
    };
    const Case cases[] = {{"hide all", IDM_HIDE_ALL_PARTS, 0}, {"show all", IDM_SHOW_ALL_PARTS, 1}};
    for (const Case& c : cases) {
        CAPTURE(c.name);
        editor.forgetRedraws();
        // As the toolbar sends it.
        SendMessageA(panel, WM_COMMAND, c.command, 0);
        CHECK(editor.listInvalid());
        CHECK(editor.redrawn());
        for (unsigned part = 0; part < Editor::kParts; ++part) {
            CHECK(editor.rowChecked(int(part)) == c.checked);
            CHECK(visible(editor, part) == c.checked);
        }
    }
    // The rows change while the list holds its repaints back.
    CHECK(editor.partsList().getListView().getRowsChangedWhileRedrawing() == changes);
    // onCommand reports 1 for a command it handles and 0 for the new command, which belongs to the
    // other panel.
    CHECK(editor.partsList().onCommand(editor.frame(), IDM_SHOW_ALL_PARTS) == 1);
    CHECK(editor.partsList().onCommand(editor.frame(), IDM_NEW) == 0);
}

TEST_CASE("the program's check setters reach the model and redraw when asked")
{
    Editor& editor = Editor::get();
    editor.open();

    editor.forgetRedraws();
    // The final 0 asks for no redraw, so the view must stay unpainted while every part is hidden.
    editor.partsList().setAllPartsCheck(0, 0);
    CHECK_FALSE(editor.redrawn());
    for (unsigned part = 0; part < Editor::kParts; ++part)
        CHECK(visible(editor, part) == 0);

    // The final 1 asks for a redraw, and only part 2 becomes visible.
    editor.partsList().setPartsCheck(2, 1, 1);
    CHECK(editor.redrawn());
    CHECK(editor.rowChecked(2) == 1);
    CHECK(visible(editor, 2) == 1);
    CHECK(visible(editor, 1) == 0);

    // A part without a row changes nothing.
    editor.partsList().setPartsCheck(9, 1, 0);
    CHECK(editor.rowChecked(0) == 0);
    CHECK(visible(editor, 0) == 0);
}

TEST_CASE("a click on another row makes its part current once")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND list = editor.list();

    editor.forgetRedraws();
    // Clicking row 2's label moves the focus and makes part 2 current, with one view redraw.
    click(list, labelOf(list, 2));
    CHECK(editor.focusedRow() == 2);
    CHECK(editor.model().getCurrentParts() == 2);
    CHECK(editor.redrawn());

    // Clicking the focused row again, or dropping its selection, tells nobody.
    editor.model().setCurrentParts(0, 0);
    editor.forgetRedraws();
    click(list, labelOf(list, 2));
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    // With the mask set to LVIS_SELECTED and the state 0, this clears row 2's selection.
    SendMessageA(list, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    CHECK(editor.model().getCurrentParts() == 0);
    CHECK_FALSE(editor.redrawn());
}

TEST_CASE("a label edit renames its part and Esc keeps the name")
{
    Editor& editor = Editor::get();
    editor.open();
    HWND list = editor.list();
    const std::string original = editor.model().getParts(1).getName();

    // Escape cancels the edit, so neither the row nor the model takes the new text.
    editLabel(list, 1, "翼", VK_ESCAPE);
    CHECK(editor.rowText(1) == original);
    CHECK(editor.model().getParts(1).getName() == original);

    editLabel(list, 1, "翼", VK_RETURN);
    CHECK(editor.rowText(1) == "翼");
    CHECK(editor.model().getParts(1).getName() == "翼");

    // A 300-character label reaches the model as its first 255 characters.
    editLabel(list, 1, std::string(300, 'a'), VK_RETURN);
    CHECK(editor.model().getParts(1).getName() == std::string(255, 'a'));
    // Renaming part 1 must not change part 0.
    CHECK(editor.model().getParts(0).getName() != editor.model().getParts(1).getName());
}

TEST_CASE("command 302 reaches the main window as a posted message")
{
    Editor& editor = Editor::get();
    panels::frameCommands().clear();
    SendMessageA(editor.partsList().getHandle(), WM_COMMAND, IDM_SWAP_PANELS, 0);
    // The frame has nothing yet, so the panel posted the command instead of sending it, and it
    // arrives only with the pump.
    CHECK(panels::frameCommands().empty());
    pump();
    CHECK(panels::frameCommands() == std::vector<int>{IDM_SWAP_PANELS});
    // onCommand does not handle this command itself and returns 0.
    CHECK(editor.partsList().onCommand(editor.frame(), IDM_SWAP_PANELS) == 0);
}

TEST_CASE("after a resize the list lies under the toolbar with one full-width column")
{
    Editor& editor = Editor::get();
    HWND panel = editor.partsList().getHandle();
    // The original 200 by 400 rectangle is restored at the end, so later cases see the usual
    // layout.
    editor.partsList().setRect({0, 0, 180, 300});

    RECT toolBar;
    GetWindowRect(GetDlgItem(panel, 104), &toolBar);
    RECT list;
    GetWindowRect(editor.list(), &list);
    // Passing 2 converts both corners of the RECT from screen coordinates to the panel's client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, panel, reinterpret_cast<POINT*>(&list), 2);
    CHECK(list.left == 0);
    // The list starts exactly at the toolbar's height, directly below it.
    CHECK(list.top == toolBar.bottom - toolBar.top);
    CHECK(list.right == 180);
    CHECK(list.bottom == 300);
    // The single column spans the full 180-pixel width of the list.
    CHECK(SendMessageA(editor.list(), LVM_GETCOLUMNWIDTH, 0, 0) == 180);

    char header[64] = "";
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT;
    column.pszText = header;
    column.cchTextMax = sizeof header;
    SendMessageA(editor.list(), LVM_GETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    CHECK(std::string(header) == "パーツ名");
    editor.partsList().setRect({0, 0, 200, 400});
}

TEST_CASE("invalidate asks the list to repaint")
{
    Editor& editor = Editor::get();
    pump();
    RECT update;
    // After the pump the list has no update region, so the check below can only pass because of
    // invalidate.
    REQUIRE(GetUpdateRect(editor.list(), &update, FALSE) == FALSE);
    editor.partsList().getListView().invalidate();
    CHECK(GetUpdateRect(editor.list(), &update, FALSE) != FALSE);
}
