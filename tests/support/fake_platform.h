// The fake system services of the host tests: system libraries and their exports, message
// boxes, allocation, the code page and its conversions, the end of the process. Each service
// records what it was asked, so a test can see it; UseMemoryPlatform (support/memory_registry.h)
// resets them all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/helpers.h"

struct ProcessEnded {  // thrown by the fake EndProcess, so a test can watch a fatal end
    int exit_code;
};

struct FakePlatform {
    std::vector<RecordedBox> boxes;
    bool events_stopped = false;

    // The action lock: how the next waits for it end, and whether it is held now.
    ActionLockState lock_answer = ActionLockState::Held;
    bool lock_held = false;

    // The requests to end the program: whether the next hold is refused (as when the system's
    // message hook cannot be set), and whether they are held now.
    bool end_requests_refused = false;
    bool end_requests_held = false;

    // The milliseconds that Pause has let pass, and whether it says it was cut short.
    unsigned long clock = 0;
    bool pause_cut_short = false;

    // Every registry call of the in-memory registry (its name), box ("box: " and its text),
    // take ("lock taken") or release ("lock released") of the action lock, or its failure
    // ("lock failed"), hold and release of the requests to end the program ("end requests
    // held", "end requests released", or "end requests refused"), and pause ("pause " and its
    // milliseconds), in the order they came.
    std::vector<std::string> events;

    // System libraries: lower-cased library name -> exported function name -> address.
    std::map<std::string, std::map<std::string, void*>> exports;
    std::vector<std::string> loaded, released;  // library names, in call order

    long allocations = 0;
    long fail_allocation_at = -1;  // index of the allocation that fails
};

// What the fake services saw since the last reset.
FakePlatform& Fakes();
// Empties the records and sets GBK as the code page.
void ResetFakePlatform();

// The code page the fakes and the core cut texts by.
AnsiCodePage GbkCodePage();
AnsiCodePage ShiftJisCodePage();
AnsiCodePage Windows1252CodePage();
AnsiCodePage Utf8CodePage();
void UseCodePage(const AnsiCodePage& code_page);

// A name with its ASCII letters lowered, read character by character in the code page: how the
// system compares library, key and value names.
std::string FoldName(const std::string& name);

// How the fakes turn text between the code page and UTF-16: a character of GBK, Shift-JIS or
// 1252 becomes one unit that gives its bytes back, UTF-8 is decoded; from UTF-16, a character
// that the code page lacks becomes a look-alike or '?' (under 1252 a full-width form its ASCII
// character, as Wine's best fit does).
std::u16string WideOfAnsi(const std::string& ansi);
std::string AnsiOfWide(const std::u16string& wide);
