// Drives Quorvane.exe as a person would, under Wine: starts it, finds its window, reads what is
// on the screen, clicks, answers message boxes, and reads the registry afterwards.
//
//   driver window <exe>             the window, its controls, focus, Tab, Esc, the close box
//   driver install <exe> <jdk>      click 安装, check the box and the registry
//   driver install-by-space ...     the same, pressing Space on the focused 安装
//   driver uninstall <exe>          click 卸载, check the box and the registry
//   driver snapshot <file>          save the Environment key's values
//   driver compare <file>           the Environment key holds exactly the saved values
//   driver restore <file>           puts the saved values back byte for byte, deleting the others
//   driver elevated                 fails unless it runs elevated
//   driver logon-installed <jdk>, logon-uninstalled <jdk>
//                                   a process with a new logon's environment (the registry's)
//                                   sees the JDK, or no longer does
//   driver windows-only <exe> <jdk> what only Windows shows (elevation, the merged classes, the
//                                   private namespace, an unelevated squatter on the lock's old
//                                   name, a long Path, a \\?\ start); under Wine
//                                   each says "skipped: needs Windows (why)"
//   driver link <exe> <record>      the link label's colours, and the program it starts
//   driver link-start <exe> <record> <parent>
//                                   one press starts the browser, by the parent named; with
//                                   the parent "none", nothing is started
//   driver link-no-shell <exe> <record> <sync folder>
//                                   a press while the desktop's shell is gone or hangs (the
//                                   script kills or stops it between the steps it is told of)
//
//   driver install-refused <exe>    click 安装 from a folder the code page cannot name: no JAVA_HOME
//   driver install-breaks-path <exe>
//                                   click 安装 from a folder with a ';' or not a full path: no
//                                   JAVA_HOME
//   driver roundtrip <exe> <path> kept|refused
//                                   Path set to <path>, 安装 then 卸载: given back, or refused
//   driver lookalike <exe>          a value whose name only looks like Path, and no Path
//   driver lookalike-unheld <exe>   the same with "Ｐath" and data the code page cannot hold
//   driver odd-path <exe>           a Path of an odd byte count is refused, left as it was
//   driver closed-key <exe>         the Environment key closed to writing: no success box
//   driver utf8-copy <exe> <copy> <manifest>
//                                   a copy of the program with another manifest
//
//   driver copies-race <exe A> <jdk A> <exe B> <rounds>
//                                   安装 in A and 卸载 in B pressed together: each end state is
//                                   one the two give in some order
//   driver copies-wait <exe A> <exe B> <jdk B>
//                                   B's 安装 waits while a box of A's 卸载 is open, its window
//                                   answering; closed while it waits, B does nothing
//   driver copies-many <template jdk> <n>
//                                   n copies in n JDK folders made from the template, 安装
//                                   pressed in all at once: each succeeds, one box open at a
//                                   time, Path gains n fragments; 卸载 in one takes them out
//   driver squat-old-name <file> <seconds>
//                                   (started by windows-only, unelevated) holds a mutex of the
//                                   lock's old name, tries the namespace, writes what it saw
//   driver close-during-action <exe>
//                                   taskkill without /F while 卸载's boxes (and the lock box)
//                                   are open: every box is shown and answered, then it ends
//   driver path-writer <exe> <rounds>
//                                   another program rewrites Path during 安装 as fast as it can:
//                                   its last entry is kept, or Path is refused
//
// Texts are compared as the system stores and shows them, in UTF-16 (here held as UTF-8),
// whatever the code page; the program's own texts are GBK constants, converted for the screen.
// Each check prints "ok: ..." or "FAIL: ..." in UTF-8; the exit code is the number of failures.
#include <windows.h>

#include <sddl.h>
#include <shellapi.h>
#include <userenv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "platform/win32_platform.h"
#include "registry/store.h"
#include "support/action_lock.h"
#include "support/win32_helpers.h"
#include "ui/desktop_shell.h"
#include "ui/link_label.h"
#include "ui/main_window.h"

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return L"";
    int characters = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
    std::wstring out(characters, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                        characters);
    return out;
}

std::string Shown(const char* gbk) { return Utf8FromGbk(gbk); }

// Two UTF-8 texts alike but for letter case, as the file system compares names.
bool SameText(const std::string& a, const std::string& b) {
    return CompareStringOrdinal(Wide(a).c_str(), -1, Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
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
    std::wstring command = L"\"" + Wide(exe) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(Wide(exe).c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        Wide(directory).c_str(), &startup, &program->process)) {
        Check(false, "start " + exe + " (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    WaitForInputIdle(program->process.hProcess, 10000);
    program->window = WaitForWindow(program->process.dwProcessId, MainWindowClassName);
    Check(program->window != nullptr, "the window of " + exe + " appears");
    return program->window != nullptr;
}

// Waits for the process to end and gives its exit code, or -2 when it has not ended within 30 s
// (it is then ended): under the load of every round at once, a process can take seconds to go.
long WaitForEnd(Program* program) {
    if (WaitForSingleObject(program->process.hProcess, 30000) != WAIT_OBJECT_0) {
        TerminateProcess(program->process.hProcess, 99);
        program->process.Close();
        return -2;
    }
    DWORD code = 0;
    GetExitCodeProcess(program->process.hProcess, &code);
    program->process.Close();
    return static_cast<long>(code);
}

// Closes the window as a program would (WM_CLOSE); it must end with exit code 0.
void Close(Program* program, const std::string& when) {
    PostMessageA(program->window, WM_CLOSE, 0, 0);
    long code = WaitForEnd(program);
    Check(code == 0, when + ": closing ends the program with exit code 0 (" +
                         (code == -2 ? std::string("not ended within 30 s") :
                                       "exit code " + std::to_string(code)) + ")");
}

// A button by its caption, one of the program's GBK texts.
HWND Control(const Program& program, const char* text) {
    return FindWindowExW(program.window, nullptr, L"Button", WideFromGbk(text).data());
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
    wchar_t text[512] = L"";
    int n = GetWindowTextW(window, text, 512);
    return Narrow(text, static_cast<std::size_t>(n), CP_UTF8);
}

// ---- Message boxes.

// Reads the next message box of the program and presses its OK button. Its style is what the
// screen shows of it: MB_ICONERROR when it shows an icon, MB_TASKMODAL when the program's window
// takes no input while it is open.
bool AnswerBox(const Program& program, RecordedBox* box, DWORD milliseconds = 10000) {
    HWND dialog = WaitForWindow(program.process.dwProcessId, "#32770", milliseconds);
    if (!dialog) return false;
    Sleep(100);
    box->title = WindowText(dialog);
    wchar_t text[512] = L"";
    int n = static_cast<int>(GetDlgItemTextW(dialog, 0xFFFF, text, 512));
    box->text = Narrow(text, static_cast<std::size_t>(n), CP_UTF8);
    box->style = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
            SendMessageA(child, STM_GETICON, 0, 0))
            box->style |= MB_ICONERROR;
    if (!IsWindowEnabled(program.window)) box->style |= MB_TASKMODAL;
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // Under the load of every round at once, a box may take seconds to go.
    for (int i = 0; i < 500 && IsWindow(dialog); ++i) Sleep(20);
    return !IsWindow(dialog);
}

bool ShowsIcon(const RecordedBox& box) { return (box.style & MB_ICONMASK) != 0; }

// The next box is the expected one (its texts the program's GBK constants).
void ExpectBox(const Program& program, const RecordedBox& expected, const std::string& when) {
    RecordedBox box;
    bool answered = AnswerBox(program, &box);
    Check(answered, when + ": a message box appears and closes on OK");
    if (!answered) return;
    Check(box.text == Shown(expected.text.c_str()), when + ": box text \"" + box.text + "\"");
    Check(box.title == Shown(expected.title.c_str()), when + ": box title \"" + box.title + "\"");
    Check(ShowsIcon(box) == ShowsIcon(expected),
          when + (ShowsIcon(expected) ? ": error icon shown" : ": no icon"));
    Check((box.style & MB_TASKMODAL) != 0,
          when + ": the window takes no input while the box is open");
}

// The boxes the program shows, with the parts of their styles the screen shows.
const RecordedBox InstallSuccessBox = {BoxText(Box::InstallSuccess), BoxTitle(Box::InstallSuccess),
                                       MB_TASKMODAL};
const RecordedBox UninstallSuccessBox = {BoxText(Box::UninstallSuccess),
                                         BoxTitle(Box::UninstallSuccess), MB_TASKMODAL};
// A box the user must see with the error icon (the style is what the screen shows of it).
RecordedBox ErrorBox(Box box) { return {BoxText(box), BoxTitle(box), MB_ICONERROR | MB_TASKMODAL}; }

// ---- The registry.

ScopedKey EnvironmentKey(REGSAM access) {
    return OpenKey(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, access);
}

// The Environment key's values as stored, names and texts in UTF-8.
std::vector<RawValue> EnvironmentValues() {
    ScopedKey key = OpenKey(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, KEY_READ);
    return key ? ListValues(key.get(), CP_UTF8) : std::vector<RawValue>();
}

// The value the registry calls name (ASCII, matched without regard to case, as the registry
// does); one with no name when there is none.
RawValue EnvironmentValue(const char* name) {
    for (RawValue& value : EnvironmentValues())
        if (CompareStringOrdinal(Wide(value.name).c_str(), -1, Wide(name).c_str(), -1, TRUE) ==
            CSTR_EQUAL)
            return value;
    return RawValue{};
}

// Whether EnvironmentValue found its value: every name it asks for is a name.
bool Present(const RawValue& value) { return !value.name.empty(); }

// A value's text: its data up to the first zero.
std::string TextOfValue(const RawValue& v) { return v.data.substr(0, v.data.find('\0')); }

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
        HWND control = FindWindowExW(window, nullptr, WideFromGbk(c.class_name).data(),
                                     c.text[0] ? WideFromGbk(c.text).data() : nullptr);
        std::string name = Shown(c.form_name);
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
        Check(WindowText(control) == Shown(c.text),
              Shown(c.form_name) + ": text \"" + WindowText(control) + "\"");
    }

    HWND install = Control(program, InstallCaption), uninstall = Control(program, UninstallCaption);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, InstallCaption); }, program),
          "first focus on 安装");
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, UninstallCaption); }, program),
          "Tab moves the focus to 卸载");
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, InstallCaption); }, program),
          "Tab moves it back to 安装, never to the label");
    PressKey(FocusOf(program), VK_RETURN);
    Sleep(300);
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 300) && install && uninstall,
          "Enter on a button does nothing");

    // A second copy runs beside the first, with a window of its own. While it is active the
    // first is not; when the first is active again, the focus is back where it was.
    PressKey(FocusOf(program), VK_TAB);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, UninstallCaption); }, program),
          "the focus on 卸载 before the first copy is deactivated");
    Program second;
    if (Start(exe, &second)) {
        Check(second.window != window && IsWindow(window), "a second copy runs beside the first");
        PostMessageA(second.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        Check(WaitForEnd(&second) == 0, "the close box ends the second copy with exit code 0");
    }
    Check(IsWindow(window), "the first copy still runs");
    SetForegroundWindow(window);
    Check(WaitFor([](const Program& p) { return FocusOf(p) == Control(p, UninstallCaption); }, program),
          "reactivated, the focus is back on 卸载");

    PressKey(FocusOf(program), VK_ESCAPE);
    Check(WaitForEnd(&program) == 0, "Esc on a button ends the program with exit code 0");
}

void Click(const Program& program, const char* button) {
    PostMessageA(Control(program, button), BM_CLICK, 0, 0);
}

void CheckInstall(const std::string& exe, const std::string& jdk, bool by_space) {
    RawValue path_before = EnvironmentValue(PathValueName);
    Program program;
    if (!Start(exe, &program)) return;
    if (by_space) {
        // Space on the focused button clicks it; the focus starts on 安装.
        WaitFor([](const Program& p) { return FocusOf(p) == Control(p, InstallCaption); }, program);
        PressKey(Control(program, InstallCaption), VK_SPACE);
    } else {
        Click(program, InstallCaption);
    }
    ExpectBox(program, InstallSuccessBox, "install");
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500), "install: no other box");

    RawValue java_home = EnvironmentValue(JavaHomeValueName);
    Check(java_home.type == REG_SZ && java_home.data == WithZero(jdk),
          "JAVA_HOME is \"" + Printable(java_home.data) + "\", type " +
              std::to_string(java_home.type));
    RawValue class_path = EnvironmentValue(ClassPathValueName);
    Check(class_path.type == REG_EXPAND_SZ && class_path.data == WithZero(JdkClassPath),
          "CLASSPATH is \"" + Printable(class_path.data) + "\", type " +
              std::to_string(class_path.type));
    RawValue path = EnvironmentValue(PathValueName);
    std::string old_text = TextOfValue(path_before);
    Check(path.type == REG_EXPAND_SZ && path.data == WithZero(old_text + JdkBinPathFragment),
          "Path is the old Path and the fragment, type " + std::to_string(path.type));

    Close(&program, "install");
}

