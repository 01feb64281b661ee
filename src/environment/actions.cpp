#include "environment/actions.h"

#include <cstring>

#include "registry/store.h"

const char* const EnvironmentKeyPath =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char* const JdkClassPath = ".;%JAVA_HOME%\\lib;%JAVA_HOME%\\lib\\tools.jar";
const char* const JdkBinPathFragment = ";%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin";

const char* const JavaHomeValueName = "JAVA_HOME";
const char* const ClassPathValueName = "CLASSPATH";
const char* const PathValueName = "Path";

const char* const InstallSuccessText = "JDK安装成功，重启系统后即可使用！";
const char* const UninstallSuccessText = "JDK卸载成功！";
const char* const SuccessTitle = "提示";
const char* const PathUnreadableText = "无法完整读取Path的值，Path未作修改";
const char* const PathUnreadableTitle = "读取值时出现错误";
const char* const JdkHomeUnrepresentableText =
    "JDK所在文件夹的名称含有当前系统区域设置（非Unicode程序的语言）"
    "无法表示的字符，JAVA_HOME未作修改";
const char* const JdkHomeUnrepresentableTitle = "失败";
const char* const InstallIncompleteText = "JDK安装未完成，请按前面的错误提示处理后重试！";
const char* const UninstallIncompleteText = "JDK卸载未完成，请按前面的错误提示处理后重试！";
const char* const IncompleteTitle = "失败";
const char* const ActionLockFailureText =
    "无法确认其他Quorvane是否正在修改环境变量，未作任何修改";
const char* const ActionLockFailureTitle = "失败";

Text JdkHome;
bool JdkHomeExact = true;

namespace {

// The current Path, when it can be written back without losing any of it: either it is
// absent, or it was read whole as text. Otherwise says so in a box and gives false.
bool ReadPathForRewrite(Text& path) {
    RegistryReadStatus status;
    path = ReadRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status);
    if (status == RegistryReadStatus::Found || status == RegistryReadStatus::Absent) return true;
    ShowMessageBox(PathUnreadableText, PathUnreadableTitle, MB_ICONERROR);
    return false;
}

// Path as it stands right before it is written. Another program may rewrite it while it is
// read; so it is read again, and when it changed, the newer text is taken once more and must
// then hold still. A Path that keeps changing is left to the program that changes it: the
// Path box, and false.
bool ReadSettledPath(Text& path) {
    if (!ReadPathForRewrite(path)) return false;
    for (int changes = 0;; ++changes) {
        Text again;
        if (!ReadPathForRewrite(again)) return false;
        if (again == path) return true;
        if (changes == 1) {
            ShowMessageBox(PathUnreadableText, PathUnreadableTitle, MB_ICONERROR);
            return false;
        }
        path.swap(again);
    }
}

// The fragment at text, letters A to Z matched without regard to case on both sides.
bool MatchesFragment(const char* text, std::size_t fragment_length) {
    for (std::size_t k = 0; k < fragment_length; ++k)
        if (LowerAscii(static_cast<unsigned char>(text[k])) !=
            LowerAscii(static_cast<unsigned char>(JdkBinPathFragment[k])))
            return false;
    return true;
}

}  // namespace

Text RemoveJdkBinPathFragment(const Text& path) {
    const std::size_t fragment_length = std::strlen(JdkBinPathFragment);
    const char first = LowerAscii(static_cast<unsigned char>(JdkBinPathFragment[0]));
    const AnsiCodePage& code_page = SystemCodePage();
    const char* text = path.data();
    const std::size_t length = path.size();
    Text result;
    result.reserve(length);
    // Characters are stepped over one by one; the text between occurrences is copied in runs.
    std::size_t run = 0, i = 0;
    while (length - i >= fragment_length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (LowerAscii(c) == first && MatchesFragment(text + i, fragment_length)) {
            result.append(text + run, i - run);
            i += fragment_length;
            run = i;
        } else {
            i += CharacterLength(code_page, text + i, length - i);
        }
    }
    result.append(text + run, length - run);
    return result;
}

namespace {

// True when this action may run: the lock is held. When it cannot be had at all, says so;
// when the program is ending, says nothing.
bool MayRun(const ActionLock& lock) {
    if (lock.state() == ActionLockState::Failed)
        ShowMessageBox(ActionLockFailureText, ActionLockFailureTitle, MB_ICONERROR);
    return lock.state() == ActionLockState::Held;
}

// The last box says whether the action reached its end state.
void CloseAction(bool complete, const char* success_text, const char* incomplete_text) {
    if (complete)
        ShowMessageBox(success_text, SuccessTitle, 0);
    else
        ShowMessageBox(incomplete_text, IncompleteTitle, MB_ICONERROR);
}

}  // namespace

void InstallJavaEnvironment() {
    ActionLock lock = WaitForActionLock();
    if (!MayRun(lock)) return;
    bool complete = true;
    if (JdkHomeExact) {
        complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName,
                                       REG_SZ, JdkHome);
    } else {
        ShowMessageBox(JdkHomeUnrepresentableText, JdkHomeUnrepresentableTitle, MB_ICONERROR);
        complete = false;
    }
    complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName,
                                   REG_EXPAND_SZ, Text(JdkClassPath));
    Text path;
    if (ReadSettledPath(path)) {
        path += JdkBinPathFragment;
        complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName,
                                       REG_EXPAND_SZ, path);
    } else {
        complete = false;
    }
    CloseAction(complete, InstallSuccessText, InstallIncompleteText);
}

void UninstallJavaEnvironment() {
    ActionLock lock = WaitForActionLock();
    if (!MayRun(lock)) return;
    bool complete = true;
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName);
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName);
    Text path;
    if (ReadSettledPath(path)) {
        complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName,
                                       REG_EXPAND_SZ, RemoveJdkBinPathFragment(path));
    } else {
        complete = false;
    }
    CloseAction(complete, UninstallSuccessText, UninstallIncompleteText);
}
