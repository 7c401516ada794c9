// What the host tells of its documents and their windows: the window record that
// FX_GetCurrentWindowInfo fills, the size of a document's path, the host's menu items.
#pragma once
#include "abi/layout.h"

#pragma pack(push, 1)
struct EXWINDOWINFO {
    uint8_t hostArea[260];    // the host's own fields; callers clear them before the call
    uint32_t documentWindow;  // handle of the document window
    uint32_t reserved264;
    int16_t pageView;  // nonzero when the window shows page view
    int16_t zoom;      // percent
    int16_t page;      // number of the page shown (meaningful in page view)
    uint16_t reserved274;
};
#pragma pack(pop)

// The first bytes of the record, which callers clear before asking the host.
constexpr int FX_WINDOWINFO_CLEARED = 260;

FX_SIZE(EXWINDOWINFO, 276);
FX_LAYOUT(EXWINDOWINFO, documentWindow, 260);
FX_LAYOUT(EXWINDOWINFO, pageView, 268);
FX_LAYOUT(EXWINDOWINFO, zoom, 270);
FX_LAYOUT(EXWINDOWINFO, page, 272);

// The size of the buffer FX_GetDocumentPath writes a path into, its zero byte included.
constexpr int FX_DOCUMENT_PATH_SIZE = 260;

// The host's menu item that FCUI::MenuCommand(MENUCMD_HOSTITEM_12106) executes.
constexpr int32_t FX_MENU_ITEM_12106 = 12106;
