/*
 * Drives a report-style list-view control whose rows stand for parts, all through window messages.
 * insertItem appends a row carrying the part's index as item data and remembers that row in
 * rowOfData_, which findItemByParam tries before scanning every row. Checks go through
 * setCheckState, which raises settingCheck_ around the message, and setItemCheck then hands the
 * new state to the Modering controller. setRedraw gates repainting and also decides whether
 * countChange counts a change.
 */
#include "modeller/app/ListView.h"

#include <commctrl.h>

#include "modeller/app/Modering.h"

namespace tbm {

namespace {

constexpr int kColumnWidth = 100;

// The state image index of a check box: 1 unchecked, 2 checked.
UINT checkState(int checked)
{
    return INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
}

}

int ListView::create(HWND parent, int id)
{
    parent_ = parent;
    id_ = id;
    auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
    window_ = CreateWindowExA(0, WC_LISTVIEWA, nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS
                                  | LVS_EDITLABELS,
                              rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!window_)
        return 0;
    // The current extended styles are read and the check-box style ORed in, so styles already set
    // are kept.
    const LRESULT style = SendMessageA(window_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
    SendMessageA(window_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_CHECKBOXES);
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = kColumnWidth;
    column.pszText = const_cast<char*>("パーツ名");
    SendMessageA(window_, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    return 1;
}

void ListView::setRect(const RECT& rect)
{
    rect_ = rect;
    const int width = rect.right - rect.left;
    // Column 0 is given the list's full width so it fills the control.
    SetWindowPos(window_, HWND_TOP, rect.left, rect.top, width, rect.bottom - rect.top, 0);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH;
    column.cx = width;
    SendMessageA(window_, LVM_SETCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
}

void ListView::deleteAllItems()
{
    SendMessageA(window_, LVM_DELETEALLITEMS, 0, 0);
    rowOfData_.clear();
}

int ListView::insertItem(const std::string& text, int data)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    // Inserting at the current count places the row last.
    item.iItem = static_cast<int>(SendMessageA(window_, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char*>(text.c_str());
    item.lParam = data;
    countChange();
    const int row = static_cast<int>(SendMessageA(window_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    // emplace keeps an existing entry, so for repeated data the map holds the first row inserted
    // with it.
    if (row != -1)
        rowOfData_.emplace(data, row);
    return row;
}

void ListView::selectItem(int row)
{
    LVITEMA item = {};
    item.mask = LVIF_STATE;
    item.iItem = row;
    item.state = LVIS_FOCUSED | LVIS_SELECTED;
    item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(window_, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

int ListView::getSelectedIndex() const
{
    return static_cast<int>(SendMessageA(window_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int ListView::getItemParam(int row) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(window_, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return 0;
    return static_cast<int>(item.lParam);
}

int ListView::findItemByParam(int data) const
{
    // The row insertItem gave the data, read once to be sure; else every row.
    const auto known = rowOfData_.find(data);
    // The stored row's item data is read again before it is trusted, and each read adds to
    // rowsRead_. If data 7 was stored at row 3 but row 3 now holds 9, the scan from row 0 runs.
    if (known != rowOfData_.end() && readItemParam(known->second) == data)
        return known->second;
    const int count = static_cast<int>(SendMessageA(window_, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row)
        if (readItemParam(row) == data)
            return row;
    return -1;
}

int ListView::readItemParam(int row) const
{
    ++rowsRead_;
    return getItemParam(row);
}

void ListView::countChange()
{
    // Only changes made while redraw is on are counted, so the checks in setAllItemsCheck's loop
    // are not.
    if (redraw_)
        ++rowsChangedWhileRedrawing_;
}

void ListView::setCheckState(int row, int checked)
{
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = checkState(checked);
    countChange();
    settingCheck_ = true;
    // Notifications the control sends while handling this message see isSettingCheck true.
    SendMessageA(window_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    settingCheck_ = false;
}

void ListView::setItemCheck(int row, int checked)
{
    setCheckState(row, checked);
    // The row's item data is taken as the part index; a missing row reads as 0.
    Modering::getInstance()->setPartsVisible(getItemParam(row), checked);
}

void ListView::setAllItemsCheck(int checked)
{
    const int count = static_cast<int>(SendMessageA(window_, LVM_GETITEMCOUNT, 0, 0));
    // Repainting stays off for the whole loop, and setRedraw(true) repaints the list once at the
    // end.
    setRedraw(false);
    for (int row = 0; row < count; ++row)
        setItemCheck(row, checked);
    setRedraw(true);
}

void ListView::invalidate()
{
    InvalidateRect(window_, nullptr, TRUE);
}

void ListView::setRedraw(bool redraw)
{
    redraw_ = redraw;
    SendMessageA(window_, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
    if (redraw)
        invalidate();
}

}
