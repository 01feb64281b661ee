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

Text JdkHome;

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
            i += c >= 0x80 ? 2 : 1;
        }
    }
    result.append(text + run, length - run);
    return result;
}

void InstallJavaEnvironment() {
    WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName, REG_SZ, JdkHome);
    WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName, REG_EXPAND_SZ,
                       Text(JdkClassPath));
    Text path;
    if (ReadPathForRewrite(path)) {
        path += JdkBinPathFragment;
        WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName, REG_EXPAND_SZ,
                           path);
    }
    ShowMessageBox(InstallSuccessText, SuccessTitle, 0);
}

void UninstallJavaEnvironment() {
    DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName);
    DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName);
    Text path;
    if (ReadPathForRewrite(path)) {
        WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName, REG_EXPAND_SZ,
                           RemoveJdkBinPathFragment(path));
    }
    ShowMessageBox(UninstallSuccessText, SuccessTitle, 0);
}