void CheckUninstall(const std::string& exe) {
    Program program;
    if (!Start(exe, &program)) return;
    Click(program, UninstallCaption);
    ExpectBox(program, UninstallSuccessBox, "uninstall");
    Check(!Present(EnvironmentValue(JavaHomeValueName)), "JAVA_HOME is gone");
    Check(!Present(EnvironmentValue(ClassPathValueName)), "CLASSPATH is gone");
    RawValue path = EnvironmentValue(PathValueName);
    Check(path.data.find(JdkBinPathFragment) == std::string::npos && path.type == REG_EXPAND_SZ,
          "Path holds no fragment, type " + std::to_string(path.type));

    // Again, with nothing installed: a delete-failure box for each value, then success.
    Click(program, UninstallCaption);
    ExpectBox(program, ErrorBox(Box::DeleteFailure),
              "uninstall again, JAVA_HOME");
    ExpectBox(program, ErrorBox(Box::DeleteFailure),
              "uninstall again, CLASSPATH");
    ExpectBox(program, UninstallSuccessBox, "uninstall again");

    PostMessageA(program.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    Check(WaitForEnd(&program) == 0, "uninstall: the close box ends the program with exit code 0");
}

// The Environment key as stored, names and data the registry's own bytes: a snapshot holds
// these, so that a restore can put back exactly what was there.
std::vector<RawValue> StoredEnvironment() {
    ScopedKey key = EnvironmentKey(KEY_READ);
    return key ? ListValues(key.get(), AsStored) : std::vector<RawValue>();
}

std::wstring StoredName(const RawValue& value) {
    return std::wstring(reinterpret_cast<const wchar_t*>(value.name.data()), value.name.size() / 2);
}

std::string ReadableName(const RawValue& value) {
    std::wstring name = StoredName(value);
    return Narrow(name.data(), name.size(), CP_UTF8);
}

bool SameStored(const RawValue& a, const RawValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data;
}

// A snapshot file: for each value its name in UTF-8 (for a person), then its type and the sizes
// of its stored name and data, then those bytes.
void Snapshot(const char* file) {
    FILE* out = std::fopen(file, "wb");
    if (!out) {
        Check(false, std::string("open ") + file + " to save the Environment key");
        return;
    }
    for (const RawValue& value : StoredEnvironment()) {
        std::fprintf(out, "%s\n%lu %zu %zu\n", ReadableName(value).c_str(),
                     static_cast<unsigned long>(value.type), value.name.size(), value.data.size());
        std::fwrite(value.name.data(), 1, value.name.size(), out);
        std::fwrite(value.data.data(), 1, value.data.size(), out);
        std::fputc('\n', out);
    }
    Check(std::fclose(out) == 0, "saved the Environment key");
}

std::vector<RawValue> ReadSnapshot(const char* file) {
    std::vector<RawValue> saved;
    FILE* in = std::fopen(file, "rb");
    static char readable[65536];
    unsigned long type;
    std::size_t name_size, data_size;
    while (in && std::fgets(readable, sizeof readable, in) &&
           std::fscanf(in, "%lu %zu %zu", &type, &name_size, &data_size) == 3 &&
           std::fgetc(in) == '\n') {
        RawValue v;
        v.type = type;
        v.name.resize(name_size);
        v.data.resize(data_size);
        if (name_size && std::fread(&v.name[0], 1, name_size, in) != name_size) break;
        if (data_size && std::fread(&v.data[0], 1, data_size, in) != data_size) break;
        std::fgetc(in);
        saved.push_back(v);
    }
    if (in) std::fclose(in);
    return saved;
}

void Compare(const char* file) {
    std::vector<RawValue> saved = ReadSnapshot(file);
    std::vector<RawValue> now = StoredEnvironment();
    Check(now.size() == saved.size() && !saved.empty(),
          "the key holds " + std::to_string(now.size()) + " values, as before (" +
              std::to_string(saved.size()) + ")");
    for (std::size_t i = 0; i < saved.size() && i < now.size(); ++i)
        Check(SameStored(now[i], saved[i]),
              "value " + ReadableName(saved[i]) + " is byte for byte what it was");
}

bool PutStoredValue(HKEY key, const RawValue& value) {
    return RegSetValueExW(key, StoredName(value).c_str(), 0, value.type,
                          reinterpret_cast<const BYTE*>(value.data.data()),
                          static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

// Puts the key back as the snapshot holds it, touching as little as it can: values of the same
// name (its very letters) are written where they stand, values the snapshot does not hold are
// deleted, and only when that does not give the snapshot's order (a value deleted meanwhile)
// are the values from the first one out of place on deleted and written again in order, since
// the registry lists values in the order they were made.
void Restore(const char* file) {
    std::vector<RawValue> saved = ReadSnapshot(file);
    if (saved.empty()) {
        Check(false, std::string("read the saved Environment key from ") + file);
        return;
    }
    ScopedKey key = EnvironmentKey(KEY_READ | KEY_SET_VALUE);
    if (!key) {
        Check(false, "open the Environment key to restore it");
        return;
    }
    bool ok = true;
    for (const RawValue& now : StoredEnvironment()) {
        const RawValue* kept = nullptr;
        for (const RawValue& v : saved)
            if (v.name == now.name) kept = &v;
        if (!kept)
            ok = RegDeleteValueW(key.get(), StoredName(now).c_str()) == ERROR_SUCCESS && ok;
        else if (!SameStored(*kept, now))
            ok = PutStoredValue(key.get(), *kept) && ok;
    }
    std::vector<RawValue> now = StoredEnvironment();
    std::size_t same = 0;
    while (same < now.size() && same < saved.size() && SameStored(now[same], saved[same])) ++same;
    for (std::size_t i = same; i < now.size(); ++i)
        ok = RegDeleteValueW(key.get(), StoredName(now[i]).c_str()) == ERROR_SUCCESS && ok;
    for (std::size_t i = same; i < saved.size(); ++i) ok = PutStoredValue(key.get(), saved[i]) && ok;
    Check(ok, "every value put back as saved (" + std::to_string(saved.size()) + " values, " +
                  std::to_string(saved.size() - same) + " written again in order)");
    Compare(file);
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

// The rest of the first line of a record that begins with key ("ARGS:", "PARENT:").
std::string RecordedLine(const std::string& recorded, const char* key) {
    std::size_t at = recorded.find(key);
    if (at == std::string::npos) return "(none)";
    at += std::strlen(key);
    return recorded.substr(at, recorded.find("\r\n", at) - at);
}

// True when the command line ends with the address as its own argument, quoted or not.
bool EndsWithAddress(const std::string& command_line, const std::string& address) {
    for (const std::string& last : {" " + address, " \"" + address + "\""})
        if (command_line.size() >= last.size() &&
            command_line.compare(command_line.size() - last.size(), last.size(), last) == 0)
            return true;
    return false;
}

// Starts the program for a test of its label, the stand-in's earlier record deleted; null when
// the program or its label is missing.
HWND StartForLabel(const std::string& exe, const char* record, Program* program) {
    DeleteFileA(record);
    if (!Start(exe, program)) return nullptr;
    HWND label = LinkLabel(*program);
    Check(label != nullptr, "the link label exists");
    return label;
}

void CheckLink(const std::string& exe, const char* record) {
    Program program;
    HWND label = StartForLabel(exe, record, &program);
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
    std::string recorded = WaitForRecord(record);
    Sleep(1000);
    int starts = 0;
    for (std::size_t at = 0; (at = recorded.find("ARGS:", at)) != std::string::npos; ++at) ++starts;
    Check(starts == 1, "a double click starts the registered browser once (" +
                           std::to_string(starts) + ")");
    Check(EndsWithAddress(RecordedLine(recorded, "ARGS:"), LinkUrl),
          "the browser gets the address as the last part of its command line: " + recorded);
    ExpectLinkColour(label, LinkHoverColor, "hover (after opening)");
    SetCursorPos(5, 5);
    ExpectLinkColour(label, LinkVisitedColor, "visited");

    Close(&program, "link");
}

// ---- What Quorvane must refuse, or get right, on every code page.

// Values of the Environment key written and read exactly as stored, through the wide functions.
bool PutStored(const std::wstring& name, DWORD type, const std::string& bytes) {
    ScopedKey key = EnvironmentKey(KEY_SET_VALUE);
    return key && RegSetValueExW(key.get(), name.c_str(), 0, type,
                                 reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool DeleteStored(const std::wstring& name) {
    ScopedKey key = EnvironmentKey(KEY_SET_VALUE);
    return key && RegDeleteValueW(key.get(), name.c_str()) == ERROR_SUCCESS;
}

std::string Utf16Bytes(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
}

// Puts back the prefix's own Path (spelt PATH there), as saved before a case changed it.
void PutBackPath(const RawValue& saved) {
    PutStored(L"PATH", saved.type, Utf16Bytes(Wide(TextOfValue(saved))));
}

// Clicks a button and expects these boxes, in this order.
void ClickAndExpect(const Program& program, const char* button,
                    std::initializer_list<RecordedBox> boxes, const std::string& when) {
    Click(program, button);
    int n = 0;
    for (const RecordedBox& box : boxes)
        ExpectBox(program, box, when + ", box " + std::to_string(++n));
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500), when + ": no other box");
}

// From a folder that cannot be JAVA_HOME: nothing is written (CLASSPATH and the Path entries
// name the folder through JAVA_HOME), the refusal's box, and the last box says Install did not
// complete.
void CheckInstallRefusedWith(const std::string& exe, Box refusal, const std::string& when) {
    const std::vector<RawValue> before = EnvironmentValues();
    Program program;
    if (!Start(exe, &program)) return;
    ClickAndExpect(program, InstallCaption,
                   {ErrorBox(refusal), ErrorBox(Box::InstallIncomplete)},
                   when);
    const std::vector<RawValue> after = EnvironmentValues();
    bool same = before.size() == after.size();
    for (std::size_t i = 0; same && i < before.size(); ++i)
        same = before[i].name == after[i].name && before[i].type == after[i].type &&
               before[i].data == after[i].data;
    Check(same, when + ": the Environment key is as it was (JAVA_HOME \"" +
                    Printable(EnvironmentValue(JavaHomeValueName).data) + "\", CLASSPATH \"" +
                    Printable(EnvironmentValue(ClassPathValueName).data) + "\")");
    Close(&program, "refused install");
}

void CheckInstallRefused(const std::string& exe) {
    CheckInstallRefusedWith(exe, Box::JdkHomeUnrepresentable,
                            "install from a folder the code page cannot name");
}

void CheckInstallBreaksPath(const std::string& exe) {
    CheckInstallRefusedWith(exe, Box::JdkHomeBreaksPathList,
                            "install from a folder with a ';' or not a full path");
}

// Path set to a text; Install then Uninstall give it back byte for byte (as stored, in UTF-16),
// or, where the code page cannot hold it, refuse to rewrite it and say so.
void CheckRoundTrip(const std::string& exe, const std::string& text, bool kept) {
    RawValue saved = EnvironmentValue(PathValueName);
    std::wstring wide = Wide(text);
    Check(PutStored(L"PATH", REG_EXPAND_SZ, Utf16Bytes(wide)), "Path set to \"" + text + "\"");
    Program program;
    if (Start(exe, &program)) {
        if (kept) {
            ClickAndExpect(program, InstallCaption, {InstallSuccessBox},
                           "install");
            Check(EnvironmentValue(PathValueName).data == WithZero(text + JdkBinPathFragment),
                  "Path is \"" + text + "\" and the fragment");
            ClickAndExpect(program, UninstallCaption, {UninstallSuccessBox},
                           "uninstall");
        } else {
            ClickAndExpect(
                program, InstallCaption,
                {ErrorBox(Box::PathUnreadable),
                 ErrorBox(Box::InstallIncomplete)},
                "install");
            ClickAndExpect(
                program, UninstallCaption,
                {ErrorBox(Box::PathUnreadable),
                 ErrorBox(Box::UninstallIncomplete)},
                "uninstall");
        }
        RawValue path = EnvironmentValue(PathValueName);
        Check(path.data == WithZero(text) && path.type == REG_EXPAND_SZ,
              "Path is \"" + text + "\" byte for byte again: \"" + Printable(path.data) + "\"");
        Close(&program, "round trip");
    }
    PutBackPath(saved);
}

// With no Path, a value whose stored name only looks like Path ("Pâth" reads as "Path" through
// the A functions of GBK, "Ｐath" through those of 1252) is another value, whatever its data:
// Install makes Path, and neither action touches it.
void CheckLookAlikeOf(const std::string& exe, const std::wstring& look_alike,
                      const std::string& data) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string other = Utf16Bytes(Wide(data));
    const std::string shown = Narrow(look_alike.c_str(), look_alike.size(), CP_UTF8);
    DeleteStored(L"PATH");
    PutStored(look_alike, REG_EXPAND_SZ, other);
    Program program;
    if (Start(exe, &program)) {
        ClickAndExpect(program, InstallCaption, {InstallSuccessBox},
                       "install beside a look-alike");
        Check(EnvironmentValue(PathValueName).data == WithZero(JdkBinPathFragment),
              "Path is made with the fragment alone");
        Check(EnvironmentValue(shown.c_str()).data == WithZero(data),
              "the look-alike keeps its data");
        ClickAndExpect(program, UninstallCaption, {UninstallSuccessBox},
                       "uninstall beside a look-alike");
        Check(EnvironmentValue(PathValueName).data.empty(), "Path is empty again");
        Check(EnvironmentValue(shown.c_str()).data == WithZero(data),
              "the look-alike still keeps its data");
        Close(&program, "look-alike");
    }
    DeleteStored(look_alike);
    DeleteStored(L"Path");
    PutBackPath(saved);
}

void CheckLookAlike(const std::string& exe) { CheckLookAlikeOf(exe, L"P\u00E2th", "C:\\other"); }

// Thai, which neither 936 nor 1252 holds: the A functions give '?' for its characters.
void CheckLookAlikeWithUnheldData(const std::string& exe) {
    CheckLookAlikeOf(exe, L"\uFF30ath", "C:\\\xE0\xB8\x81\xE0\xB8\xB2");
}

// A Path of an odd byte count: the A functions cannot give its last byte back, so it is refused.
void CheckOddPath(const std::string& exe) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string odd = std::string("C\0:\0\\\0a\0\0\0", 10) + "A";
    PutStored(L"PATH", REG_EXPAND_SZ, odd);
    Program program;
    if (Start(exe, &program)) {
        ClickAndExpect(
            program, InstallCaption,
            {ErrorBox(Box::PathUnreadable),
             ErrorBox(Box::InstallIncomplete)},
            "install, odd-length Path");
        RawValue path = EnvironmentValue(PathValueName);
        Check(path.data == std::string("C:\\a\0", 5) + "A", "the odd-length Path is as it was");
        ClickAndExpect(
            program, UninstallCaption,
            {ErrorBox(Box::PathUnreadable),
             ErrorBox(Box::UninstallIncomplete)},
            "uninstall, odd-length Path");
        Check(!Present(EnvironmentValue(JavaHomeValueName)), "JAVA_HOME is gone again");
        Close(&program, "odd-length Path");
    }
    PutBackPath(saved);
}

// The Environment key closed to writing: three write failures, and no success box after them.
void CheckClosedKey(const std::string& exe) {
    ScopedKey key = EnvironmentKey(READ_CONTROL | WRITE_DAC);
    if (!key) {
        Check(false, "open the Environment key to change its access list");
        return;
    }
    std::vector<BYTE> saved(65536);
    DWORD saved_size = static_cast<DWORD>(saved.size());
    bool read = RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved.data(),
                                  &saved_size) == ERROR_SUCCESS;
    PSECURITY_DESCRIPTOR closed = nullptr;
    // Everyone is denied setting values; everything else stays allowed.
    bool made = ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(D;;0x2;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1, &closed, nullptr);
    bool closed_ok = read && made &&
                     RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, closed) ==
                         ERROR_SUCCESS;
    Check(closed_ok, "the Environment key is closed to writing");
    Program program;
    if (closed_ok && Start(exe, &program)) {
        ClickAndExpect(
            program, InstallCaption,
            {ErrorBox(Box::WriteFailure),
             ErrorBox(Box::WriteFailure),
             ErrorBox(Box::WriteFailure),
             ErrorBox(Box::InstallIncomplete)},
            "install into a closed key");
        Close(&program, "closed key");
    }
    if (read) RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, saved.data());
    if (closed) LocalFree(closed);
}

