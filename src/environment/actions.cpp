#include "environment/actions.h"

#include <algorithm>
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
// by name); then Path is asked for by name once more, at once, and the two answers must agree
// (text, whether it exists, type). Nothing is waited for between them: what this catches is a
// program writing Path at this very moment. When they differ, the newer answer is taken and
// must come back the same at the next ask; a Path that keeps changing is left to the program
// that changes it: the Path box, and false.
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

namespace {

// One entry of Path: where it begins and how many bytes it has, without its ';'.
struct PathEntry {
    std::size_t begin;
    std::size_t length;
};

// Path's entries, split at every ';' that is a character of its own: a text of n separators
// has n + 1 entries, some of them empty.
List<PathEntry> PathEntries(const Text& path) {
    const AnsiCodePage& code_page = SystemCodePage();
    List<PathEntry> entries;
    std::size_t begin = 0, i = 0;
    while (i < path.size()) {
        if (path[i] == ';') {
            entries.push_back({begin, i - begin});
            begin = i + 1;
        }
        // A lead byte with nothing after it is the text's last character.
        i += CharacterLength(code_page, path.data() + i, path.size() - i);
    }
    entries.push_back({begin, std::min(i, path.size()) - begin});
    return entries;
}

// True when the entry is one of JdkBinPathFragment's, its letters in any case.
bool IsJdkBinEntry(const char* entry, std::size_t length) {
    for (const char* p = JdkBinPathFragment + 1;;) {
        const char* end = std::strchr(p, ';');
        std::size_t n = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        if (n == length && SameLettersAt(entry, p, n)) return true;
        if (!end) return false;
        p = end + 1;
    }
}

const char* const JavaHomeReference = "%JAVA_HOME%";

// True when the text holds a %JAVA_HOME% reference, its name in any letter case (as Windows
// matches variable names). A '%' is never part of a character of two bytes, nor are the letters
// right after it, so the bytes are searched.
bool NamesJavaHomeAt(const char* text, std::size_t remaining) {
    const std::size_t length = std::strlen(JavaHomeReference);
    return remaining >= length && SameLettersAt(text, JavaHomeReference, length);
}

}  // namespace

Text RemoveJdkBinEntries(const Text& path) {
    Text result;
    result.reserve(path.size());
    bool first = true;
    for (const PathEntry& entry : PathEntries(path)) {
        if (IsJdkBinEntry(path.data() + entry.begin, entry.length)) continue;
        if (!first) result += ';';
        result.append(path, entry.begin, entry.length);
        first = false;
    }
    return result;
}

ActionRun::ActionRun()
    : lock_(WaitForActionLock()),
      ends_held_(lock_.state() != ActionLockState::Closing && g_platform.HoldEndRequests()) {}

ActionRun::~ActionRun() {
    if (ends_held_) g_platform.ReleaseEndRequests();
}

ActionLockState ActionRun::state() const {
    if (lock_.state() == ActionLockState::Held && !ends_held_) return ActionLockState::Failed;
    return lock_.state();
}

namespace {

// True when this action may run. When its run cannot be had, says so; when the program is
// ending, says nothing.
bool MayRun(const ActionRun& run) {
    if (run.state() == ActionLockState::Failed) ShowBox(Box::ActionLockFailure);
    return run.state() == ActionLockState::Held;
}

// The last box says whether the action reached its end state.
void CloseAction(bool complete, Box success, Box incomplete) {
    ShowBox(complete ? success : incomplete);
}

// The text with every %JAVA_HOME% reference replaced by this folder, as new processes will see
// it.
Text WithJavaHomeExpanded(const Text& text) {
    Text out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (NamesJavaHomeAt(text.data() + i, text.size() - i)) {
            out += JdkHome;
            i += std::strlen(JavaHomeReference);
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The most entries the box below names, so that it fits on the screen.
const std::size_t MostEntriesNamed = 10;

// Once JAVA_HOME is gone, an entry that still names %JAVA_HOME% names a folder relative to
// wherever a program runs, and a program planted there would be found. Which folder it should
// name instead is the user's to say: a box names each such entry, and false.
bool NoEntryNamesJavaHome(const Text& path) {
    Text named;
    std::size_t count = 0;
    for (const PathEntry& entry : PathEntries(path)) {
        const char* text = path.data() + entry.begin;
        bool names = false;
        for (std::size_t k = 0; k < entry.length && !names; ++k)
            names = NamesJavaHomeAt(text + k, entry.length - k);
        if (!names) continue;
        if (count++ == MostEntriesNamed) {
            named += "\r\n...";
            break;
        }
        if (!named.empty()) named += "\r\n";
        named.append(text, entry.length);
    }
    if (count == 0) return true;
    ShowBoxNaming(Box::PathStillNamesJavaHome, named);
    return false;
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
    ActionRun run;
    if (!MayRun(run)) return;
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
    ActionRun run;
    if (!MayRun(run)) return;
    bool complete = true;
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, JavaHomeValueName);
    complete &= DeleteRegistryValue(LocalMachineRoot, EnvironmentKeyPath, ClassPathValueName);
    PathRead path;
    // A Path absent for a moment is no Path without the entries: the success box over it would
    // leave them in the Path that comes back.
    if (ReadSettledPath(path) && (path.exists || PathStaysAbsent())) {
        // Written only when something was taken out, and with the type it had: an absent Path
        // stays absent, and a REG_SZ Path's '%' stays text.
        Text removed = RemoveJdkBinEntries(path.text);
        complete &= (removed == path.text || WritePath(removed, path.type)) &&
                    NoEntryNamesJavaHome(removed);
    } else {
        complete = false;
    }
    CloseAction(complete, Box::UninstallSuccess, Box::UninstallIncomplete);
}
