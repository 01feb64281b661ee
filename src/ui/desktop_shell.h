// Opening an address as the user who runs the desktop: the desktop's shell (Explorer) is asked
// to open it, so the program that opens it has that user's ordinary rights, not the
// administrator's rights of this process.
#pragma once

// False when no desktop shell answers, or it could not open the address.
bool OpenAsDesktopUser(const char* address);
