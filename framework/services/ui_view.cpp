// The host's menu, redraw, document window and scrolling.
#include <cstring>

#include "abi/document_records.h"
#include "framework/score/staff.h"
#include "framework/services/ui.h"
#include "hostcall/fx_services.h"

namespace {

constexpr uint32_t kV = FX_FRAMEWORK_VERSION;
// The staff numbers MoveToMeasure tries when it is given staff 0.
constexpr int kLastStaffTried = 101;

// Asks the host for its current window; false when it does not answer.
bool WindowInfo(EXWINDOWINFO* info) {
    std::memset(info, 0, sizeof *info);  // the host's area and the fields read behind it
    return FX_GetCurrentWindowInfo(info, kV) != 0;
}

}  // namespace

bool FCUI::MenuCommand(MENU_COMMANDS command) {
    if (command != MENUCMD_HOSTITEM_12106) return false;
    return FX_ExecuteMenuItem(FX_MENU_ITEM_12106, kV) != 0;
}

void FCUI::RedrawDocument() {
    uint32_t value = 0;
    EREGION selection{}, whole{};
    // A host that gives no regions has nothing to redraw: an empty region would mean nothing.
    if (!FX_GetCurERegions(&value, &selection, &whole, kV)) return;
    FX_RedrawMusic(&whole, kV);
}

bool FCUI::IsPageView() {
    EXWINDOWINFO info;
    return WindowInfo(&info) && info.pageView != 0;
}

int FCUI::GetCurrentPage() {
    EXWINDOWINFO info;
    if (!WindowInfo(&info) || info.pageView == 0) return 0;
    return info.page;
}

int FCUI::GetZoomLevel() {
    EXWINDOWINFO info;
    return WindowInfo(&info) ? info.zoom : 100;
}

uint32_t FCUI::GetDocumentWindow() {
    EXWINDOWINFO info;
    return WindowInfo(&info) ? info.documentWindow : 0;
}

void FCUI::MoveToMeasure(int measure, int staff) {
    if (staff == 0) {
        for (int number = 1; number <= kLastStaffTried && staff == 0; ++number) {
            FCStaff record;
            if (record.Load(static_cast<unsigned short>(number))) staff = number;
        }
        if (staff == 0) return;
    }
    FX_ScrollTo(int16_t(measure), int16_t(staff), kV);
}
