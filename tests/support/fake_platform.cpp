#include "support/fake_platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/fatal.h"
#include "app/lifecycle.h"

namespace {

FakePlatform g_fakes;
AnsiCodePage g_code_page = GbkCodePage();

void* FakeLoadSystemLibrary(const char* name) {
    // Recorded before the lookup and in the caller's spelling, so a failed load shows up too.
    g_fakes.loaded.push_back(name);
    auto it = g_fakes.exports.find(FoldName(name));
    // A map's elements stay in place when others are added, so the handle holds until the table is
    // removed or the platform is reset.
    return it == g_fakes.exports.end() ? nullptr : &it->second;
}

void* FakeFindExport(void* library, const char* name) {
    auto* table = static_cast<std::map<std::string, void*>*>(library);
    // Export names match in exact case, while library names are folded.
    auto it = table->find(name);
    return it == table->end() ? nullptr : it->second;
}

void FakeReleaseLibrary(void* library) {
    // The handle carries no name, so the table is found by its address. What is recorded is the
    // lower-cased key, which may differ from the spelling in loaded; an unknown handle records
    // nothing.
    for (auto& [name, table] : g_fakes.exports)
        if (&table == library) g_fakes.released.push_back(name);
}

void FakeMessageBox(const char* text, const char* title, unsigned style, const char* detail) {
    std::string shown = WithDetail(text, detail);
    g_fakes.events.push_back("box: " + shown);
    g_fakes.boxes.push_back({shown, title ? title : "", style, g_fakes.events_stopped});
}

void* FakeAllocate(std::size_t bytes) {
    // The index counts from zero: 0 fails the first allocation, 2 the third, and -1 none. The
    // failed call is counted too, so the next one succeeds.
    if (g_fakes.allocations++ == g_fakes.fail_allocation_at) return nullptr;
    return std::malloc(bytes);
}

// One lock for the whole process, as the real one is for the machine. The real mutex is taken
// again at once by the thread that holds it (only WindowPress keeps a second action from
// starting inside the first); a second take here is refused instead, and the events say so,
// so that a test sees it. A lock that could not be had is never given back: a release of
// none says so ("lock failure released").
ActionLockState FakeTakeActionLock(void** lock) {
    if (g_fakes.lock_answer == ActionLockState::Closing) return ActionLockState::Closing;
    if (g_fakes.lock_answer == ActionLockState::Failed) {
        g_fakes.events.push_back("lock failed");
        return ActionLockState::Failed;
    }
    if (g_fakes.lock_held) {
        g_fakes.events.push_back("lock taken while held");
        return ActionLockState::Failed;
    }
    g_fakes.lock_held = true;
    g_fakes.events.push_back("lock taken");
    *lock = &g_fakes.lock_held;
    return ActionLockState::Held;
}

void FakeReleaseActionLock(void* lock) {
    if (!lock) {
        g_fakes.events.push_back("lock failure released");
        return;
    }
    bool held = lock == &g_fakes.lock_held && g_fakes.lock_held;
    g_fakes.lock_held = false;
    g_fakes.events.push_back(held ? "lock released" : "lock released while not held");
}

// One hold at a time, as the real one: a second hold while one lasts is a fault the events show.
bool FakeHoldEndRequests() {
    if (g_fakes.end_requests_refused) {
        g_fakes.events.push_back("end requests refused");
        return false;
    }
    g_fakes.events.push_back(g_fakes.end_requests_held ? "end requests held while held"
                                                       : "end requests held");
    g_fakes.end_requests_held = true;
    return true;
}

void FakeReleaseEndRequests() {
    g_fakes.events.push_back(g_fakes.end_requests_held ? "end requests released"
                                                       : "end requests released while not held");
    g_fakes.end_requests_held = false;
}

// Time passes only here: a test's other program acts by the clock (FakePlatform::clock).
bool FakePause(unsigned milliseconds) {
    g_fakes.events.push_back("pause " + std::to_string(milliseconds));
    g_fakes.clock += milliseconds;
    return !g_fakes.pause_cut_short;
}

void FakeStopEvents() { g_fakes.events_stopped = true; }
// The exception unwinds the stack, so code after the call does not run, as with a real end of the
// process.
void FakeEndProcess(int code) { throw ProcessEnded{code}; }

bool FakeAnsiMatchesWide(const char* ansi, std::size_t ansi_bytes, const std::uint16_t* wide,
                         std::size_t wide_characters) {
    std::u16string widened = WideOfAnsi(std::string(ansi, ansi_bytes));
    return widened == std::u16string(reinterpret_cast<const char16_t*>(wide), wide_characters);
}

std::size_t FakeAnsiFromWide(const std::uint16_t* wide, std::size_t wide_characters, char* ansi,
                             std::size_t capacity) {
    std::string text = AnsiOfWide(
        std::u16string(reinterpret_cast<const char16_t*>(wide), wide_characters));
    // The needed size is returned even when nothing was copied, so the caller must compare it with
    // the capacity. No terminating zero is added.
    if (text.size() <= capacity) std::memcpy(ansi, text.data(), text.size());
    return text.size();
}

std::size_t FakeWideFromAnsi(const char* ansi, std::size_t ansi_bytes, std::uint16_t* wide,
                             std::size_t capacity) {
    if (ansi_bytes == 0) return 0;
    std::u16string text = WideOfAnsi(std::string(ansi, ansi_bytes));
    // Capacity and result count UTF-16 units, but memcpy counts bytes, hence the doubling.
    if (text.size() <= capacity) std::memcpy(wide, text.data(), text.size() * 2);
    return text.size();
}

}  // namespace

