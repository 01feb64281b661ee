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

Text JdkHome;
FolderFault JdkHomeFault = FolderFault::None;

namespace {

// The current Path, when it can be written back without losing any of it: either it is
// absent, or it was read whole as text. Otherwise says so in a box and gives false.
bool ReadPathForRewrite(Text& path) {
    RegistryReadStatus status;
    path = ReadRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status);
    if (status == RegistryReadStatus::Found || status == RegistryReadStatus::Absent) return true;
    ShowBox(Box::PathUnreadable);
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
            ShowBox(Box::PathUnreadable);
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
        // Only a whole entry counts: one that ends where the Path or its next entry begins.
        std::size_t end = i + fragment_length;
        if (LowerAscii(c) == first && (end == length || text[end] == ';') &&
            MatchesFragment(text + i, fragment_length)) {
            result.append(text + run, i - run);
            i = end;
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
    if (lock.state() == ActionLockState::Failed) ShowBox(Box::ActionLockFailure);
    return lock.state() == ActionLockState::Held;
}

// The last box says whether the action reached its end state.
void CloseAction(bool complete, Box success, Box incomplete) {
    ShowBox(complete ? success : incomplete);
}

}  // namespace

void InstallJavaEnvironment() {
    ActionLock lock = WaitForActionLock();
    if (!MayRun(lock)) return;
    bool complete = true;
    if (JdkHomeFault == FolderFault::None) {
        complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName,
                                       REG_SZ, JdkHome);
    } else if (JdkHomeFault == FolderFault::NotInCodePage) {
        ShowBox(Box::JdkHomeUnrepresentable);
        complete = false;
    } else {
        ShowBox(Box::JdkHomeBreaksPathList);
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
    CloseAction(complete, Box::InstallSuccess, Box::InstallIncomplete);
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
    CloseAction(complete, Box::UninstallSuccess, Box::UninstallIncomplete);
}