// A copy of the program whose manifest is the given file: a manifest asking for UTF-8 as the
// ANSI code page stands in for the system's "Unicode UTF-8 for worldwide language support".
void MakeCopyWithManifest(const std::string& exe, const std::string& copy,
                          const std::string& manifest_file) {
    std::string manifest;
    if (FILE* in = _wfopen(Wide(manifest_file).c_str(), L"rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) manifest.append(buffer, n);
        std::fclose(in);
    }
    Check(!manifest.empty(), "read the manifest " + manifest_file);
    bool copied = CopyFileW(Wide(exe).c_str(), Wide(copy).c_str(), FALSE) != 0;
    HANDLE update = copied ? BeginUpdateResourceW(Wide(copy).c_str(), FALSE) : nullptr;
    bool updated = update &&
                   // The build's resource compiler files the manifest under English (US).
                   UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
                                   MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), &manifest[0],
                                   static_cast<DWORD>(manifest.size())) &&
                   EndUpdateResourceW(update, FALSE);
    Check(copied && updated, "made " + copy + " with the manifest " + manifest_file);
}

// ---- Two copies, and another program, at the same time.

// The three values the actions write, as they are now.
struct EnvironmentState {
    RawValue java_home, class_path, path;
};

EnvironmentState StateNow() {
    return {EnvironmentValue(JavaHomeValueName), EnvironmentValue(ClassPathValueName),
            EnvironmentValue(PathValueName)};
}

std::string Describe(const EnvironmentState& s) {
    return "JAVA_HOME " + (Present(s.java_home) ? "\"" + Printable(s.java_home.data) + "\"" :
                                                 std::string("absent")) +
           ", CLASSPATH " + (Present(s.class_path) ? "set" : "absent") + ", Path \"" +
           Printable(s.path.data) + "\"";
}

// Nothing installed: no JAVA_HOME, no CLASSPATH, Path as saved.
void ResetEnvironment(const RawValue& saved_path) {
    DeleteStored(Wide(JavaHomeValueName));
    DeleteStored(Wide(ClassPathValueName));
    PutBackPath(saved_path);
}

bool Installed(const EnvironmentState& s, const std::string& jdk, const std::string& base) {
    return s.java_home.data == WithZero(jdk) && s.class_path.data == WithZero(JdkClassPath) &&
           s.path.data == WithZero(base + JdkBinPathFragment);
}

bool Clean(const EnvironmentState& s, const std::string& base) {
    return !Present(s.java_home) && !Present(s.class_path) && TextOfValue(s.path) == base;
}

bool LastBox(const std::string& text) {
    for (const char* last : {BoxText(Box::InstallSuccess), BoxText(Box::UninstallSuccess),
                             BoxText(Box::InstallIncomplete), BoxText(Box::UninstallIncomplete),
                             BoxText(Box::ActionLockFailure)})
        if (text == Shown(last)) return true;
    return false;
}

// A visible message box of the program at this moment, or null.
HWND BoxNow(const Program& program) {
    FindContext context = {program.process.dwProcessId, "#32770", nullptr};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&context));
    return context.found;
}

// Answers the boxes of every program as they come, until each has shown its last box (15 s a
// program at most); gives each program's box texts in order, and a line for each box found
// while another program showed one too (copies that take turns never do).
std::vector<std::string> AnswerUntilAllEnd(const std::vector<const Program*>& programs,
                                           std::vector<std::vector<std::string>>* texts) {
    const std::size_t n = programs.size();
    texts->assign(n, {});
    std::vector<bool> ended(n, false);
    std::vector<std::string> overlaps;
    std::size_t left = n;
    const DWORD limit = static_cast<DWORD>(n < 2 ? 30000 : 15000 * n);
    for (DWORD start = GetTickCount(); GetTickCount() - start < limit && left > 0;) {
        for (std::size_t i = 0; i < n; ++i) {
            if (ended[i] || !WaitForWindow(programs[i]->process.dwProcessId, "#32770", 40))
                continue;
            for (std::size_t j = 0; j < n; ++j)
                if (j != i && BoxNow(*programs[j]))
                    overlaps.push_back("copy " + std::to_string(j + 1) + " showed a box with copy " +
                                       std::to_string(i + 1) + "'s");
            RecordedBox box;
            if (!AnswerBox(*programs[i], &box, 40)) continue;
            (*texts)[i].push_back(box.text);
            if (LastBox(box.text)) {
                ended[i] = true;
                --left;
            }
        }
    }
    return overlaps;
}

void AnswerUntilBothEnd(const Program* programs[2], std::vector<std::string> texts[2]) {
    std::vector<std::vector<std::string>> all;
    AnswerUntilAllEnd({programs[0], programs[1]}, &all);
    texts[0] = all[0];
    texts[1] = all[1];
}

bool Answers(const Program& program) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(program.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
}

// Back in its event loop after an action: a message box enables the window again as it ends,
// and a press that came before that would fall inside the action and be ignored.
bool WaitUntilIdle(const Program& program) {
    for (int i = 0; i < 250 && !IsWindowEnabled(program.window); ++i) Sleep(20);
    return IsWindowEnabled(program.window) && Answers(program);
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += (out.empty() ? "" : " / ") + t;
    return out;
}

// 安装 in copy A (of JDK A) and 卸载 in copy B pressed at the same moment, over nothing
// installed, round after round: each end state is one the two actions give in some order
// (Install then Uninstall: nothing; Uninstall then Install: A installed), never a mixture.
void CheckCopiesRace(const std::string& exe_a, const std::string& jdk_a, const std::string& exe_b,
                     int rounds) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = TextOfValue(saved);
    Program a, b;
    if (!Start(exe_a, &a) || !Start(exe_b, &b)) return;
    int mixed = 0, installed = 0;
    for (int round = 1; round <= rounds; ++round) {
        ResetEnvironment(saved);
        if (!WaitUntilIdle(a) || !WaitUntilIdle(b))
            std::printf("    round %d: a copy is not back in its event loop (A %d, B %d)\n", round,
                        IsWindowEnabled(a.window), IsWindowEnabled(b.window));
        // Either first, so that neither copy is always ahead.
        if (round % 2) {
            Click(a, InstallCaption);
            Click(b, UninstallCaption);
        } else {
            Click(b, UninstallCaption);
            Click(a, InstallCaption);
        }
        const Program* programs[2] = {&a, &b};
        std::vector<std::string> texts[2];
        AnswerUntilBothEnd(programs, texts);
        EnvironmentState s = StateNow();
        bool ordered = Installed(s, jdk_a, base) || Clean(s, base);
        mixed += !ordered;
        installed += Installed(s, jdk_a, base);
        std::string when = "round " + std::to_string(round);
        Check(ordered, when + ": an end state of one order: " + Describe(s));
        Check(!texts[0].empty() && texts[0].back() == Shown(BoxText(Box::InstallSuccess)) &&
                  !texts[1].empty() && texts[1].back() == Shown(BoxText(Box::UninstallSuccess)),
              when + ": each copy ends with its success box (A: " + Joined(texts[0]) +
                  "; B: " + Joined(texts[1]) + ")");
    }
    std::printf("    %d rounds: %d mixed, %d ended installed (Uninstall ran first)\n", rounds,
                mixed, installed);
    Close(&a, "copy A");
    Close(&b, "copy B");
    ResetEnvironment(saved);
}

// Copy A's 卸载 with its first box left open while copy B's 安装 is pressed: B waits, its
// window answering, and runs once A has ended. Then again, and B is closed while it waits: it
// ends without a box and without touching anything.
void CheckCopiesWait(const std::string& exe_a, const std::string& exe_b, const std::string& jdk_b) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = TextOfValue(saved);
    ResetEnvironment(saved);
    Program a, b;
    if (!Start(exe_a, &a) || !Start(exe_b, &b)) return;
    Click(a, UninstallCaption);
    HWND first = WaitForWindow(a.process.dwProcessId, "#32770");
    Check(first != nullptr, "A's 卸载 shows its first box");
    Click(b, InstallCaption);
    Check(!WaitForWindow(b.process.dwProcessId, "#32770", 2000),
          "B's 安装 shows nothing while A's box is open");
    Check(Answers(b), "B's window answers while it waits");
    EnvironmentState during = StateNow();
    Check(Clean(during, base), "B has written nothing while it waits: " + Describe(during));
    ExpectBox(a, ErrorBox(Box::DeleteFailure),
              "A, JAVA_HOME");
    ExpectBox(a, ErrorBox(Box::DeleteFailure),
              "A, CLASSPATH");
    ExpectBox(a, UninstallSuccessBox, "A");
    ExpectBox(b, InstallSuccessBox, "B, after A");
    EnvironmentState after = StateNow();
    Check(Installed(after, jdk_b, base),
          "Uninstall, then Install: B's JDK installed: " + Describe(after));

    // B closed while it waits: its action does nothing and shows nothing.
    Click(a, UninstallCaption);
    Check(WaitForWindow(a.process.dwProcessId, "#32770") != nullptr,
          "A's second 卸载 shows its box");
    Click(b, InstallCaption);
    Sleep(500);
    Check(Answers(b), "B's window answers while it waits again");
    PostMessageA(b.window, WM_CLOSE, 0, 0);
    Check(WaitForEnd(&b) == 0, "B, closed while it waits, ends with exit code 0");
    ExpectBox(a, UninstallSuccessBox, "A's second 卸载");
    EnvironmentState end = StateNow();
    Check(Clean(end, base), "only A's 卸载 ran: " + Describe(end));
    Close(&a, "copy A");
    ResetEnvironment(saved);
}