// The component library, empty until a test gives it the fake services it needs.
ComponentLibrary g_library = {};

PlatformServices g_platform = {FakeLoadSystemLibrary, FakeFindExport,      FakeReleaseLibrary,
                               FakeMessageBox,        FakeAllocate,        std::free,
                               FakeAnsiMatchesWide,   FakeAnsiFromWide,    FakeWideFromAnsi,
                               FakeTakeActionLock,    FakeReleaseActionLock,
                               FakeHoldEndRequests,   FakeReleaseEndRequests,
                               FakePause,
                               FakeStopEvents,        FakeEndProcess,
                               ReportFatalError,      ReportFatalAllocationFailure};

FakePlatform& Fakes() { return g_fakes; }

std::string FoldName(const std::string& s) {
    std::string out = s;
    // A lone lead byte at the end can have a length beyond the text, so i may step past the end;
    // the test must be "less than".
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = CharacterLength(g_code_page, out.data() + i, out.size() - i);
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The second byte of a GBK character can look like a capital: in 81 41 the 41 is 'A', and
        // lowering it to 61 would make another character.
        if (n == 1 && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
        i += n;  // a character of several bytes has no case
    }
    return out;
}

void ResetFakePlatform() {
    g_fakes = FakePlatform{};
    g_code_page = GbkCodePage();
}

const AnsiCodePage& SystemCodePage() { return g_code_page; }
void UseCodePage(const AnsiCodePage& code_page) { g_code_page = code_page; }

namespace {
// Both ranges include their last byte. A range whose first exceeds its last is empty, which is how
// the second one is left out and how 1252 gets no lead bytes.
AnsiCodePage WithLeadBytes(unsigned number, unsigned first, unsigned last,
                           unsigned first2 = 1, unsigned last2 = 0) {
    AnsiCodePage cp = {};
    cp.number = number;
    for (unsigned b = first; b <= last; ++b) cp.lead[b] = true;
    for (unsigned b = first2; b <= last2; ++b) cp.lead[b] = true;
    return cp;
}
}  // namespace

AnsiCodePage GbkCodePage() { return WithLeadBytes(936, 0x81, 0xFE); }
// The gap between 0x9F and 0xE0 is left out because the half-width katakana there take one byte.
AnsiCodePage ShiftJisCodePage() { return WithLeadBytes(932, 0x81, 0x9F, 0xE0, 0xFC); }
AnsiCodePage Windows1252CodePage() { return WithLeadBytes(1252, 1, 0); }
AnsiCodePage Utf8CodePage() {
    AnsiCodePage cp = {};
    cp.number = 65001;
    cp.utf8 = true;
    return cp;
}

std::u16string WideOfAnsi(const std::string& ansi) {
    std::u16string out;
    if (!g_code_page.utf8) {
        // One UTF-16 unit a character, as the registry stores it: a two-byte character as the
        // two bytes in one unit, which is unique and no ASCII letter.
        for (std::size_t i = 0; i < ansi.size();) {
            std::size_t n = CharacterLength(g_code_page, ansi.data() + i, ansi.size() - i);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(ansi.data() + i);
            // The GBK bytes C4 E3 become the unit 0xC4E3, which is not the character's Unicode
            // number. A lead byte cut off at the end becomes a unit of its own, so p[1] is not
            // read past the text.
            out += static_cast<char16_t>(n == 2 && i + 1 < ansi.size() ? p[0] << 8 | p[1] : p[0]);
            i += n;
        }
        return out;
    }
    for (std::size_t i = 0; i < ansi.size();) {
        std::size_t n = CharacterLength(g_code_page, ansi.data() + i, ansi.size() - i);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(ansi.data() + i);
        char32_t c = p[0];
        // A byte from 0x80 up that stands alone is not valid UTF-8 and becomes the replacement
        // character.
        if (n == 1 && c >= 0x80) c = 0xFFFD;
        if (n == 2) c = (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        // For example E4 BD A0 gives 0x4000 | 0xF40 | 0x20, which is U+4F60.
        if (n == 3) c = (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (n == 4) c = (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and lower ten bits DE00.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

std::string AnsiOfWide(const std::u16string& wide) {
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (g_code_page.utf8) {
            // The branches write all bytes but the last, which they share below: U+00E9 gives C3
            // here and then A9.
            if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            }
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (g_code_page.number == 1252 && c >= 0xA0 && c < 0x100) {
            out += static_cast<char>(c);
        } else if (g_code_page.number == 1252 && c >= 0xFF01 && c <= 0xFF5E) {
            out += static_cast<char>(c - 0xFEE0);  // full-width forms as their ASCII look-alikes
        } else {
            // The look-alikes a code page without the letter puts for it (seen under GBK).
            static const char16_t accented[] = u"àáâãäåèéêëìíîïòóôõöùúûüçñ";
            static const char plain[] = "aaaaaaeeeeiiiiooooouuuucn";
            // The two arrays pair up by position and must both keep 25 letters: é is at index 7,
            // and plain[7] is 'e'. Letters not listed, capitals among them, become '?'.
            const char16_t* at = std::char_traits<char16_t>::find(accented, 25, static_cast<char16_t>(c));
            out += at ? plain[at - accented] : '?';
        }
    }
    return out;
}
