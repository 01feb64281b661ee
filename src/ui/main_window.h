// The program's one window: two buttons and the link label, built from a const definition.
#pragma once

#include <windows.h>

extern const char* const MainWindowClassName;
extern const char* const MainWindowTitle;     // the caption
extern const char* const InstallCaption;      // the buttons' captions
extern const char* const UninstallCaption;

constexpr int MainWindowWidth = 213;
constexpr int MainWindowHeight = 146;
constexpr DWORD MainWindowStyle = WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;  // 0x02C80000
constexpr DWORD ButtonStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | BS_MULTILINE | BS_CENTER |
                              BS_VCENTER;                                  // 0x44012F00
constexpr DWORD LinkLabelStyle = WS_CHILD | WS_CLIPSIBLINGS;

struct ControlDefinition {
    const char* form_name;
    const char* class_name;
    const char* text;
    int left, top, width, height;
    DWORD style;
    int tab_order;  // -1: never takes the focus
    void (*on_click)();
};

extern const ControlDefinition MainWindowControls[];
extern const int MainWindowControlCount;

// Builds the window and its controls, raises the created event (created_handler), then shows
// the window. False when the window cannot be built.
bool CreateMainWindow(HINSTANCE instance, void (*created_handler)());

// Keyboard handling of the window before a control sees the key: Tab and Shift+Tab move the
// focus, Esc closes, Enter does nothing. True when the message was handled here.
bool HandleWindowKey(const MSG& message);

// One press of the window at a time: a click of one of its buttons, or a press of its label.
// A button's action and the label's open each hold one for as long as they run; either may wait
// with the window's messages flowing, and a press that comes meanwhile is not taken and does
// nothing.
class WindowPress {
public:
    WindowPress();
    ~WindowPress();
    WindowPress(const WindowPress&) = delete;
    WindowPress& operator=(const WindowPress&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};