// N copies of the program in N JDK folders (TEMPLATE-1 ... TEMPLATE-N, made here from the
// template's Quorvane.exe and bin\\java.exe), 安装 pressed in all at the same moment over
// nothing installed: with nobody else writing, every copy succeeds, one box open at a time, and
// Path gains the fragment once per copy; then 卸载 in one copy takes every one out.
bool CopyJdk(const std::string& from, const std::string& to) {
    CreateDirectoryW(Wide(to).c_str(), nullptr);
    CreateDirectoryW(Wide(to + "\\bin").c_str(), nullptr);
    return CopyFileW(Wide(from + "\\Quorvane.exe").c_str(), Wide(to + "\\Quorvane.exe").c_str(),
                     FALSE) &&
           CopyFileW(Wide(from + "\\bin\\java.exe").c_str(),
                     Wide(to + "\\bin\\java.exe").c_str(), FALSE);
}

void RemoveJdk(const std::string& folder) {
    DeleteFileW(Wide(folder + "\\bin\\java.exe").c_str());
    RemoveDirectoryW(Wide(folder + "\\bin").c_str());
    DeleteFileW(Wide(folder + "\\Quorvane.exe").c_str());
    RemoveDirectoryW(Wide(folder).c_str());
}

void CheckCopiesMany(const std::string& templ, int n) {
    if (n < 2) {
        Check(false, "copies-many needs 2 copies at least (" + std::to_string(n) + ")");
        return;
    }
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = TextOfValue(saved);
    ResetEnvironment(saved);
    std::vector<std::string> jdks;
    bool copied = true;
    for (int k = 1; k <= n; ++k) {
        jdks.push_back(templ + "-" + std::to_string(k));
        copied = CopyJdk(templ, jdks.back()) && copied;
    }
    Check(copied, std::to_string(n) + " JDK folders made from " + templ);
    std::vector<Program> copies(n);  // sized once: a Program does not move
    std::vector<const Program*> programs;
    std::vector<HWND> buttons;
    bool started = copied;
    for (int k = 0; k < n && started; ++k) {
        started = Start(jdks[k] + "\\Quorvane.exe", &copies[k]) && WaitUntilIdle(copies[k]);
        programs.push_back(&copies[k]);
        buttons.push_back(started ? Control(copies[k], InstallCaption) : nullptr);
    }
    if (started) {
        for (HWND button : buttons) PostMessageA(button, BM_CLICK, 0, 0);
        std::vector<std::vector<std::string>> texts;
        std::vector<std::string> overlaps = AnswerUntilAllEnd(programs, &texts);
        int succeeded = 0;
        std::size_t boxes = 0;
        for (int k = 0; k < n; ++k) {
            boxes += texts[k].size();
            bool ok = !texts[k].empty() && texts[k].back() == Shown(BoxText(Box::InstallSuccess));
            succeeded += ok;
            Check(ok, "copy " + std::to_string(k + 1) + " ends with the success box (" +
                          (texts[k].empty() ? std::string("no box") : Joined(texts[k])) + ")");
        }
        std::printf("    %d of %d copies succeeded, %u boxes answered, %u shown beside another\n",
                    succeeded, n, static_cast<unsigned>(boxes),
                    static_cast<unsigned>(overlaps.size()));
        for (std::size_t i = 0; i < overlaps.size() && i < 10; ++i)
            std::printf("    %s\n", overlaps[i].c_str());
        Check(boxes >= static_cast<std::size_t>(n) && overlaps.empty(),
              "the copies took turns: no copy showed a box while another's was open (" +
                  std::to_string(overlaps.size()) + " times one did)");
        EnvironmentState s = StateNow();
        bool one_of = false;
        for (const std::string& jdk : jdks) one_of = one_of || s.java_home.data == WithZero(jdk);
        Check(one_of, "JAVA_HOME is one of the " + std::to_string(n) + " folders: " + Describe(s));
        Check(s.class_path.data == WithZero(JdkClassPath), "CLASSPATH is set");
        std::string expected = base;
        for (int k = 0; k < n; ++k) expected += JdkBinPathFragment;
        std::size_t fragments = 0;
        for (std::size_t at = s.path.data.find(JdkBinPathFragment); at != std::string::npos;
             at = s.path.data.find(JdkBinPathFragment, at + 1))
            ++fragments;
        Check(s.path.data == WithZero(expected),
              "Path is the Path before and exactly " + std::to_string(n) + " fragments (" +
                  std::to_string(fragments) + " seen)");

        WaitUntilIdle(copies[0]);
        Click(copies[0], UninstallCaption);
        std::vector<std::vector<std::string>> uninstall;
        AnswerUntilAllEnd({&copies[0]}, &uninstall);
        Check(!uninstall[0].empty() && uninstall[0].back() == Shown(BoxText(Box::UninstallSuccess)),
              "卸载 in copy 1 ends with its success box (" + Joined(uninstall[0]) + ")");
        EnvironmentState end = StateNow();
        Check(Clean(end, base), "卸载 in one copy takes every copy out: " + Describe(end));
    }
    for (int k = 0; k < n; ++k)
        if (copies[k].process.hProcess) Close(&copies[k], "copy " + std::to_string(k + 1));
    for (const std::string& jdk : jdks) RemoveJdk(jdk);
    ResetEnvironment(saved);
}

// Another program that rewrites its own entry in Path, again and again as fast as it can,
// reading Path each time, until it sees the JDK's part there or is told to stop.
struct PathWriter {
    volatile bool stop = false;
    volatile long last = 0;  // the number of the last entry written
    HANDLE thread = nullptr;

    static std::string Entry(long n) { return "C:\\writer\\" + std::to_string(n) + ";"; }

    static DWORD WINAPI Run(void* self) {
        auto* w = static_cast<PathWriter*>(self);
        ScopedKey key = EnvironmentKey(KEY_QUERY_VALUE | KEY_SET_VALUE);
        std::vector<wchar_t> buffer(65536);
        for (long n = 1; key && !w->stop && n < 1000000; ++n) {
            DWORD type = 0, bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            if (RegQueryValueExW(key.get(), L"PATH", nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
                break;
            std::string text = Narrow(buffer.data(), lstrlenW(buffer.data()), CP_UTF8);
            if (text.find(JdkBinPathFragment) != std::string::npos) break;
            std::size_t at = text.find("C:\\writer\\");
            if (at == std::string::npos) break;
            std::size_t end = text.find(';', at);
            text.replace(at, end - at + 1, Entry(n));
            std::string data = Utf16Bytes(Wide(text));
            if (RegSetValueExW(key.get(), L"PATH", 0, REG_EXPAND_SZ,
                               reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())) == ERROR_SUCCESS)
                w->last = n;
        }
        return 0;
    }
};

// Presses the button and answers every box until the action's last; gives their texts in order.
std::vector<std::string> PressAndAnswerAll(const Program& program, const char* button) {
    Click(program, button);
    std::vector<std::string> texts;
    RecordedBox box;
    while (AnswerBox(program, &box) && (texts.push_back(box.text), !LastBox(box.text))) {
    }
    return texts;
}

// Path set to `base` before 安装, and to `base` with the JDK's entries, JAVA_HOME and CLASSPATH
// set, before 卸载; what Path is then, and what the press is to leave.
struct KnownPath {
    std::string before, goal;
};
KnownPath SetKnownPath(bool install, const std::string& base) {
    KnownPath path = {install ? base : base + JdkBinPathFragment,
                      install ? base + JdkBinPathFragment : base};
    PutStored(L"PATH", REG_EXPAND_SZ, Utf16Bytes(Wide(path.before)));
    if (!install) {
        PutStored(Wide(JavaHomeValueName), REG_SZ, Utf16Bytes(L"C:\\jdk"));
        PutStored(Wide(ClassPathValueName), REG_EXPAND_SZ, Utf16Bytes(Wide(JdkClassPath)));
    }
    return path;
}

// The registry has no compare-and-set: a write another program makes between Quorvane's last
// read of Path and its write is lost (or Quorvane's is), whatever either does short of a lock
// they share. What Quorvane owes is that it never writes back a Path it read before the change
// it saw: refused, Path is the writer's last text; installed, Path is the fragment on a text the
// writer wrote after the press, or the writer's own last text after Quorvane's write; told that
// Path changed right after the write, Path is the writer's last text. The rounds in which the two
// writes crossed after Quorvane's check are counted, not failed.
void CheckPathWriter(const std::string& exe, int rounds) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = TextOfValue(saved);
    Program program;
    if (!Start(exe, &program)) return;
    int refused = 0, told = 0, kept = 0, crossed = 0;
    for (int round = 1; round <= rounds; ++round) {
        ResetEnvironment(saved);
        PutStored(L"PATH", REG_EXPAND_SZ, Utf16Bytes(Wide(PathWriter::Entry(0) + base)));
        PathWriter writer;
        writer.thread = CreateThread(nullptr, 0, PathWriter::Run, &writer, 0, nullptr);
        // The writer is at work before the press, and stops at some point of the action.
        for (int i = 0; i < 5000 && writer.last < 50; ++i) Sleep(1);
        WaitUntilIdle(program);
        const long at_press = writer.last;
        const std::vector<std::string> texts = PressAndAnswerAll(program, InstallCaption);
        writer.stop = true;
        WaitForSingleObject(writer.thread, 10000);
        CloseHandle(writer.thread);
        std::string path = TextOfValue(EnvironmentValue(PathValueName));
        bool success = !texts.empty() && texts.back() == Shown(BoxText(Box::InstallSuccess));
        bool refused_path = texts.size() >= 2 &&
                            texts[texts.size() - 2] == Shown(BoxText(Box::PathUnreadable)) &&
                            texts.back() == Shown(BoxText(Box::InstallIncomplete));
        // The writer wrote between Quorvane's write and its check of it: told so.
        bool told_changed = texts.size() >= 2 &&
                            texts[texts.size() - 2] == Shown(BoxText(Box::PathChangedMeanwhile)) &&
                            texts.back() == Shown(BoxText(Box::InstallIncomplete));
        const std::string writers_last = PathWriter::Entry(writer.last) + base;
        // Installed on the writer's entry m: C:\writer\<m>;<base> and the fragment.
        long installed_on = -1;
        const std::string fragment = JdkBinPathFragment;
        if (path.size() > fragment.size() + base.size() &&
            path.compare(path.size() - fragment.size(), fragment.size(), fragment) == 0) {
            for (long m = at_press; m <= writer.last && installed_on < 0; ++m)
                if (path == PathWriter::Entry(m) + base + fragment) installed_on = m;
        }
        std::string when = "round " + std::to_string(round) + " (the writer's entries " +
                           std::to_string(at_press) + " at the press, " +
                           std::to_string(writer.last) + " at the end)";
        Check(success || refused_path || told_changed,
              when + ": Install succeeds, refuses Path or says it changed: " + Joined(texts));
        if (refused_path || told_changed)
            Check(path == writers_last,
                  when + ": " + (refused_path ? "refused" : "told Path changed") +
                      ", Path is the writer's last: " + path);
        if (success)
            Check(installed_on >= 0 || path == writers_last,
                  when + ": installed on a Path the writer wrote after the press: " + path);
        refused += refused_path;
        told += told_changed;
        kept += success && installed_on == writer.last;
        crossed += success && installed_on != writer.last;
    }
    std::printf("    %d rounds: %d refused with the Path box, %d told Path changed after the"
                " write, %d installed over the newest Path, %d where the two writes crossed\n",
                rounds, refused, told, kept, crossed);
    Close(&program, "path writer");
    ResetEnvironment(saved);
}

// Another program that creates and deletes a value of its own, which sorts before Path, again
// and again: each time the values after it move by one index, so a listing by index can pass
// over Path.
struct OtherValueWriter {
    volatile bool stop = false;
    volatile long changes = 0;
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void* self) {
        auto* w = static_cast<OtherValueWriter*>(self);
        ScopedKey key = EnvironmentKey(KEY_SET_VALUE);
        const wchar_t data[] = L"x";
        while (key && !w->stop) {
            RegSetValueExW(key.get(), L"AAA_OTHER", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data), sizeof data);
            RegDeleteValueW(key.get(), L"AAA_OTHER");
            ++w->changes;
            Sleep(0);
        }
        return 0;
    }
};

