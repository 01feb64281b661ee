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
const std::size_t LongestEnvironmentValue = 32767;

Text JdkHome;
FolderFault JdkHomeFault = FolderFault::None;

namespace {

// Path as it can be written back without losing any of it: absent, or read whole as text.
// Otherwise says so in a box and gives false.
bool PathReadForRewrite(RegistryReadStatus status) {
    if (status == RegistryReadStatus::Found || status == RegistryReadStatus::Absent) return true;
    ShowBox(Box::PathUnreadable);
    return false;
}

// Path as it stands right before it is written, and whether it exists. The key is listed once
// (ReadRegistryText confirms what the listing found by asking for Path by name); then Path is
// asked for by name again, since another program may rewrite it meanwhile: when it changed,
// the newer text is taken and must then hold still. A Path that keeps changing is left to the
// program that changes it: the Path box, and false.
bool ReadSettledPath(Text& path, bool& exists) {
    RegistryReadStatus status;
    path = ReadRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status);
    if (!PathReadForRewrite(status)) return false;
    for (int changes = 0;; ++changes) {
        RegistryReadStatus again_status;
        Text again =
            QueryRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &again_status);
        if (!PathReadForRewrite(again_status)) return false;
        if (again_status == status && again == path) {
            exists = status == RegistryReadStatus::Found;
            return true;
        }
        if (changes == 1) {
            ShowBox(Box::PathUnreadable);
            return false;
        }
        path.swap(again);
        status = again_status;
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

// Windows keeps an environment variable to 32,767 characters: a longer Path would not reach new
// processes whole. Counted as they will see it, the JDK's two entries with JAVA_HOME put in.
bool FitsAnEnvironmentVariable(const Text& path) {
    Text added = JdkBinPathFragment;
    const Text reference = "%JAVA_HOME%";
    for (std::size_t at = added.find(reference); at != Text::npos;
         at = added.find(reference, at + JdkHome.size())) {
        added.replace(at, reference.size(), JdkHome);
    }
    std::size_t characters = g_platform.WideFromAnsi(path.data(), path.size(), nullptr, 0) +
                             g_platform.WideFromAnsi(added.data(), added.size(), nullptr, 0);
    return characters <= LongestEnvironmentValue;
}

// The folder's box when it cannot be JAVA_HOME; true when it can.
bool JdkHomeUsable() {
    if (JdkHomeFault == FolderFault::None) return true;
    ShowBox(JdkHomeFault == FolderFault::NotInCodePage ? Box::JdkHomeUnrepresentable
                                                       : Box::JdkHomeBreaksPathList);
    return false;
}

}  // namespace

void InstallJavaEnvironment() {
    ActionLock lock = WaitForActionLock();
    if (!MayRun(lock)) return;
    // CLASSPATH and the Path entries name the folder through %JAVA_HOME%: without it they would
    // name folders relative to each program's own, so a refused folder changes nothing at all.
    if (!JdkHomeUsable()) {
        CloseAction(false, Box::InstallSuccess, Box::InstallIncomplete);
        return;
    }
    bool complete = WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName,
                                       REG_SZ, JdkHome);
    complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName,
                                   REG_EXPAND_SZ, Text(JdkClassPath));
    Text path;
    bool exists = false;
    if (!ReadSettledPath(path, exists)) {
        complete = false;
    } else if (!FitsAnEnvironmentVariable(path)) {
        ShowBox(Box::PathTooLong);
        complete = false;
    } else {
        path += JdkBinPathFragment;
        complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName,
                                       REG_EXPAND_SZ, path);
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
    bool exists = false;
    if (ReadSettledPath(path, exists)) {
        // Written only when something was taken out: an absent Path stays absent, and one
        // without the entries keeps its type (a REG_SZ Path's '%' must stay text) and bytes.
        Text removed = RemoveJdkBinPathFragment(path);
        if (exists && removed != path)
            complete &= WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName,
                                           REG_EXPAND_SZ, removed);
    } else {
        complete = false;
    }
    CloseAction(complete, Box::UninstallSuccess, Box::UninstallIncomplete);
}
