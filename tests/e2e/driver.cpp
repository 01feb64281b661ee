// Drives Quorvane.exe as a person would, under Wine: starts it, finds its window, reads what is
// on the screen, clicks, answers message boxes, and reads the registry afterwards.
//
//   driver window <exe>             the window, its controls, focus, Tab, Esc, the close box
//   driver install <exe> <jdk>      click 安装, check the box and the registry
//   driver install-by-space ...     the same, pressing Space on the focused 安装
//   driver uninstall <exe>          click 卸载, check the box and the registry
//   driver snapshot <file>          save the Environment key's values
//   driver compare <file>           the Environment key holds exactly the saved values
//   driver link <exe> <record>      the link label's colours, and the program it starts
//
// Each check prints "ok: ..." or "FAIL: ..."; the exit code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "registry/store.h"
#include "support/win32_helpers.h"
#include "ui/link_label.h"
#include "ui/main_window.h"

namespace {

int g_failures = 0;
int g_passes = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    (ok ? g_passes : g_failures)++;
}

std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

// ---- The program under test.

struct Program {
    ScopedProcess process;
    HWND window = nullptr;
};

struct FindContext {
    DWORD pid;
    const char* class_name;
    HWND found;
};

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM lparam) {
    auto* context = reinterpret_cast<FindContext*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char class_name[64] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    if (pid == context->pid && std::strcmp(class_name, context->class_name) == 0 &&
        IsWindowVisible(window)) {
        context->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND WaitForWindow(DWORD pid, const char* class_name, DWORD milliseconds = 10000) {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        FindContext context = {pid, class_name, nullptr};
        EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&context));
        if (context.found) return context.found;
        Sleep(50);
    }
    return nullptr;
}