// Path's text asked for by name: a listing of the key would pass over it too while the other
// program works.
std::string PathByName() {
    ScopedKey key = EnvironmentKey(KEY_QUERY_VALUE);
    std::vector<wchar_t> buffer(32768);
    DWORD type = 0, bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!key || RegQueryValueExW(key.get(), L"PATH", nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS)
        return "<absent>";
    return Narrow(buffer.data(), lstrlenW(buffer.data()), CP_UTF8);
}

// Presses each button `rounds` times while the other program works, Path set to four known
// entries before each press (and JAVA_HOME and CLASSPATH before each Uninstall). No press may
// leave Path without an entry it held: it succeeds with the right Path, or refuses with the
// Path box and leaves Path as it was.
void CheckOtherWriter(const std::string& exe, int rounds) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = "C:\\one;C:\\two;C:\\three;C:\\four";
    Program program;
    if (!Start(exe, &program)) return;
    OtherValueWriter writer;
    writer.thread = CreateThread(nullptr, 0, OtherValueWriter::Run, &writer, 0, nullptr);
    int done[2] = {0, 0}, refused[2] = {0, 0};
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool install = round % 2 == 0;
        const KnownPath known = SetKnownPath(install, base);
        const std::string &before = known.before, &goal = known.goal;
        WaitUntilIdle(program);
        const std::vector<std::string> texts =
            PressAndAnswerAll(program, install ? InstallCaption : UninstallCaption);
        const std::string path = PathByName();
        const Box success = install ? Box::InstallSuccess : Box::UninstallSuccess;
        const Box incomplete = install ? Box::InstallIncomplete : Box::UninstallIncomplete;
        const bool succeeded = texts == std::vector<std::string>{Shown(BoxText(success))};
        const bool refused_path = texts == std::vector<std::string>{
                                               Shown(BoxText(Box::PathUnreadable)),
                                               Shown(BoxText(incomplete))};
        const std::string when = std::string(install ? "安装" : "卸载") + " press " +
                                 std::to_string(round / 2 + 1);
        Check(succeeded || refused_path, when + ": succeeds or refuses Path: " + Joined(texts));
        if (succeeded) Check(path == goal, when + ": succeeded, Path is \"" + path + "\"");
        if (refused_path)
            Check(path == before, when + ": refused, Path as it was: \"" + path + "\"");
        done[install ? 0 : 1] += succeeded;
        refused[install ? 0 : 1] += refused_path;
    }
    writer.stop = true;
    WaitForSingleObject(writer.thread, 10000);
    CloseHandle(writer.thread);
    std::printf("    the other program changed its value %ld times; 安装: %d done, %d refused;"
                " 卸载: %d done, %d refused\n",
                writer.changes, done[0], refused[0], done[1], refused[1]);
    Check(writer.changes > 2 * rounds, "the other program was at work throughout");
    Close(&program, "other writer");
    ResetEnvironment(saved);
}

// A second 安装 at the limit: Path holds the JDK's entries already, and new processes will see
// them, like the new ones, with the folder in. Refused where that makes Path one character too
// long, installed where it fits exactly.
void CheckSecondInstallAtTheLimit(const std::string& exe, const std::string& jdk) {
    RawValue saved = EnvironmentValue(PathValueName);
    Program program;
    if (!Start(exe, &program)) return;
    const std::string fragment = JdkBinPathFragment;
    const std::size_t grows = Wide(jdk).size() - std::strlen("%JAVA_HOME%");
    const std::size_t seen = 2 * (fragment.size() + 2 * grows);  // the old entries and the new
    for (std::size_t extra : {1, 0}) {
        const std::string path = Filled(32767 - seen + extra) + fragment;
        const std::string when = extra ? "a second 安装 one character over the limit as seen"
                                       : "a second 安装 exactly at the limit as seen";
        PutStored(L"PATH", REG_EXPAND_SZ, Utf16Bytes(Wide(path)));
        WaitUntilIdle(program);
        if (extra)
            ClickAndExpect(program, InstallCaption,
                           {ErrorBox(Box::PathTooLong), ErrorBox(Box::InstallIncomplete)}, when);
        else
            ClickAndExpect(program, InstallCaption, {InstallSuccessBox}, when);
        Check(PathByName() == (extra ? path : path + fragment),
              when + ": Path is " + (extra ? "as it was" : "one more copy of the entries longer"));
    }
    Close(&program, "second install at the limit");
    ResetEnvironment(saved);
}

// Another program that rewrites Path by reading it, deleting it and writing back what it read
// (some tools update a value that way): Path is absent for a moment each time, and a write
// Quorvane makes between that program's read and its write-back is undone.
struct PathRewriter {
    volatile bool stop = false;
    volatile long rewrites = 0;
    double longest_gap_ms = 0;  // the longest time Path was absent
    HANDLE thread = nullptr;

    static DWORD WINAPI Run(void* self) {
        auto* w = static_cast<PathRewriter*>(self);
        ScopedKey key = EnvironmentKey(KEY_QUERY_VALUE | KEY_SET_VALUE);
        std::vector<BYTE> data(1 << 17);
        LARGE_INTEGER frequency, deleted, written;
        QueryPerformanceFrequency(&frequency);
        while (key && !w->stop) {
            DWORD type = 0, bytes = static_cast<DWORD>(data.size());
            if (RegQueryValueExW(key.get(), L"PATH", nullptr, &type, data.data(), &bytes) !=
                ERROR_SUCCESS) {
                Sleep(0);
                continue;
            }
            RegDeleteValueW(key.get(), L"PATH");
            QueryPerformanceCounter(&deleted);
            RegSetValueExW(key.get(), L"PATH", 0, type, data.data(), bytes);
            QueryPerformanceCounter(&written);
            double gap = 1000.0 * static_cast<double>(written.QuadPart - deleted.QuadPart) /
                         static_cast<double>(frequency.QuadPart);
            if (gap > w->longest_gap_ms) w->longest_gap_ms = gap;
            ++w->rewrites;
            Sleep(0);
        }
        return 0;
    }
};

// Presses each button `presses` times while that program works, Path set to four known entries
// before each press (and JAVA_HOME and CLASSPATH before each 卸载). No press may leave Path
// without an entry it held before it; a press ends in its success box, in the Path box with
// Path untouched, or in the box that says Path changed right after the write. What the
// registry leaves possible is counted: the other program writing its old Path back after
// Quorvane's check, under the success box.
void CheckPathRewriter(const std::string& exe, int presses) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string base = "C:\\one;C:\\two;C:\\three;C:\\four";
    Program program;
    if (!Start(exe, &program)) return;
    int succeeded[2] = {0, 0}, undone[2] = {0, 0}, refused[2] = {0, 0}, changed[2] = {0, 0};
    long rewrites = 0;
    double longest_gap_ms = 0;
    for (int round = 0; round < 2 * presses; ++round) {
        const bool install = round % 2 == 0;
        const KnownPath known = SetKnownPath(install, base);
        const std::string &before = known.before, &goal = known.goal;
        WaitUntilIdle(program);
        PathRewriter writer;
        writer.thread = CreateThread(nullptr, 0, PathRewriter::Run, &writer, 0, nullptr);
        for (int i = 0; i < 2000 && writer.rewrites < 20; ++i) Sleep(1);
        const std::vector<std::string> texts =
            PressAndAnswerAll(program, install ? InstallCaption : UninstallCaption);
        writer.stop = true;
        WaitForSingleObject(writer.thread, 10000);
        CloseHandle(writer.thread);
        rewrites += writer.rewrites;
        if (writer.longest_gap_ms > longest_gap_ms) longest_gap_ms = writer.longest_gap_ms;
        const std::string path = PathByName();
        const Box success = install ? Box::InstallSuccess : Box::UninstallSuccess;
        const Box incomplete = install ? Box::InstallIncomplete : Box::UninstallIncomplete;
        const bool done = texts == std::vector<std::string>{Shown(BoxText(success))};
        const bool refused_path = texts == std::vector<std::string>{
                                               Shown(BoxText(Box::PathUnreadable)),
                                               Shown(BoxText(incomplete))};
        const bool changed_path = texts == std::vector<std::string>{
                                               Shown(BoxText(Box::PathChangedMeanwhile)),
                                               Shown(BoxText(incomplete))};
        const std::string when = std::string(install ? "安装" : "卸载") + " press " +
                                 std::to_string(round / 2 + 1);
        Check(done || refused_path || changed_path,
              when + ": succeeds, refuses Path or says it changed: " + Joined(texts));
        Check(path == before || path == goal,
              when + ": Path holds every entry it held before: \"" + path + "\"");
        if (refused_path) Check(path == before, when + ": refused, Path as it was: \"" + path + "\"");
        const int k = install ? 0 : 1;
        succeeded[k] += done;
        undone[k] += done && path != goal;
        refused[k] += refused_path;
        changed[k] += changed_path;
    }
    std::printf("    the other program rewrote Path %ld times, absent for at most %.3f ms each time;"
                "\n    安装: %d succeeded (%d with Path put back after the check), %d refused,"
                " %d told Path changed;\n    卸载: %d succeeded (%d with Path put back after the"
                " check), %d refused, %d told Path changed\n",
                rewrites, longest_gap_ms, succeeded[0], undone[0], refused[0], changed[0],
                succeeded[1], undone[1], refused[1], changed[1]);
    Check(rewrites > 20 * 2 * presses, "the other program was at work throughout");
    Close(&program, "path rewriter");
    ResetEnvironment(saved);
}

// The longest time Path was absent while something else rewrote it, asked for by name every
// millisecond for the given seconds (a stand-in for a script that deletes and adds it).
void MeasurePathAbsence(int seconds) {
    LARGE_INTEGER frequency, now, gone = {};
    QueryPerformanceFrequency(&frequency);
    double longest = 0;
    long absences = 0;
    bool absent = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < DWORD(seconds) * 1000;) {
        const bool there = PathByName() != "<absent>";
        QueryPerformanceCounter(&now);
        if (!there && !absent) {
            gone = now;
            ++absences;
        }
        if (there && absent) {
            double ms = 1000.0 * static_cast<double>(now.QuadPart - gone.QuadPart) /
                        static_cast<double>(frequency.QuadPart);
            if (ms > longest) longest = ms;
        }
        absent = !there;
        Sleep(1);
    }
    std::printf("    Path absent %ld times, the longest for %.1f ms\n", absences, longest);
}

// Uninstall writes Path only when it took the JDK's entries out of it: a REG_SZ Path keeps its
// type and bytes (its '%' stays text), and where there is no Path none is made.
void CheckUninstallLeavesPath(const std::string& exe) {
    RawValue saved = EnvironmentValue(PathValueName);
    Program program;
    if (!Start(exe, &program)) return;
    const std::string plain = Utf16Bytes(L"C:\\a;C:\\100%x%");
    PutStored(L"PATH", REG_SZ, plain);
    ClickAndExpect(program, UninstallCaption,
                   {ErrorBox(Box::DeleteFailure), ErrorBox(Box::DeleteFailure),
                    UninstallSuccessBox},
                   "卸载 over a REG_SZ Path without the entries");
    ScopedKey key = EnvironmentKey(KEY_QUERY_VALUE);
    DWORD type = 0, bytes = 0;
    std::string data(256, '\0');
    bytes = static_cast<DWORD>(data.size());
    RegQueryValueExW(key.get(), L"PATH", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                     &bytes);
    data.resize(bytes);
    Check(type == REG_SZ && data == plain, "the REG_SZ Path keeps its type and bytes");
    // With the entries in it, 卸载 takes them out and the Path stays REG_SZ: its %x% stays text.
    PutStored(Wide(JavaHomeValueName), REG_SZ, Utf16Bytes(L"C:\\jdk"));
    PutStored(Wide(ClassPathValueName), REG_EXPAND_SZ, Utf16Bytes(Wide(JdkClassPath)));
    PutStored(L"PATH", REG_SZ, Utf16Bytes(Wide(std::string("C:\\a;C:\\100%x%") +
                                                JdkBinPathFragment)));
    WaitUntilIdle(program);
    ClickAndExpect(program, UninstallCaption, {UninstallSuccessBox},
                   "卸载 over a REG_SZ Path with the entries");
    type = 0;
    data.assign(256, '\0');
    bytes = static_cast<DWORD>(data.size());
    RegQueryValueExW(key.get(), L"PATH", nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                     &bytes);
    data.resize(bytes);
    Check(type == REG_SZ && data == plain,
          "the REG_SZ Path with the entries is REG_SZ without them: type " + std::to_string(type));
    DeleteStored(L"PATH");
    WaitUntilIdle(program);
    ClickAndExpect(program, UninstallCaption,
                   {ErrorBox(Box::DeleteFailure), ErrorBox(Box::DeleteFailure),
                    UninstallSuccessBox},
                   "卸载 with no Path");
    Check(!Present(EnvironmentValue(PathValueName)), "no Path is made where there was none");
    Close(&program, "uninstall leaves Path");
    PutBackPath(saved);
}

