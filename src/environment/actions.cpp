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
const unsigned AbsenceWatch = 1000;
const unsigned AbsenceWatchStep = 50;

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

// Path as it stands right before it is written: its text, whether it exists, and its type.
struct PathRead {
    Text text;
    bool exists = false;
    std::uint32_t type = REG_NONE;
};

// The key is listed once (ReadRegistryText confirms what the listing found by asking for Path
// by name); then Path is asked for by name again, since another program may rewrite it
// meanwhile: when it changed, the newer text is taken and must then hold still. A Path that
// keeps changing is left to the program that changes it: the Path box, and false.
bool ReadSettledPath(PathRead& path) {
    RegistryReadStatus status;
    path.text = ReadRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status,
                                 &path.type);
    if (!PathReadForRewrite(status)) return false;
    for (int changes = 0;; ++changes) {
        RegistryReadStatus again_status;
        std::uint32_t again_type = REG_NONE;
        Text again = QueryRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName,
                                       &again_status, &again_type);
        if (!PathReadForRewrite(again_status)) return false;
        if (again_status == status && again == path.text && again_type == path.type) {
            path.exists = status == RegistryReadStatus::Found;
            return true;
        }
        if (changes == 1) {
            ShowBox(Box::PathUnreadable);
            return false;
        }
        path.text.swap(again);
        path.type = again_type;
        status = again_status;
    }
}

// A machine's Path is gone only for the moment in which a program that rewrites it has deleted
// it and not yet written it back: a Path found absent is believed only when it stays absent
// throughout AbsenceWatch, asked for by name every AbsenceWatchStep. Otherwise the Path box:
// what comes back is that program's to finish, and a guess at it could lose it.
bool PathStaysAbsent() {
    for (unsigned waited = 0; waited < AbsenceWatch; waited += AbsenceWatchStep) {
        RegistryReadStatus status = RegistryReadStatus::Incomplete;
        if (g_platform.Pause(AbsenceWatchStep))
            QueryRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status);
        if (status != RegistryReadStatus::Absent) {
            ShowBox(Box::PathUnreadable);
            return false;
        }
    }
    return true;
}

// Right after the write: Path asked for by name must hold exactly what was written. The
// registry has no compare-and-set, so another program that read Path before this write may
// write its own text back over it; the user is told, never shown the success box over it.
bool PathHoldsWhatWasWritten(const Text& written, std::uint32_t type) {
    RegistryReadStatus status;
    std::uint32_t read_type = REG_NONE;
    Text now =
        QueryRegistryText(LocalMachineRoot, EnvironmentKeyPath, PathValueName, &status, &read_type);
    if (status == RegistryReadStatus::Found && now == written && read_type == type) return true;
    ShowBox(Box::PathChangedMeanwhile);
    return false;
}

// Path written and read back; true when it then holds the text.
bool WritePath(const Text& text, std::uint32_t type) {
    return WriteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, PathValueName, type, text) &&
           PathHoldsWhatWasWritten(text, type);
}

// The first `length` bytes of text are those of word, letters A to Z matched without regard to
// case on both sides.
bool SameLettersAt(const char* text, const char* word, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k)
        if (LowerAscii(static_cast<unsigned char>(text[k])) !=
            LowerAscii(static_cast<unsigned char>(word[k])))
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
            SameLettersAt(text + i, JdkBinPathFragment, fragment_length)) {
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

// The text with every %JAVA_HOME% reference (its name in any letter case, as Windows matches
// variable names) replaced by this folder, as new processes will see it. A '%' is never part of
// a character of two bytes, nor are the letters right after it, so the bytes are searched.
Text WithJavaHomeExpanded(const Text& text) {
    const char* const reference = "%JAVA_HOME%";
    const std::size_t length = std::strlen(reference);
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= length && SameLettersAt(text.data() + i, reference, length)) {
            out += JdkHome;
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Windows keeps an environment variable to 32,767 characters: a longer Path would not reach new
// processes whole. Counted as they will see it: with the JDK's two entries, and every
// %JAVA_HOME% in it, old and new, replaced by the folder.
bool FitsAnEnvironmentVariable(const Text& path) {
    Text seen = WithJavaHomeExpanded(path + JdkBinPathFragment);
    return g_platform.WideFromAnsi(seen.data(), seen.size(), nullptr, 0) <=
           LongestEnvironmentValue;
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
    PathRead path;
    if (!ReadSettledPath(path) || (!path.exists && !PathStaysAbsent())) {
        complete = false;
    } else if (!FitsAnEnvironmentVariable(path.text)) {
        ShowBox(Box::PathTooLong);
        complete = false;
    } else {
        // Always REG_EXPAND_SZ: the new entries work only through %JAVA_HOME%.
        complete &= WritePath(path.text + JdkBinPathFragment, REG_EXPAND_SZ);
    }
    CloseAction(complete, Box::InstallSuccess, Box::InstallIncomplete);
}

void UninstallJavaEnvironment() {
    ActionLock lock = WaitForActionLock();
    if (!MayRun(lock)) return;
    bool complete = true;
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName);
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName);
    PathRead path;
    // A Path absent for a moment is no Path without the entries: the success box over it would
    // leave them in the Path that comes back.
    if (ReadSettledPath(path) && (path.exists || PathStaysAbsent())) {
        // Written only when something was taken out, and with the type it had: an absent Path
        // stays absent, and a REG_SZ Path's '%' stays text.
        Text removed = RemoveJdkBinPathFragment(path.text);
        if (path.exists && removed != path.text) complete &= WritePath(removed, path.type);
    } else {
        complete = false;
    }
    CloseAction(complete, Box::UninstallSuccess, Box::UninstallIncomplete);
}