bool Start(const std::string& exe, Program* program) {
    std::string directory = exe.substr(0, exe.find_last_of('\\'));
    if (directory.size() == 2) directory += '\\';  // a drive root
    // A current directory must leave room for a file name within MAX_PATH (seen: one of 259
    // characters is refused); the program does not use its current directory anyway.
    if (directory.size() > MAX_PATH - 14) directory = "C:\\";
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        directory.c_str(), &startup, &program->process)) {
        Check(false, "start " + exe + " (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    WaitForInputIdle(program->process.hProcess, 10000);
    program->window = WaitForWindow(program->process.dwProcessId, MainWindowClassName);
    Check(program->window != nullptr, "the window of " + exe + " appears");
    return program->window != nullptr;
}

// Waits for the process to end and gives its exit code; -2 when it does not end.
long WaitForEnd(Program* program) {
    if (WaitForSingleObject(program->process.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(program->process.hProcess, 99);
        program->process.Close();
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(program->process.hProcess, &code);
    program->process.Close();
    return static_cast<long>(code);
}

HWND Control(const Program& program, const char* text) {
    return FindWindowExA(program.window, nullptr, "Button", text);
}

HWND LinkLabel(const Program& program) {
    return FindWindowExA(program.window, nullptr, LinkLabelClassName, nullptr);
}

HWND FocusOf(const Program& program) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(program.process.dwThreadId, &info);
    return info.hwndFocus;
}

bool WaitFor(bool (*condition)(const Program&), const Program& program, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 20) {
        if (condition(program)) return true;
        Sleep(20);
    }
    return condition(program);
}

void PressKey(HWND target, WPARAM key) {
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// ---- Message boxes.

struct Box {
    std::string title;
    std::string text;
    bool icon_shown;
    bool owner_disabled;
};

// Reads the next message box of the program and presses its OK button.
bool AnswerBox(const Program& program, Box* box) {
    HWND dialog = WaitForWindow(program.process.dwProcessId, "#32770");
    if (!dialog) return false;
    Sleep(100);
    box->title = WindowText(dialog);
    char text[512] = "";
    GetDlgItemTextA(dialog, 0xFFFF, text, sizeof text);
    box->text = text;
    box->icon_shown = false;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
            SendMessageA(child, STM_GETICON, 0, 0))
            box->icon_shown = true;
    box->owner_disabled = !IsWindowEnabled(program.window);
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(20);
    return !IsWindow(dialog);
}

void ExpectBox(const Program& program, const char* text, const char* title, bool icon,
               const std::string& when) {
    Box box;
    bool answered = AnswerBox(program, &box);
    Check(answered, when + ": a message box appears and closes on OK");
    if (!answered) return;
    Check(box.text == text, when + ": box text \"" + box.text + "\"");
    Check(box.title == title, when + ": box title \"" + box.title + "\"");
    Check(box.icon_shown == icon, when + (icon ? ": error icon shown" : ": no icon"));
    Check(box.owner_disabled, when + ": the window takes no input while the box is open");
}

// ---- The registry.

struct Value {
    bool present = false;
    DWORD type = 0;
    std::string data;  // as stored, converted to the ANSI code page
};

std::vector<std::pair<std::string, Value>> EnvironmentValues() {
    std::vector<std::pair<std::string, Value>> values;
    ScopedKey key = OpenKey(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, KEY_READ);
    if (!key) return values;
    for (RawValue& v : ListValues(key.get()))
        values.push_back({v.name, Value{true, v.type, v.data}});
    return values;
}

Value EnvironmentValue(const char* name) {
    for (auto& [stored_name, value] : EnvironmentValues())
        if (lstrcmpiA(stored_name.c_str(), name) == 0) return value;
    return Value{};
}

std::string WithZero(const std::string& text) { return text + '\0'; }
std::string Printable(const std::string& data) {
    std::string out;
    for (char c : data) out += c ? c : '|';
    return out;
}

// ---- The scenarios.

void CheckWindow(const std::string& exe) {
    Program program;
    if (!Start(exe, &program)) return;
    HWND window = program.window;

    Check(WindowText(window) == MainWindowTitle, "title \"" + WindowText(window) + "\"");
    RECT outer;
    GetWindowRect(window, &outer);
    int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    Check(outer.right - outer.left == 213 && outer.bottom - outer.top == 146,
          "outer size " + std::to_string(outer.right - outer.left) + " x " +
              std::to_string(outer.bottom - outer.top));
    Check(outer.left == (screen_width - 213) / 2 && outer.top == (screen_height - 146) / 2,
          "centred at " + std::to_string(outer.left) + ", " + std::to_string(outer.top) +
              " on a " + std::to_string(screen_width) + " x " + std::to_string(screen_height) +
              " screen");
    LONG style = GetWindowLongA(window, GWL_STYLE);
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    Check(static_cast<DWORD>(style & ~WS_CLIPSIBLINGS) == (0x02C80000u | WS_VISIBLE),
          "window style " + Hex(style));
    LONG ex_style = GetWindowLongA(window, GWL_EXSTYLE);
    // The system adds WS_EX_WINDOWEDGE to every captioned window; nothing else may be set.
    Check((ex_style & ~WS_EX_WINDOWEDGE) == 0, "extended style " + Hex(ex_style));
    Check(!(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)),
          "no minimize box, no maximize box, no sizing frame");
    Check(GetParent(window) == nullptr && GetWindow(window, GW_OWNER) == nullptr,
          "a top-level window without owner");
    Check(GetMenu(window) == nullptr, "no menu bar");
    // Wine answers WM_GETICON and WM_GETFONT from another process with 0 (seen), so the icons
    // and fonts are checked by the window test in the program's own process.

    for (int i = 0; i < MainWindowControlCount; ++i) {
        const ControlDefinition& c = MainWindowControls[i];
        HWND control = FindWindowExA(window, nullptr, c.class_name, c.text[0] ? c.text : nullptr);
        std::string name = c.form_name;
        Check(control != nullptr, name + ": exists, class " + c.class_name);
        if (!control) continue;
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        Check(r.left == c.left && r.top == c.top && r.right - r.left == c.width &&
                  r.bottom - r.top == c.height,
              name + ": at " + std::to_string(r.left) + "," + std::to_string(r.top) + " size " +
                  std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        DWORD expected = (c.class_name == LinkLabelClassName ? 0x44000000u : 0x44012F00u) |
                         WS_VISIBLE;
        Check(static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE)) == expected,
              name + ": style " + Hex(GetWindowLongA(control, GWL_STYLE)));
        Check(GetWindowLongA(control, GWL_EXSTYLE) == 0, name + ": extended style 0");
        Check(WindowText(control) == c.text, name + ": text \"" + WindowText(control) + "\"");
    }

    HWND install = Control(program, "安装"), uninstall = Control(program, "卸载");
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "安装"); }, program),
          "first focus on 安装");
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "卸载"); }, program),
          "Tab moves the focus to 卸载");
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "安装"); }, program),
          "Tab moves it back to 安装, never to the label");
    PressKey(FocusOf(program), VK_RETURN);
    Sleep(300);
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 300) && install && uninstall,
          "Enter on a button does nothing");

    // A second copy runs beside the first, with a window of its own. While it is active the
    // first is not; when the first is active again, the focus is back where it was.
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "卸载"); }, program),
          "the focus on 卸载 before the first copy is deactivated");
    Program second;
    if (Start(exe, &second)) {
        Check(second.window != window && IsWindow(window), "a second copy runs beside the first");
        PostMessageA(second.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        Check(WaitForEnd(&second) == 0, "the close box ends the second copy with exit code 0");
    }
    Check(IsWindow(window), "the first copy still runs");
    SetForegroundWindow(window);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "卸载"); }, program),
          "reactivated, the focus is back on 卸载");

    PressKey(FocusOf(program), VK_ESCAPE);
    Check(WaitForEnd(&program) == 0, "Esc on a button ends the program with exit code 0");
}