// ---- The JDK's entries where a user moved them, and other entries naming %JAVA_HOME%.

// The values an Install leaves, with Path as given.
void PutInstalled(const std::wstring& path) {
    PutStored(Wide(JavaHomeValueName), REG_SZ, Utf16Bytes(L"C:\\jdk"));
    PutStored(Wide(ClassPathValueName), REG_EXPAND_SZ, Utf16Bytes(Wide(JdkClassPath)));
    PutStored(L"PATH", REG_EXPAND_SZ, Utf16Bytes(path));
}

std::string PathText() { return TextOfValue(EnvironmentValue(PathValueName)); }

// A box whose text has a %s (Box::PathStillNamesJavaHome): the program's words around it, and
// detail, UTF-8, in its place.
void ExpectBoxNaming(const Program& program, Box expected, const std::string& detail,
                     const std::string& when) {
    RecordedBox box;
    bool answered = AnswerBox(program, &box);
    Check(answered, when + ": a message box appears and closes on OK");
    if (!answered) return;
    const std::string words = Shown(BoxText(expected));
    const std::size_t at = words.find("%s");
    Check(at != std::string::npos &&
              box.text == words.substr(0, at) + detail + words.substr(at + 2),
          when + ": box text \"" + box.text + "\"");
    Check(box.title == Shown(BoxTitle(expected)), when + ": box title \"" + box.title + "\"");
    Check(ShowsIcon(box), when + ": error icon shown");
}

// Path as a user leaves it who put the JDK's java before another Java's: its first entry moved
// to the front. 卸载 takes both out and nothing else; Path is left so, for the round to start a
// program that would find a planted folder "%JAVA_HOME%\bin" through any entry left.
void CheckUninstallMovedEntries(const std::string& exe) {
    const std::string before = PathText();
    Program program;
    if (!Start(exe, &program)) return;
    PutInstalled(L"%JAVA_HOME%\\bin;" + Wide(before) + L";%JAVA_HOME%\\jre\\bin");
    ClickAndExpect(program, UninstallCaption, {UninstallSuccessBox},
                   "卸载 with the JDK's entries moved apart");
    const std::string after = PathText();
    Check(after == before, "Path is what it was before the JDK's entries: \"" + after + "\"");
    Check(!Present(EnvironmentValue(JavaHomeValueName)), "JAVA_HOME is gone");
    Close(&program, "uninstall moved entries");
}

// Other entries that name %JAVA_HOME% stay, and the box names each of them, as the code page
// shows it (entry: one of its characters among them), before the incomplete box.
void CheckUninstallNamesEntries(const std::string& exe, const std::string& entry) {
    RawValue saved = EnvironmentValue(PathValueName);
    const std::string before = PathText();
    Program program;
    if (!Start(exe, &program)) return;
    const std::string left = ";%JAVA_HOME%\\bin\\;" + entry;
    PutInstalled(Wide(before + left + JdkBinPathFragment));
    Click(program, UninstallCaption);
    ExpectBoxNaming(program, Box::PathStillNamesJavaHome, "%JAVA_HOME%\\bin\\\r\n" + entry,
                    "卸载 with other entries naming %JAVA_HOME%, box 1");
    ExpectBox(program, ErrorBox(Box::UninstallIncomplete),
              "卸载 with other entries naming %JAVA_HOME%, box 2");
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500),
          "卸载 with other entries naming %JAVA_HOME%: no other box");
    const std::string after = PathText();
    Check(after == before + left, "Path keeps the other entries, without the JDK's: \"" + after + "\"");
    Close(&program, "uninstall names entries");
    PutBackPath(saved);
}

// ---- What a press of the link label starts.

// One press of the label: the registered browser is started with the web address, by the
// program named parent (explorer.exe: the desktop's shell, with the desktop user's own rights;
// Quorvane.exe: the program itself), and not in the run directory.
void CheckLinkStart(const std::string& exe, const char* record, const char* parent) {
    Program program;
    HWND label = StartForLabel(exe, record, &program);
    if (!label) return;
    PostMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    PostMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    if (std::strcmp(parent, "none") == 0) {
        Check(WaitForRecord(record, 6000).empty(), "a press starts nothing");
        Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500), "a press shows no box");
        Close(&program, "link start");
        return;
    }
    std::string recorded = WaitForRecord(record);
    std::string args = RecordedLine(recorded, "ARGS:");
    Check(EndsWithAddress(args, LinkUrl),
          "a press starts the registered browser with the web address last: " + args);
    std::string started_by = RecordedLine(recorded, "PARENT:");
    Check(SameText(started_by, parent),
          std::string("the browser is started by ") + parent + " (" + started_by + ")");
    // The record and the arguments are both UTF-8.
    std::string directory = RecordedLine(recorded, "DIR:");
    Check(!directory.empty() && directory != "(none)" &&
              !SameText(directory, exe.substr(0, exe.rfind('\\'))),
          "the browser does not start in the run directory (" + directory + ")");
    Close(&program, "link start");
}

// ---- A press while the desktop's shell is gone or hangs.

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Tells the script that a step is reached, by a file of that name in the sync folder.
void Signal(const std::string& sync, const char* step) {
    if (FILE* out = _wfopen(Wide(sync + "\\" + step).c_str(), L"wb")) std::fclose(out);
}

bool AwaitSignal(const std::string& sync, const char* step) {
    for (int i = 0; i < 600; ++i) {
        if (FileExists(sync + "\\" + step)) return true;
        Sleep(50);
    }
    Check(false, std::string("the script signals ") + step);
    return false;
}

struct Pinging {
    HWND window;
    volatile LONG stop;
    Answering answering;
};

// Asks the window for an answer every 100 ms, as a person's click would, until told to stop.
DWORD WINAPI PingWindow(void* parameter) {
    auto* ping = static_cast<Pinging*>(parameter);
    AskUntilStopped(ping->window, &ping->stop, 1000, &ping->answering);
    return 0;
}

// The script kills or stops the desktop's shell once the window is up ("ready" .. "go"), and, if
// it stopped it, lets it go on once the press is over ("pressed" .. "resumed"). Throughout, the
// window answers within a second; the press ends within the limit; nothing is started, not even
// after the shell goes on; no box; the label is not visited.
void CheckLinkWithoutShell(const std::string& exe, const char* record, const std::string& sync) {
    Program program;
    HWND label = StartForLabel(exe, record, &program);
    if (!label) return;
    Signal(sync, "ready");
    if (!AwaitSignal(sync, "go")) return;
    Pinging ping = {program.window, 0, {}};
    ScopedHandle pinger(CreateThread(nullptr, 0, PingWindow, &ping, 0, nullptr));
    Sleep(300);
    DWORD start = GetTickCount();
    DWORD_PTR result = 0;
    // Sent, so that it comes back when the press is over.
    bool ended = SendMessageTimeoutA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10),
                                     SMTO_NORMAL, 60000, &result);
    DWORD took = GetTickCount() - start;
    PostMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    Sleep(1000);
    ping.stop = 1;
    WaitForSingleObject(pinger.get(), 5000);
    Check(ended && took <= DesktopShellTimeLimit + 500,
          "the press ends within the limit (" + std::to_string(took) + " ms)");
    const Answering& a = ping.answering;
    Check(a.unanswered == 0 && a.worst < 1000 && a.answered > 5,
          "the window answers within a second throughout (longest " + std::to_string(a.worst) +
              " ms, " + std::to_string(a.unanswered) + " of " +
              std::to_string(a.answered + a.unanswered) + " unanswered)");
    Signal(sync, "pressed");
    if (!AwaitSignal(sync, "resumed")) return;
    Check(WaitForRecord(record, 5000).empty(),
          std::string("nothing is started, not even once the shell goes on (") + record + ")");
    Check(!WaitForWindow(program.process.dwProcessId, "#32770", 500), "the press shows no box");
    SetCursorPos(5, 5);
    ExpectLinkColour(label, LinkNormalColor, "normal (not visited)");
    Close(&program, "link without the shell");
}

// ---- A request to end the program while its action runs.

// Wine's taskkill without /F, as a user or a script asks a program to end: it posts WM_CLOSE to
// each top-level window of the process, an open message box among them. True when it ran and
// found the program's windows.
bool Taskkill(const Program& program) {
    std::wstring command = L"taskkill.exe /PID " + std::to_wstring(program.process.dwProcessId);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ScopedProcess taskkill;
    // Without a console: what it prints is in the system's code page, not the driver's UTF-8.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &taskkill))
        return false;
    DWORD code = 1;
    bool ended = WaitForSingleObject(taskkill.hProcess, 10000) == WAIT_OBJECT_0;
    GetExitCodeProcess(taskkill.hProcess, &code);
    return ended && code == 0;
}

// The program's open box, asked to close by taskkill (`kills` times, 1.5 s apart): it must stay
// open, unanswered, for a second after the last.
void TaskkillAtTheBox(const Program& program, int kills, const std::string& when) {
    HWND box = WaitForWindow(program.process.dwProcessId, "#32770");
    Check(box != nullptr, when + ": the box is open");
    if (!box) return;
    for (int k = 0; k < kills; ++k) {
        if (k) Sleep(1500);
        Check(Taskkill(program), when + ": taskkill /PID " +
                                     std::to_string(program.process.dwProcessId) + " ran (" +
                                     std::to_string(k + 1) + " of " + std::to_string(kills) + ")");
    }
    // Watched for a second: a close carried out goes at some moment in it.
    bool runs = true, window = true, open = true;
    for (int i = 0; i < 10; ++i) {
        Sleep(100);
        // A process that has ended may leave its box behind for a moment: it must still run,
        // its window still there.
        runs &= WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT;
        window &= IsWindow(program.window) != FALSE;
        open &= IsWindow(box) && IsWindowVisible(box);
    }
    Check(runs && window && open,
          when + ": the box stays open after taskkill" +
              (!runs ? " (the program ended)" : !window ? " (the window is gone)" : ""));
}

// After its last box, the program ends by itself, with exit code 0, within 10 seconds (a plain
// close takes about 2 under Wine, and longer under the load of every round at once).
void ExpectEndAfterTheAction(Program* program, const std::string& when) {
    DWORD start = GetTickCount();
    bool ended = WaitForSingleObject(program->process.hProcess, 10000) == WAIT_OBJECT_0;
    DWORD took = GetTickCount() - start;
    DWORD code = 99;
    GetExitCodeProcess(program->process.hProcess, &code);
    Check(ended && code == 0, when + ": the program then ends by itself with exit code 0 (" +
                                  (ended ? "exit code " + std::to_string(code) + " after " +
                                               std::to_string(took) + " ms" :
                                           std::string("still running after 10 s")) + ")");
    if (!ended) TerminateProcess(program->process.hProcess, 99);
    program->process.Close();
}

// 卸载 with nothing installed shows three boxes (a delete-failure box for JAVA_HOME and one for
// CLASSPATH, then the closing box). taskkill at the first box and again at the closing box, then
// twice 1.5 s apart at the first box with the second box closed by its own close button (which
// answers it): each time every box is shown and answered in order, then the program ends. Last,
// the lock box (the lock's name taken by an event): taskkill leaves it open too.
void CheckCloseDuringAction(const std::string& exe) {
    RawValue saved = EnvironmentValue(PathValueName);
    ResetEnvironment(saved);
    {
        Program program;
        if (!Start(exe, &program)) return;
        Click(program, UninstallCaption);
        TaskkillAtTheBox(program, 1, "taskkill at the first box");
        ExpectBox(program, ErrorBox(Box::DeleteFailure), "taskkill at the first box, JAVA_HOME");
        ExpectBox(program, ErrorBox(Box::DeleteFailure), "taskkill at the first box, CLASSPATH");
        TaskkillAtTheBox(program, 1, "taskkill at the closing box");
        ExpectBox(program, UninstallSuccessBox, "taskkill at the closing box");
        ExpectEndAfterTheAction(&program, "taskkill at the first and the closing box");
    }
    {
        Program program;
        if (!Start(exe, &program)) return;
        Click(program, UninstallCaption);
        TaskkillAtTheBox(program, 2, "two taskkills 1.5 s apart");
        ExpectBox(program, ErrorBox(Box::DeleteFailure), "two taskkills, JAVA_HOME");
        HWND second = WaitForWindow(program.process.dwProcessId, "#32770");
        // Its close button sends the close (as Alt+F4 does, by the system command).
        if (second) PostMessageA(second, WM_SYSCOMMAND, SC_CLOSE, 0);
        for (int i = 0; i < 500 && second && IsWindow(second); ++i) Sleep(20);
        Check(second && !IsWindow(second), "two taskkills: the second box's close button answers it");
        ExpectBox(program, UninstallSuccessBox, "two taskkills, then the closing box");
        ExpectEndAfterTheAction(&program, "two taskkills 1.5 s apart");
    }
    if (ActionLockInPrivateNamespace()) {
        std::printf("    the lock is in its private namespace: its name cannot be taken here\n");
    } else {
        ScopedHandle squatter(CreateEventW(nullptr, TRUE, FALSE, OldActionLockName));
        Check(squatter.get() != nullptr, "the lock's name taken by an event");
        Program program;
        if (!squatter || !Start(exe, &program)) return;
        Click(program, InstallCaption);
        TaskkillAtTheBox(program, 1, "taskkill at the lock box");
        ExpectBox(program, ErrorBox(Box::ActionLockFailure), "taskkill at the lock box");
        ExpectEndAfterTheAction(&program, "taskkill at the lock box");
    }
    EnvironmentState end = StateNow();
    Check(Clean(end, TextOfValue(saved)), "nothing installed: " + Describe(end));
    ResetEnvironment(saved);
}

// ---- On Windows itself: what Wine cannot show.

// Wine's ntdll exports wine_get_version; Windows' does not.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A check that only Windows can show, said so under Wine; the pack's summary lists these lines
// from the file QUORVANE_SKIPPED names.
void SkipUnderWine(const std::string& what, const std::string& why) {
    std::string line = what + ": skipped: needs Windows (" + why + ")";
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (const char* file = std::getenv("QUORVANE_SKIPPED"))
        if (FILE* out = std::fopen(file, "ab")) {
            std::fprintf(out, "%s\r\n", line.c_str());
            std::fclose(out);
        }
}

bool TokenElevated(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
    ScopedHandle token(raw);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated;
}

// The exit code says whether this process runs elevated: the pack refuses to start otherwise.
void CheckElevated() {
    Check(TokenElevated(GetCurrentProcess()), "the tests run elevated (as administrator)");
}

// What a process started with a new logon's environment (CreateEnvironmentBlock from the
// registry, not this process's own) prints for a command of cmd, in UTF-8.
std::string OutputWithLogonEnvironment(const std::wstring& command) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE,
                          &raw))
        return "(no token)";
    ScopedHandle token(raw);
    void* block = nullptr;
    if (!CreateEnvironmentBlock(&block, token.get(), FALSE)) return "(no environment block)";
    wchar_t temp[MAX_PATH], out_file[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"qv", 0, out_file);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    ScopedHandle out(CreateFileW(out_file, GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr));
    wchar_t cmd[MAX_PATH];
    GetSystemDirectoryW(cmd, MAX_PATH);
    lstrcatW(cmd, L"\\cmd.exe");
    std::wstring line = L"cmd.exe /d /c \"" + command + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = out.get();
    ScopedProcess process;
    bool started = CreateProcessW(cmd, &line[0], nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block, temp,
                                  &startup, &process);
    DestroyEnvironmentBlock(block);
    if (!started) return "(cmd not started: error " + std::to_string(GetLastError()) + ")";
    WaitForSingleObject(process.hProcess, 30000);
    out = ScopedHandle();  // the file is read below
    std::string bytes;
    if (FILE* in = _wfopen(out_file, L"rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
        std::fclose(in);
    }
    DeleteFileW(out_file);
    std::wstring wide(bytes.size(), L'\0');
    int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                &wide[0], static_cast<int>(wide.size()));
    std::string text = Narrow(wide.data(), n > 0 ? n : 0, CP_UTF8), clean;
    for (char c : text)
        if (c != '\r') clean += c;
    return clean;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// Wine builds a new logon's block from the registry too, but gives the whole of it only where
// it can: a check that cannot tell the registry's values from this process's own says so.
bool LogonEnvironmentFromRegistry() {
    const wchar_t* name = L"QUORVANE_LOGON_PROBE";
    SetEnvironmentVariableW(name, nullptr);
    bool put = PutStored(name, REG_SZ, Utf16Bytes(L"from the registry"));
    std::string seen = OutputWithLogonEnvironment(L"echo probe=%QUORVANE_LOGON_PROBE%");
    if (put) DeleteStored(name);
    return HasLine(seen, "probe=from the registry");
}

// After 安装 (or 卸载), a new logon's process sees JAVA_HOME, CLASSPATH and the JDK's java on
// the Path (or none of them): on Windows the stand-in for a restart.
void CheckLogonEnvironment(const std::string& jdk, bool installed) {
    const char* what = installed ? "a new logon's process after install" :
                                   "a new logon's process after uninstall";
    if (!LogonEnvironmentFromRegistry()) {
        if (UnderWine()) {
            SkipUnderWine(what, "Wine's CreateEnvironmentBlock does not give this process the"
                                " registry's values");
            return;
        }
        Check(false, std::string(what) + ": CreateEnvironmentBlock gives the registry's values");
        return;
    }
    std::string out = OutputWithLogonEnvironment(
        L"echo JAVA_HOME=%JAVA_HOME%& echo CLASSPATH=%CLASSPATH%& java -version");
    std::printf("%s\n", out.c_str());
    if (installed) {
        Check(HasLine(out, "JAVA_HOME=" + jdk), std::string(what) + ": JAVA_HOME is the JDK");
        Check(HasLine(out, "CLASSPATH=.;" + jdk + "\\lib;" + jdk + "\\lib\\tools.jar"),
              std::string(what) + ": CLASSPATH expanded");
        Check(HasLine(out, "QUORVANE-PROBE " + jdk + "\\bin\\java.exe"),
              std::string(what) + ": java runs from the JDK's bin folder on the Path");
    } else {
        Check(HasLine(out, "JAVA_HOME=%JAVA_HOME%"), std::string(what) + ": no JAVA_HOME");
        Check(out.find("QUORVANE-PROBE") == std::string::npos,
              std::string(what) + ": the JDK's java is no longer found");
    }
}

DWORD IntegrityRid(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return 0;
    ScopedHandle token(raw);
    BYTE buffer[64];
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer, sizeof buffer, &size))
        return 0;
    PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// The program asks for elevation in its manifest: started here, it runs elevated, at the high
// integrity level.
void CheckProgramElevated(const std::string& exe, const std::string&) {
    Program program;
    if (!Start(exe, &program)) return;
    Check(TokenElevated(program.process.hProcess), "the program's token is elevated");
    DWORD rid = IntegrityRid(program.process.hProcess);
    Check(rid >= SECURITY_MANDATORY_HIGH_RID, "the program runs at the high integrity level (" +
                                                  Hex(rid) + ")");
    Close(&program, "elevated program");
}

// HKEY_CLASSES_ROOT takes in the user's own registrations: why the label never starts what a
// registration names from the elevated program.
void CheckUserClassesMerged(const std::string&, const std::string&) {
    const char* user = "Software\\Classes\\.quorvane-pack-test";
    ScopedKey key = CreateKey(HKEY_CURRENT_USER, user);
    Check(key && RegSetValueExA(key.get(), nullptr, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>("merged"), 7) == ERROR_SUCCESS,
          "a registration under HKCU\\Software\\Classes");
    char seen[16] = "";
    LONG size = sizeof seen;
    RegQueryValueA(HKEY_CLASSES_ROOT, ".quorvane-pack-test", seen, &size);
    RegDeleteKeyA(HKEY_CURRENT_USER, user);
    Check(std::strcmp(seen, "merged") == 0,
          "HKEY_CLASSES_ROOT shows the user's registration (\"" + std::string(seen) + "\")");
}

// The action lock's ground: an elevated process can make a private namespace whose boundary
// holds the Administrators group (the copies steps then take turns through it).
template <class Function>
Function Kernel32Export(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

void CheckPrivateNamespace(const std::string&, const std::string&) {
    auto create_boundary = Kernel32Export<HANDLE(WINAPI*)(LPCWSTR, ULONG)>("CreateBoundaryDescriptorW");
    auto add_sid = Kernel32Export<BOOL(WINAPI*)(HANDLE*, PSID)>("AddSIDToBoundaryDescriptor");
    auto create_namespace = Kernel32Export<HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID,
                                                             LPCWSTR)>("CreatePrivateNamespaceW");
    auto close_namespace = Kernel32Export<BOOLEAN(WINAPI*)(HANDLE, ULONG)>("ClosePrivateNamespace");
    auto delete_boundary = Kernel32Export<VOID(WINAPI*)(HANDLE)>("DeleteBoundaryDescriptor");
    Check(create_boundary && add_sid && create_namespace && close_namespace && delete_boundary,
          "kernel32 exports the private namespace functions");
    if (!create_boundary || !add_sid || !create_namespace || !close_namespace || !delete_boundary)
        return;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof sid;
    CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size);
    HANDLE boundary = create_boundary(L"QuorvanePackTest", 0);
    Check(boundary && add_sid(&boundary, sid), "a boundary that holds the Administrators group");
    HANDLE space = boundary ? create_namespace(nullptr, boundary, L"QuorvanePackTest") : nullptr;
    Check(space != nullptr, "an elevated process makes a namespace in that boundary (error " +
                                std::to_string(space ? 0 : GetLastError()) + ")");
    if (space) close_namespace(space, PRIVATE_NAMESPACE_FLAG_DESTROY);
    if (boundary) delete_boundary(boundary);
}

// The squatter: a process of this driver, started unelevated by the check below, that makes and
// holds a mutex of the lock's old name and tries to make the lock's namespace (it is not in the
// boundary), then writes what it saw to a file, its last line "ready", and waits.
void SquatOldName(const std::string& file, int seconds) {
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, OldActionLockName));
    DWORD mutex_error = GetLastError();
    DWORD taken = mutex ? WaitForSingleObject(mutex.get(), 0) : WAIT_FAILED;
    std::string seen = taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED ?
                           "mutex held\n" :
                           "mutex not held (error " + std::to_string(mutex_error) + ")\n";
    auto create_boundary = Kernel32Export<HANDLE(WINAPI*)(LPCWSTR, ULONG)>("CreateBoundaryDescriptorW");
    auto add_sid = Kernel32Export<BOOL(WINAPI*)(HANDLE*, PSID)>("AddSIDToBoundaryDescriptor");
    auto create_namespace = Kernel32Export<HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID,
                                                             LPCWSTR)>("CreatePrivateNamespaceW");
    auto delete_boundary = Kernel32Export<VOID(WINAPI*)(HANDLE)>("DeleteBoundaryDescriptor");
    HANDLE space = nullptr;  // kept, as a squatter would, should it be made
    if (create_boundary && add_sid && create_namespace && delete_boundary) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sid_size = sizeof sid;
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sid_size);
        HANDLE boundary = create_boundary(ActionLockNamespaceName, 0);
        if (boundary && add_sid(&boundary, sid))
            space = create_namespace(nullptr, boundary, ActionLockNamespaceName);
        DWORD error = GetLastError();
        seen += space ? std::string("namespace made\n") :
                        "namespace refused (error " + std::to_string(error) + ")\n";
        if (boundary) delete_boundary(boundary);
    } else {
        seen += "namespace functions missing\n";
    }
    seen += "ready\n";
    // Written whole and then renamed, so that the reader never sees a part of it.
    std::wstring part = Wide(file + ".part");
    if (FILE* out = _wfopen(part.c_str(), L"wb")) {
        std::fwrite(seen.data(), 1, seen.size(), out);
        std::fclose(out);
        MoveFileExW(part.c_str(), Wide(file).c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    Sleep(static_cast<DWORD>(seconds) * 1000);
}

std::string ReadWhole(const std::wstring& file) {
    std::string bytes;
    if (FILE* in = _wfopen(file.c_str(), L"rb")) {
        char buffer[1024];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
}

// Starts a command with this process's token made unelevated: Administrators for deny only, the
// least privileges, the medium integrity level. CreateProcessAsUserW needs no
// SeAssignPrimaryTokenPrivilege for a restricted version of the caller's own primary token
// (Microsoft's "Restricted Tokens"). Gives 0, or the error of the call that failed.
DWORD StartUnelevated(const std::wstring& command, ScopedProcess* process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY |
                              TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &raw))
        return GetLastError();
    ScopedHandle own(raw);
    BYTE administrators[SECURITY_MAX_SID_SIZE], medium[SECURITY_MAX_SID_SIZE];
    DWORD administrators_size = sizeof administrators, medium_size = sizeof medium;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators,
                            &administrators_size) ||
        !CreateWellKnownSid(WinMediumLabelSid, nullptr, medium, &medium_size))
        return GetLastError();
    SID_AND_ATTRIBUTES deny_only = {administrators, 0};
    HANDLE restricted_raw = nullptr;
    if (!CreateRestrictedToken(own.get(), DISABLE_MAX_PRIVILEGE, 1, &deny_only, 0, nullptr, 0,
                               nullptr, &restricted_raw))
        return GetLastError();
    ScopedHandle restricted(restricted_raw);
    TOKEN_MANDATORY_LABEL label = {};
    label.Label.Sid = medium;
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    if (!SetTokenInformation(restricted.get(), TokenIntegrityLevel, &label,
                             sizeof label + GetLengthSid(medium)))
        return GetLastError();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring line = command;
    if (!CreateProcessAsUserW(restricted.get(), nullptr, &line[0], nullptr, nullptr, FALSE,
                              CREATE_NO_WINDOW, nullptr, nullptr, &startup, process))
        return GetLastError();
    return 0;
}