void Click(const Program& program, const char* button) {
    PostMessageA(Control(program, button), BM_CLICK, 0, 0);
}

void CheckInstall(const std::string& exe, const std::string& jdk, bool by_space) {
    Value path_before = EnvironmentValue(PathValueName);
    Program program;
    if (!Start(exe, &program)) return;
    if (by_space) {
        // Space on the focused button clicks it; the focus starts on 安装.
        WaitFor([](const Program& p) { return FocusOf(p) == Control(p, "安装"); }, program);
        PressKey(Control(program, "安装"), VK_SPACE);
    } else {
        Click(program, "安装");
    }
    ExpectBox(program, InstallSuccessText, SuccessTitle, false, "install");
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500), "install: no other box");

    Value java_home = EnvironmentValue(JavaHomeValueName);
    Check(java_home.type == REG_SZ && java_home.data == WithZero(jdk),
          "JAVA_HOME is \"" + Printable(java_home.data) + "\", type " +
              std::to_string(java_home.type));
    Value class_path = EnvironmentValue(ClassPathValueName);
    Check(class_path.type == REG_EXPAND_SZ && class_path.data == WithZero(JdkClassPath),
          "CLASSPATH is \"" + Printable(class_path.data) + "\", type " +
              std::to_string(class_path.type));
    Value path = EnvironmentValue(PathValueName);
    std::string old_text = path_before.data.substr(0, path_before.data.find('\0'));
    Check(path.type == REG_EXPAND_SZ && path.data == WithZero(old_text + JdkBinPathFragment),
          "Path is the old Path and the fragment, type " + std::to_string(path.type));

    PostMessageA(program.window, WM_CLOSE, 0, 0);
    Check(WaitForEnd(&program) == 0, "install: closing ends the program with exit code 0");
}

void CheckUninstall(const std::string& exe) {
    Program program;
    if (!Start(exe, &program)) return;
    Click(program, "卸载");
    ExpectBox(program, UninstallSuccessText, SuccessTitle, false, "uninstall");
    Check(!EnvironmentValue(JavaHomeValueName).present, "JAVA_HOME is gone");
    Check(!EnvironmentValue(ClassPathValueName).present, "CLASSPATH is gone");
    Value path = EnvironmentValue(PathValueName);
    Check(path.data.find(JdkBinPathFragment) == std::string::npos && path.type == REG_EXPAND_SZ,
          "Path holds no fragment, type " + std::to_string(path.type));

    // Again, with nothing installed: a delete-failure box for each value, then success.
    Click(program, "卸载");
    ExpectBox(program, DeleteFailureText, DeleteFailureTitle, true, "uninstall again, JAVA_HOME");
    ExpectBox(program, DeleteFailureText, DeleteFailureTitle, true, "uninstall again, CLASSPATH");
    ExpectBox(program, UninstallSuccessText, SuccessTitle, false, "uninstall again");

    PostMessageA(program.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitForEnd(&program) == 0, "uninstall: the close box ends the program with exit code 0");
}

void Snapshot(const char* file) {
    FILE* out = std::fopen(file, "wb");
    if (!out) {
        Check(false, std::string("open ") + file + " to save the Environment key");
        return;
    }
    for (auto& [name, value] : EnvironmentValues()) {
        std::fprintf(out, "%s\n%lu\n%zu\n", name.c_str(), value.type, value.data.size());
        std::fwrite(value.data.data(), 1, value.data.size(), out);
        std::fputc('\n', out);
    }
    Check(std::fclose(out) == 0, "saved the Environment key");
}