// An unelevated process that makes and holds a mutex of the lock's old name blocks nothing: the
// lock lives in the namespace, which that process cannot make.
void CheckOldNameSquatter(const std::string& exe, const std::string& jdk) {
    wchar_t temp[MAX_PATH], self[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring file = std::wstring(temp) + L"quorvane-squatter.txt";
    DeleteFileW(file.c_str());
    ScopedProcess squatter;
    DWORD error = StartUnelevated(L"\"" + std::wstring(self) + L"\" squat-old-name \"" + file +
                                      L"\" 120",
                                  &squatter);
    Check(error == 0, "a process of the driver started with an unelevated token (error " +
                          std::to_string(error) + ")");
    if (error) return;
    std::string seen;
    for (int i = 0; i < 400 && !HasLine(seen, "ready"); ++i) {
        Sleep(50);
        seen = ReadWhole(file);
    }
    DWORD rid = IntegrityRid(squatter.hProcess);
    Check(rid == SECURITY_MANDATORY_MEDIUM_RID,
          "the squatter runs at the medium integrity level (" + Hex(rid) + ")");
    Check(HasLine(seen, "mutex held"), "the squatter holds a mutex named " +
                                           Narrow(OldActionLockName, lstrlenW(OldActionLockName),
                                                  CP_UTF8) + " (" + seen + ")");
    Check(seen.find("namespace refused") != std::string::npos,
          "the squatter cannot make the lock's namespace (" + seen + ")");
    RawValue saved = EnvironmentValue(PathValueName);
    Program program;
    if (Start(exe, &program)) {
        Click(program, InstallCaption);
        RecordedBox box;
        bool answered = AnswerBox(program, &box, 5000);
        Check(answered && box.text == Shown(BoxText(Box::InstallSuccess)),
              "安装 beside the squatter ends with its success box within 5 s (" +
                  (answered ? box.text : std::string("no box")) + ")");
        // A copy that waits for the squatter goes on once it has gone.
        TerminateProcess(squatter.hProcess, 0);
        std::vector<std::vector<std::string>> rest;
        if (!answered) AnswerUntilAllEnd({&program}, &rest);
        EnvironmentState s = StateNow();
        Check(Installed(s, jdk, TextOfValue(saved)), "the JDK installed: " + Describe(s));
        Close(&program, "install beside the squatter");
    }
    TerminateProcess(squatter.hProcess, 0);
    CheckUninstall(exe);
    DeleteFileW(file.c_str());
}

// Install over a Path of some 31,000 characters: a new logon's process gets the whole of it,
// the JDK's entries at its end (Wine would cut it at 1,019).
void CheckLongPath(const std::string& exe, const std::string& jdk) {
    RawValue saved = EnvironmentValue(PathValueName);
    std::string old = TextOfValue(saved);
    std::string longer = old;
    while (longer.size() < 31000) longer += ";C:\\quorvane-pack-padding-" + std::to_string(longer.size());
    Check(PutStored(L"Path", REG_EXPAND_SZ, Utf16Bytes(Wide(longer))),
          "Path set to " + std::to_string(longer.size()) + " characters");
    CheckInstall(exe, jdk, false);
    HANDLE raw = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE, &raw);
    ScopedHandle token(raw);
    void* block = nullptr;
    std::wstring seen;
    if (CreateEnvironmentBlock(&block, token.get(), FALSE)) {
        for (const wchar_t* v = static_cast<const wchar_t*>(block); *v; v += lstrlenW(v) + 1)
            if (CompareStringOrdinal(v, 5, L"Path=", 5, TRUE) == CSTR_EQUAL) seen = v + 5;
        DestroyEnvironmentBlock(block);
    }
    std::wstring end = Wide(";" + jdk + "\\bin;" + jdk + "\\jre\\bin");
    Check(seen.size() > 31000 && seen.size() >= end.size() &&
              seen.compare(seen.size() - end.size(), end.size(), end) == 0,
          "a new logon's Path holds " + std::to_string(seen.size()) +
              " characters and ends with the JDK's entries");
    CheckUninstall(exe);
    PutBackPath(saved);
}

// Started as \\?\C:\...\Quorvane.exe, which Windows gives the program as it is: JAVA_HOME is
// the folder in its plain form.
void CheckDevicePathStart(const std::string& exe, const std::string& jdk) {
    CheckInstall("\\\\?\\" + exe, jdk, false);
    CheckUninstall("\\\\?\\" + exe);
}

// A press of the label opens the page through the desktop's shell as the desktop's user: the
// browser's window comes to the front (the shell may take the foreground), and its process runs
// below the program's own, elevated, integrity level. Whatever browser the machine has will do.
void CheckLabelPageAsTheUser(const std::string& exe, const std::string&) {
    Program program;
    if (!Start(exe, &program)) return;
    HWND label = LinkLabel(program);
    Check(label != nullptr, "the window has its link label");
    const DWORD driver = GetCurrentProcessId(), quorvane = program.process.dwProcessId;
    if (label) {
        PostMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        PostMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    }
    HWND front = nullptr;
    DWORD owner = 0;
    // A browser's first start is slow: up to 30 s.
    for (int i = 0; label && i < 300; ++i) {
        front = GetForegroundWindow();
        owner = 0;
        if (front) GetWindowThreadProcessId(front, &owner);
        if (owner && owner != driver && owner != quorvane) break;
        Sleep(100);
    }
    const bool other = owner && owner != driver && owner != quorvane;
    Check(other, "a window of another program comes to the front after the press");
    ScopedHandle page(other ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner)
                            : nullptr);
    const DWORD page_rid = page ? IntegrityRid(page.get()) : 0;
    const DWORD own_rid = IntegrityRid(program.process.hProcess);
    Check(page_rid != 0 && page_rid < own_rid,
          "the page's process runs below the program's integrity level (" + Hex(page_rid) +
              " below " + Hex(own_rid) + ")");
    if (other) PostMessageW(front, WM_CLOSE, 0, 0);
    Close(&program, "the label's page as the user");
}

void CheckOnWindows(const std::string& exe, const std::string& jdk) {
    struct OnlyWindows {
        const char* what;
        const char* why;
        void (*run)(const std::string& exe, const std::string& jdk);
    };
    static const OnlyWindows checks[] = {
        {"elevation", "Wine has no UAC: no split token, no integrity levels",
         CheckProgramElevated},
        {"HKCU\\Software\\Classes merged", "Wine 8 does not merge it into HKEY_CLASSES_ROOT",
         CheckUserClassesMerged},
        {"private-namespace lock", "Wine exports no CreatePrivateNamespaceW",
         CheckPrivateNamespace},
        {"an unelevated process holding the lock's old name blocks nothing",
         "Wine has no integrity levels and no private namespaces", CheckOldNameSquatter},
        {"Path of 31,000 characters in a new logon",
         "Wine 8 gives new processes only the first 1,019 characters of a longer Path",
         CheckLongPath},
        {"started by a \\\\?\\ path", "Wine turns \\\\?\\C:\\... into C:\\... in GetModuleFileName",
         CheckDevicePathStart},
        {"the label's page in front, below the program's integrity level",
         "Wine has no integrity levels, and its shell takes no foreground", CheckLabelPageAsTheUser},
    };
    for (const OnlyWindows& check : checks) {
        if (UnderWine()) {
            SkipUnderWine(check.what, check.why);
            continue;
        }
        std::printf("== %s\n", check.what);
        check.run(exe, jdk);
    }
}

}  // namespace

int main() {
    // The arguments as typed, whatever the code page: folder names it cannot hold among them.
    int argc = 0;
    wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(Narrow(wide_argv[i], lstrlenW(wide_argv[i]), CP_UTF8));
    LocalFree(wide_argv);
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    const char* const* argv = pointers.data();
    std::string command = argc > 1 ? argv[1] : "";
    using Args = const char* const*;  // the step's own arguments, after its name
    struct Step {
        const char* name;
        int arguments;
        void (*run)(Args a);
    };
    static const Step steps[] = {
        {"window", 1, [](Args a) { CheckWindow(a[0]); }},
        {"install", 2, [](Args a) { CheckInstall(a[0], a[1], false); }},
        {"install-by-space", 2, [](Args a) { CheckInstall(a[0], a[1], true); }},
        {"uninstall", 1, [](Args a) { CheckUninstall(a[0]); }},
        {"snapshot", 1, [](Args a) { Snapshot(a[0]); }},
        {"compare", 1, [](Args a) { Compare(a[0]); }},
        {"restore", 1, [](Args a) { Restore(a[0]); }},
        {"elevated", 0, [](Args) { CheckElevated(); }},
        {"windows-only", 2, [](Args a) { CheckOnWindows(a[0], a[1]); }},
        {"logon-installed", 1, [](Args a) { CheckLogonEnvironment(a[0], true); }},
        {"logon-uninstalled", 1, [](Args a) { CheckLogonEnvironment(a[0], false); }},
        {"link", 2, [](Args a) { CheckLink(a[0], a[1]); }},
        {"install-refused", 1, [](Args a) { CheckInstallRefused(a[0]); }},
        {"roundtrip", 3, [](Args a) { CheckRoundTrip(a[0], a[1], std::string(a[2]) == "kept"); }},
        {"lookalike", 1, [](Args a) { CheckLookAlike(a[0]); }},
        {"install-breaks-path", 1, [](Args a) { CheckInstallBreaksPath(a[0]); }},
        {"lookalike-unheld", 1, [](Args a) { CheckLookAlikeWithUnheldData(a[0]); }},
        {"odd-path", 1, [](Args a) { CheckOddPath(a[0]); }},
        {"closed-key", 1, [](Args a) { CheckClosedKey(a[0]); }},
        {"utf8-copy", 3, [](Args a) { MakeCopyWithManifest(a[0], a[1], a[2]); }},
        {"link-start", 3, [](Args a) { CheckLinkStart(a[0], a[1], a[2]); }},
        {"link-no-shell", 3, [](Args a) { CheckLinkWithoutShell(a[0], a[1], a[2]); }},
        {"copies-race", 4, [](Args a) { CheckCopiesRace(a[0], a[1], a[2], std::atoi(a[3])); }},
        {"copies-wait", 3, [](Args a) { CheckCopiesWait(a[0], a[1], a[2]); }},
        {"squat-old-name", 2, [](Args a) { SquatOldName(a[0], std::atoi(a[1])); }},
        {"copies-many", 2, [](Args a) { CheckCopiesMany(a[0], std::atoi(a[1])); }},
        {"path-writer", 2, [](Args a) { CheckPathWriter(a[0], std::atoi(a[1])); }},
        {"other-writer", 2, [](Args a) { CheckOtherWriter(a[0], std::atoi(a[1])); }},
        {"path-rewriter", 2, [](Args a) { CheckPathRewriter(a[0], std::atoi(a[1])); }},
        {"second-install-at-limit", 2,
         [](Args a) { CheckSecondInstallAtTheLimit(a[0], a[1]); }},
        {"measure-path-absence", 1, [](Args a) { MeasurePathAbsence(std::atoi(a[0])); }},
        {"uninstall-leaves-path", 1, [](Args a) { CheckUninstallLeavesPath(a[0]); }},
        {"uninstall-moved-entries", 1, [](Args a) { CheckUninstallMovedEntries(a[0]); }},
        {"uninstall-names-entries", 2, [](Args a) { CheckUninstallNamesEntries(a[0], a[1]); }},
        {"close-during-action", 1, [](Args a) { CheckCloseDuringAction(a[0]); }},
    };
    for (const Step& step : steps) {
        if (command != step.name || argc != step.arguments + 2) continue;
        step.run(argv + 2);
        return g_failures;
    }
    std::printf("usage: driver STEP ARGUMENTS..., STEP one of:");
    for (const Step& step : steps) std::printf(" %s (%d)", step.name, step.arguments);
    std::printf("\n");
    return 100;
}