void Compare(const char* file) {
    FILE* in = std::fopen(file, "rb");
    std::vector<std::pair<std::string, Value>> saved;
    char name[40000];
    unsigned long type;
    std::size_t size;
    while (in && std::fgets(name, sizeof name, in) && std::fscanf(in, "%lu\n%zu\n", &type, &size) == 2) {
        name[std::strcspn(name, "\n")] = '\0';
        Value v;
        v.present = true;
        v.type = type;
        v.data.resize(size);
        if (size) std::fread(&v.data[0], 1, size, in);
        std::fgetc(in);
        saved.push_back({name, v});
    }
    if (in) std::fclose(in);
    auto now = EnvironmentValues();
    Check(now.size() == saved.size() && !saved.empty(),
          "the key holds " + std::to_string(now.size()) + " values, as before (" +
              std::to_string(saved.size()) + ")");
    for (std::size_t i = 0; i < saved.size() && i < now.size(); ++i)
        Check(now[i].first == saved[i].first && now[i].second.type == saved[i].second.type &&
                  now[i].second.data == saved[i].second.data,
              "value " + saved[i].first + " is byte for byte what it was");
}

// ---- The link label.

void ExpectLinkColour(HWND label, COLORREF expected, const char* state) {
    const COLORREF all[] = {LinkNormalColor, LinkHoverColor, LinkVisitedColor};
    bool ok = false;
    std::string counts;
    for (int attempt = 0; attempt < 25 && !ok; ++attempt) {
        Sleep(100);
        counts.clear();
        ok = true;
        for (COLORREF colour : all) {
            int n = PixelsOfColour(label, colour);
            counts += " " + Hex(colour) + ":" + std::to_string(n);
            ok = ok && (colour == expected ? n > 10 : n == 0);
        }
    }
    Check(ok, std::string("link label drawn in the ") + state + " colour" + counts);
}

void CheckLink(const std::string& exe, const char* record) {
    DeleteFileA(record);
    Program program;
    if (!Start(exe, &program)) return;
    HWND label = LinkLabel(program);
    Check(label != nullptr, "the link label exists");
    if (!label) return;
    RECT r;
    GetWindowRect(label, &r);
    POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};

    SetCursorPos(5, 5);
    ExpectLinkColour(label, LinkNormalColor, "normal");
    SetCursorPos(centre.x, centre.y);
    ExpectLinkColour(label, LinkHoverColor, "hover");

    // A double click: the first press opens, the second opens nothing.
    INPUT clicks[4] = {};
    DWORD flags[4] = {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, MOUSEEVENTF_LEFTDOWN,
                      MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 4; ++i) {
        clicks[i].type = INPUT_MOUSE;
        clicks[i].mi.dwFlags = flags[i];
    }
    SendInput(4, clicks, sizeof(INPUT));
    std::string recorded;
    for (int i = 0; i < 100 && recorded.empty(); ++i) {
        Sleep(100);
        FILE* in = std::fopen(record, "rb");
        if (!in) continue;
        char text[1024] = "";
        std::size_t n = std::fread(text, 1, sizeof text - 1, in);
        std::fclose(in);
        recorded.assign(text, n);
    }
    Sleep(1000);
    int starts = 0;
    for (std::size_t at = 0; (at = recorded.find("ARGS:", at)) != std::string::npos; ++at) ++starts;
    Check(starts == 1, "a double click starts the registered browser once (" +
                           std::to_string(starts) + ")");
    Check(recorded.find(std::string(" ") + LinkWebAddress + "\r\n") != std::string::npos,
          "the browser gets the address as the last part of its command line: " + recorded);
    ExpectLinkColour(label, LinkHoverColor, "hover (after opening)");
    SetCursorPos(5, 5);
    ExpectLinkColour(label, LinkVisitedColor, "visited");

    PostMessageA(program.window, WM_CLOSE, 0, 0);
    Check(WaitForEnd(&program) == 0, "link: closing ends the program with exit code 0");
}

}  // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "window" && argc == 3) CheckWindow(argv[2]);
    else if (command == "install" && argc == 4) CheckInstall(argv[2], argv[3], false);
    else if (command == "install-by-space" && argc == 4) CheckInstall(argv[2], argv[3], true);
    else if (command == "uninstall" && argc == 3) CheckUninstall(argv[2]);
    else if (command == "snapshot" && argc == 3) Snapshot(argv[2]);
    else if (command == "compare" && argc == 3) Compare(argv[2]);
    else if (command == "link" && argc == 4) CheckLink(argv[2], argv[3]);
    else {
        std::printf("usage: driver window|install|uninstall|snapshot|compare|link ...\n");
        return 100;
    }
    return g_failures;
}
